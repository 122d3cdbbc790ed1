#pragma once

#include <string>

#include "image/BitmapData.h"

namespace brellix {

// Reads a picture file into `picture` as 24-bit rows. False with a short
// English reason in `error` (the caller names the file). Two readers exist,
// one per build: PictureFileQt.cpp reads every kind Qt's image readers know
// (BMP with any standard header, 24 or 32 bits, either row order; PNG; ...),
// PictureFileBmp.cpp, for builds without Qt, 24-bit uncompressed BMP only.
// Colours are taken as stored; an alpha channel plays no part.
bool LoadPictureFile(const std::string& path, TBDBitmapData& picture, std::string& error);

// The kinds of file this build reads, for the usage text.
extern const char* const kPictureFileKinds;

}  // namespace brellix
