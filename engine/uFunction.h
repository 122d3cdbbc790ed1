#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "image/BitmapData.h"
#include "platform/Point.h"

namespace brellix {

namespace platform {
class IScreenCapture;
}

// The tolerance a similarity in percent stands for: nothing for 100 (the exact
// search), else (100 - Similar) * 255 / 100 truncated toward zero for every
// channel. Above 100 the tolerance is negative and nothing matches.
std::optional<TBDTolerance> ToleranceForSimilar(int32_t Similar);

// Grabs the search area (Right and Bottom lie just outside it) and gives the
// screen point of the centre of the picture's first match, or (-1, -1).
void FindPicturePoint(platform::IScreenCapture& Screen, const TBDBitmapData* Picture, int32_t Left,
                      int32_t Top, int32_t Right, int32_t Bottom, int32_t Similar, TPoint& Point);

// Grabs the search area and gives the screen point of the first pixel of the
// colour named by ColorText, or (-1, -1). Throws EConvertError when ColorText
// is neither a colour identifier nor an integer.
void FindColorPoint(platform::IScreenCapture& Screen, const std::string& ColorText, int32_t Left,
                    int32_t Top, int32_t Right, int32_t Bottom, int32_t Similar, TPoint& Point);

// A form-library colour (red in the lowest byte) from its identifier
// ("clBlack", "clRed", ...) or an integer text (decimal, or hex with '$' or
// "0x"). Throws EConvertError otherwise.
int32_t StringToColor(const std::string& Text);

// Picture text: the whole stream from position 0 as standard Base64 without
// line breaks. The stream is left at its end.
std::string StreamToBase64(TStream& Stream);
// The bytes of a picture text in a new stream positioned at its end. Throws
// EConvertError for a length that is not a multiple of four, a character
// outside the alphabet or a misplaced '='.
std::unique_ptr<TMemoryStream> Base64ToStream(const std::string& Text);

}  // namespace brellix
