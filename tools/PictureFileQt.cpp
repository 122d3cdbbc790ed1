// Picture files through Qt's image readers.
#include <QBuffer>
#include <QByteArray>
#include <QImage>
#include <QImageReader>
#include <cstdlib>
#include <cstring>
#include <limits>

#include "image/Streams.h"
#include "tools/BmpFile.h"
#include "tools/PictureFile.h"

namespace brellix {

const char* const kPictureFileKinds =
    "BMP (any standard header, 24 or 32 bits, top-down or bottom-up) or PNG";

namespace {

std::string Reason(const QImageReader& reader) {
  switch (reader.error()) {
    case QImageReader::UnsupportedFormatError:
      return "not a picture file (BMP or PNG) that can be read";
    case QImageReader::InvalidDataError:
      return "the picture's data is damaged or cut short";
    default:
      return reader.errorString().toStdString();
  }
}

uint32_t Le(const QByteArray& bytes, qsizetype at, int size) {
  uint32_t value = 0;
  for (int i = size - 1; i >= 0; --i) value = value << 8 | static_cast<uint8_t>(bytes[at + i]);
  return value;
}

// Qt's BMP reader takes a file that ends inside its pixel rows and fills
// the rest in; such a file is refused here. Only uncompressed rows have a
// size known from the header.
bool BmpCutShort(const QByteArray& bytes) {
  if (bytes.size() < 26 || bytes[0] != 'B' || bytes[1] != 'M') return false;
  const uint32_t offBits = Le(bytes, 10, 4);
  const uint32_t headerSize = Le(bytes, 14, 4);
  int64_t width = 0;
  int64_t height = 0;
  uint32_t bitCount = 0;
  uint32_t compression = 0;
  if (headerSize == 12) {
    width = Le(bytes, 18, 2);
    height = Le(bytes, 20, 2);
    bitCount = Le(bytes, 24, 2);
  } else if (headerSize >= 40 && bytes.size() >= 34) {
    width = static_cast<int32_t>(Le(bytes, 18, 4));
    height = static_cast<int32_t>(Le(bytes, 22, 4));
    bitCount = Le(bytes, 28, 2);
    compression = Le(bytes, 30, 4);
  } else {
    return false;
  }
  constexpr uint32_t kRgb = 0, kBitFields = 3, kAlphaBitFields = 6;
  if (compression != kRgb && compression != kBitFields && compression != kAlphaBitFields) {
    return false;
  }
  const int64_t rowBytes = (std::abs(width) * bitCount + 31) / 32 * 4;
  return static_cast<int64_t>(bytes.size()) < int64_t{offBits} + rowBytes * std::abs(height);
}

}  // namespace

bool LoadPictureFile(const std::string& path, TBDBitmapData& picture, std::string& error) {
  // The file's bytes first: the size bound and the system's reason when it
  // cannot be read are the BMP reader's.
  TMemoryStream stream;
  if (!ReadFileBounded(path, stream, error)) return false;
  if (stream.Size() > std::numeric_limits<int>::max()) {
    error = "file too large";
    return false;
  }
  QByteArray bytes(static_cast<qsizetype>(stream.Size()), Qt::Uninitialized);
  stream.SetPosition(0);
  if (stream.Read(bytes.data(), static_cast<int32_t>(bytes.size())) != bytes.size()) {
    error = "cannot read the file";
    return false;
  }
  if (BmpCutShort(bytes)) {
    error = "the file ends inside the picture's pixel rows";
    return false;
  }
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::ReadOnly);
  QImageReader reader(&buffer);
  // The picture's own orientation is how it is seen; none is applied.
  reader.setAutoTransform(false);
  QImage image;
  if (!reader.read(&image) || image.isNull()) {
    error = bytes.isEmpty() ? std::string("the file is empty") : Reason(reader);
    return false;
  }
  // Colours as stored, alpha ignored: no mixing with a background.
  image = image.convertToFormat(QImage::Format_ARGB32);
  if (!picture.SetSize(image.width(), image.height()) ||
      (image.width() > 0 && image.height() > 0 && !picture.HasPixels())) {
    error = "not enough memory for the picture";
    return false;
  }
  for (int y = 0; y < image.height(); ++y) {
    const auto* in = reinterpret_cast<const uint32_t*>(image.constScanLine(y));
    // Rows are stored bottom row first.
    uint8_t* out = picture.Bits() + int64_t{image.height() - 1 - y} * picture.LineBytes();
    for (int x = 0; x < image.width(); ++x, out += 3) {
      out[0] = static_cast<uint8_t>(in[x]);
      out[1] = static_cast<uint8_t>(in[x] >> 8);
      out[2] = static_cast<uint8_t>(in[x] >> 16);
    }
    for (int32_t pad = 0; pad < picture.PadBytes(); ++pad) out[pad] = 0;
  }
  error.clear();
  return true;
}

}  // namespace brellix
