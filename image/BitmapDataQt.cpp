#include "image/BitmapDataQt.h"

namespace brellix {

namespace {

// The picture of a buffer as an RGB888 image (red, green, blue bytes), top
// row first. A buffer without pixels gives the null image.
QImage ToImage(const TBDBitmapData& data) {
  if (!data.HasPixels() || data.Width() <= 0 || data.Height() <= 0) return QImage();
  QImage image(data.Width(), data.Height(), QImage::Format_RGB888);
  if (image.isNull()) return image;
  const int64_t rowLength = 3 * static_cast<int64_t>(data.Width());
  for (int32_t y = 0; y < data.Height(); ++y) {
    const uint8_t* in =
        data.Bits() + static_cast<int64_t>(data.Height() - 1 - y) * data.LineBytes();
    uint8_t* out = image.scanLine(y);
    for (int64_t i = 0; i < rowLength; i += 3) {
      out[i] = in[i + 2];
      out[i + 1] = in[i + 1];
      out[i + 2] = in[i];
    }
  }
  return image;
}

}  // namespace

bool TBitmap::LoadFromStream(TStream& Stream) {
  TBDBitmapData data;
  if (!data.LoadFromStream(&Stream, -1)) return false;
  QImage loaded = ToImage(data);
  // A picture with pixels that Qt could not hold is not taken.
  if (loaded.isNull() && data.HasPixels()) return false;
  image = std::move(loaded);
  return true;
}

void TBitmap::SaveToStream(TStream& Stream) const {
  if (Empty()) return;
  const QImage rgb = image.convertToFormat(QImage::Format_RGB888);
  TBDBitmapData data;
  if (rgb.isNull() || !data.SetSize(rgb.width(), rgb.height())) return;
  const int64_t rowLength = 3 * static_cast<int64_t>(rgb.width());
  for (int32_t y = 0; y < data.Height(); ++y) {
    const uint8_t* in = rgb.constScanLine(y);
    uint8_t* out = data.Bits() + static_cast<int64_t>(data.Height() - 1 - y) * data.LineBytes();
    for (int64_t i = 0; i < rowLength; i += 3) {
      out[i] = in[i + 2];
      out[i + 1] = in[i + 1];
      out[i + 2] = in[i];
    }
  }
  data.SaveToStream(&Stream);
}

bool SaveToBitmap(TBDBitmapData& Data, TBitmap* Bitmap) {
  if (Bitmap == nullptr) {
    Data.m_lastError = BitmapMessages::NoBitmap;
    return false;
  }
  TMemoryStream stream;
  if (!Data.SaveToStream(&stream)) return false;
  stream.SetPosition(0);
  if (!Bitmap->LoadFromStream(stream)) {
    // What was just written always reads back, unless the image memory cannot be had.
    Data.m_lastError = BitmapMessages::OutOfMemory;
    return false;
  }
  if (Data.TransparentColor() != -1) {
    Bitmap->TransparentColor = SwapRedBlue(static_cast<uint32_t>(Data.TransparentColor()));
    Bitmap->Transparent = true;
  } else {
    Bitmap->Transparent = false;
  }
  return true;
}

}  // namespace brellix
