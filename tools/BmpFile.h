#pragma once

#include <cstdint>
#include <string>

#include "image/BitmapData.h"
#include "image/Streams.h"

namespace brellix {

// No picture worth searching comes near this; it keeps a wrong file (or a
// device) from filling memory.
inline constexpr int64_t kMaxBmpFileBytes = int64_t{512} << 20;

// Reads a whole file into `stream` and rewinds it, refusing one larger than
// kMaxBmpFileBytes before it sizes anything. False with `error` set on failure.
bool ReadFileBounded(const std::string& path, TMemoryStream& stream, std::string& error);

// Reads a 24-bit BMP file into `picture`. False with the reason in `error`:
// the system's text when the file cannot be read, else the buffer's LastError.
bool LoadBmpFile(const std::string& path, TBDBitmapData& picture, std::string& error);

}  // namespace brellix
