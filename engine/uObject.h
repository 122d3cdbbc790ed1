#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "image/BitmapData.h"

namespace brellix {

// The click definition: where to click, with which button and action, how
// often, when clicking starts and stops, and where the cursor goes afterwards.
// The definition panel writes it at every START; the click controller reads it
// on every tick.
class TMouseObj {
 public:
  TMouseObj();
  virtual ~TMouseObj();
  TMouseObj(const TMouseObj&) = delete;
  TMouseObj& operator=(const TMouseObj&) = delete;

  // The picture decoded from PictureText on first use and reused afterwards;
  // nullptr when there is no picture or the text does not hold a readable one.
  // A text that failed is not decoded again until PictureText changes (or
  // SetPicture / SetPictureText is called), so a bad picture costs nothing per
  // tick. A buffer that exists but holds no pixels (a failed reload in place)
  // also counts as no picture.
  TBDBitmapData* GetPictureData();
  // The decoded buffer if it exists (decoding nothing).
  TBDBitmapData* PictureData() { return m_pictureData.get(); }

  // Replaces the picture with the BMP stream `bmpStream` (read from position 0;
  // left at its end): PictureText becomes its picture text and, when the
  // picture is already decoded, the buffer is reloaded in place so that it
  // keeps matching the text. A stream that does not load leaves no picture.
  // This is the way for the definition panel to write the preview at START.
  void SetPicture(TStream& bmpStream);
  // Replaces the picture text and drops the decoded buffer; the next
  // GetPictureData decodes the new text.
  void SetPictureText(std::string text);

  int32_t PointX = 0;
  int32_t PointY = 0;
  std::string StartTime;
  int32_t StartTicks = 10000;
  int32_t RepeatTimes = 100;
  std::string ColorName = "clBlack";
  int32_t ScopeTop = 0;
  int32_t ScopeBottom = 768;
  int32_t ScopeLeft = 0;
  int32_t ScopeRight = 1024;
  std::string PictureText;
  int32_t ColorSimilar = 100;
  int32_t PictureSimilar = 100;
  int32_t RandomMinMs = 0;
  int32_t RandomMaxMs = 0;
  uint8_t IntervalMode = 0;  // 0 fixed IntervalMs, 1 random between the bounds
  uint8_t PositionKind = 0;  // 0 cursor, 1 (PointX, PointY), 2 colour, 3 picture
  uint8_t MouseButton = 0;   // 0 left, 1 right, other middle
  uint8_t MouseAction = 0;   // 0 single, 1 double, 2 down, 3 up, other down
  uint8_t StartMode = 0;     // 0 at once, 1 at StartTime, 2+ at wait tick StartTicks
  uint8_t StopMode = 0;      // 0 on command, 1 after RepeatTimes clicks
  uint8_t ReturnMode = 0;    // 0 stay, 1 go back, 2 go back and left-click
  bool PartScreen = false;
  int32_t IntervalMs = 1000;

 private:
  void ForgetFailure();

  std::unique_ptr<TBDBitmapData> m_pictureData;
  // The picture text that last failed to decode or load, so that it is not
  // decoded again on every tick.
  bool m_pictureFailed = false;
  std::string m_failedText;
};

}  // namespace brellix
