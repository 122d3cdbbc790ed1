/*
 * Brings a BMP file into a pixel buffer in two steps: a bounded copy of its bytes into a memory
 * stream, then a parse of that stream by the buffer, each step giving its own failure text.
 */
#include "tools/BmpFile.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <vector>

namespace brellix {

bool ReadFileBounded(const std::string& path, TMemoryStream& stream, std::string& error) {
  std::FILE* file = std::fopen(path.c_str(), "rb");
  if (file == nullptr) {
    error = std::strerror(errno);
    return false;
  }
  // Read in pieces small enough to cost nothing to set up for a small file.
  std::vector<uint8_t> chunk(64 * 1024);
  int64_t total = 0;
  bool ok = true;
  for (;;) {
    const size_t got = std::fread(chunk.data(), 1, chunk.size(), file);
    if (got > 0) {
      total += static_cast<int64_t>(got);
      // Checked before the write, so the stream is never handed more than the limit: exactly 512
      // MiB passes, one byte more is refused.
      if (total > kMaxBmpFileBytes) {
        error = "file larger than " + std::to_string(kMaxBmpFileBytes >> 20) + " MiB";
        ok = false;
        break;
      }
      stream.Write(chunk.data(), static_cast<int32_t>(got));
    }
    // A short read means end of file or an error, and only ferror tells which.
    if (got < chunk.size()) {
      if (std::ferror(file)) {
        error = "cannot read the file";
        ok = false;
      }
      break;
    }
  }
  std::fclose(file);
  stream.SetPosition(0);
  return ok;
}

bool LoadBmpFile(const std::string& path, TBDBitmapData& picture, std::string& error) {
  TMemoryStream stream;
  if (!ReadFileBounded(path, stream, error)) return false;
  if (!picture.LoadFromStream(&stream, -1)) {
    error = picture.LastError();
    return false;
  }
  error.clear();
  return true;
}

}  // namespace brellix
