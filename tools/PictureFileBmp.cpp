// Picture files for builds without Qt: the pixel buffer's own BMP reader.
#include <string_view>

#include "tools/BmpFile.h"
#include "tools/PictureFile.h"

namespace brellix {

const char* const kPictureFileKinds = "24-bit uncompressed BMP";

bool LoadPictureFile(const std::string& path, TBDBitmapData& picture, std::string& error) {
  if (LoadBmpFile(path, picture, error)) return true;
  // The buffer's reasons, in English.
  const std::string_view reason = error;
  if (reason == BitmapMessages::WrongFormat) {
    error = "not a 24-bit uncompressed BMP with a 40-byte header (the only kind this build reads)";
  } else if (reason == BitmapMessages::ReadIncomplete) {
    error = "the file ends inside the picture's pixel rows";
  } else if (reason == BitmapMessages::OutOfMemory) {
    error = "not enough memory for the picture";
  }
  return false;
}

}  // namespace brellix
