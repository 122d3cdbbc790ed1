#pragma once

#include <QImage>
#include <cstdint>

#include "image/BitmapData.h"
#include "image/Streams.h"

namespace brellix {

// The display bitmap a pixel buffer is shown through: a picture plus the
// form library's transparency settings.
class TBitmap {
 public:
  QImage image;
  bool Transparent = false;
  // A form-library colour: red in bits 0-7, blue in bits 16-23.
  uint32_t TransparentColor = 0;

  // Reads a 24-bit uncompressed BMP stream from its current position. False
  // (and the bitmap unchanged) when the stream is not such a picture.
  bool LoadFromStream(TStream& Stream);
  // Writes the picture as a 24-bit uncompressed BMP stream; writes nothing
  // when the bitmap is empty.
  void SaveToStream(TStream& Stream) const;
  bool Empty() const { return image.isNull(); }
};

// Gives `Bitmap` the picture of `Data` and, when Data has a transparent
// colour, that colour as a form-library colour with Transparent set. False
// with Data's LastError set when there is no bitmap or the picture cannot be
// written or read back.
bool SaveToBitmap(TBDBitmapData& Data, TBitmap* Bitmap);

}  // namespace brellix
