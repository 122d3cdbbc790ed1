#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "image/BitmapData.h"

namespace brellix {

// A click definition as a .brellix file holds it: every value of the
// definition panel, in the panel's own units and within the ranges its
// arrows keep to, and the picture as picture text (Base64 of the BMP stream
// the preview holds). The defaults are those of a fresh panel.
struct TDefinitionFile {
  std::string PictureText;  // empty: no picture captured
  int32_t PartScreen = 0;   // 0 "full", 1 "part"
  int32_t ScopeLeft = 0;
  int32_t ScopeTop = 0;
  int32_t ScopeRight = 1024;
  int32_t ScopeBottom = 768;
  int32_t PictureSimilar = 100;
  int32_t MouseButton = 0;  // the item of "Mouse Button": left, right, middle
  int32_t MouseAction = 0;  // the item of "Mouse Action": single, double, down, up
  int32_t ReturnMode = 0;   // 0 the pointer stays on the click point, 1 it goes back
  int32_t StopMode = 0;     // 0 "command", 1 "repeat"
  int32_t RepeatTimes = 1;
  int32_t StartHotKey = 1;  // the item of the start hot key: 0 is F1
  int32_t StopHotKey = 2;
  int32_t IntervalMode = 0;  // 0 "fixed", 1 "random"
  int32_t IntervalHours = 0;
  int32_t IntervalMinutes = 0;
  int32_t IntervalSeconds = 10;
  int32_t IntervalTenths = 0;
  int32_t RandomLowerTenths = 1;
  int32_t RandomUpperSeconds = 5;

  bool operator==(const TDefinitionFile&) const = default;
};

// The format's name and the newest version this program reads and writes.
inline constexpr const char* kDefinitionFormat = "brellix-definition";
inline constexpr int kDefinitionVersion = 1;
// The largest picture a definition file holds: a whole 4K screen
// (3840 x 2160) fits, as does any picture captured on one.
inline constexpr int32_t kMaxDefinitionPictureSide = 4096;
// The most a file may take: the largest picture's picture text and room
// for the rest. A longer file is refused before it is read.
inline constexpr int64_t kMaxDefinitionFileBytes = 72 * 1000 * 1000;

// Reads the text of a .brellix file into `values`. False, with the first
// problem in `error` and `values` untouched, when the text is not a
// definition this program can use: not UTF-8 JSON, another format, a newer
// version, a missing, unknown or mistyped key, a value outside the panel's
// range, a picture that does not decode or is too large.
bool ReadDefinitionText(std::string_view text, TDefinitionFile& values, std::string& error);

// Checks what ReadDefinitionText checks of the values themselves: the
// ranges and the picture. Saving refuses what reading would refuse.
bool CheckDefinition(const TDefinitionFile& values, std::string& error);

// The text of a .brellix file holding `values`: UTF-8 JSON, one key a line,
// the picture last. Values are written as they are; check them first.
std::string WriteDefinitionText(const TDefinitionFile& values);

// Reads a file's bytes and then its definition (plain C++; the program
// reads through Qt for its file names and hands the bytes to
// ReadDefinitionText). `error` does not name the file.
bool ReadDefinitionFile(const std::string& path, TDefinitionFile& values, std::string& error);

// Decodes the picture of a checked definition into `picture`.
bool DecodeDefinitionPicture(const TDefinitionFile& values, TBDBitmapData& picture,
                             std::string& error);

}  // namespace brellix
