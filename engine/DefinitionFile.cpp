// The .brellix file: a JSON object with the format's name and version, one
// key for each value of the definition panel and the picture text last.
#include "engine/DefinitionFile.h"

#include <array>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>

#include "engine/Errors.h"
#include "engine/JsonText.h"
#include "engine/uFunction.h"
#include "image/Streams.h"

namespace brellix {

namespace {

// Converts click definitions to and from JSON text, driven by one table, kFields, that gives each
// key its member, range and words. Reading goes from bytes to a JSON tree, then through format,
// version, unknown keys, single fields and the picture; the result reaches the caller's struct
// only once all of these have passed. Checking and writing walk the same table, so a new entry
// there takes part in all three. Picture text is decoded by one routine whether it is being read,
// checked or handed out. Each failure returns false with a message in `error`.
constexpr const char* kScopeWords[] = {"full", "part", nullptr};
// A word's position in these lists is the value stored, so "middle" is 2. Reordering a list would
// change what existing files mean, and the closing nullptr ends the loops that walk it.
constexpr const char* kButtonWords[] = {"left", "right", "middle", nullptr};
constexpr const char* kActionWords[] = {"single", "double", "down", "up", nullptr};
constexpr const char* kStopWords[] = {"command", "repeat", nullptr};
constexpr const char* kIntervalWords[] = {"fixed", "random", nullptr};
constexpr const char* kKeyWords[] = {"F1", "F2", "F3",  "F4",  "F5",  "F6",   "F7",
                                     "F8", "F9", "F10", "F11", "F12", nullptr};

// One value of the panel: its key, where it lives, its range (or its words,
// which stand for 0, 1, ...), and, for a key a file may leave out, the value
// it then takes.
struct TField {
  const char* Key;
  // A pointer to member, so one loop can read or set any value as `values.*field.Member`. It is
  // null for the picture alone, and loops must test for that before using it.
  int32_t TDefinitionFile::*Member;
  int32_t Min;
  // For a field with words this has to be the index of the last word, and Min has to be 0, because
  // the writer uses an accepted value directly as an index into Words.
  int32_t Max;
  // Null means that the file holds a plain number; otherwise it must hold one of these words as a
  // string.
  const char* const* Words;
  bool Optional;
  // Read only when Optional is true; for the required keys the 0 in the table has no effect.
  int32_t Absent;
};

// In the order the file is written. The ranges are those the panel's arrows
// keep to; the scope edges, which have none, take what their edits take.
// "returnMode" came after the other keys: a file without it reads as 0,
// the pointer left on the click point, as Brellix clicked before it had
// the choice.
constexpr std::array<TField, 21> kFields{{
    {"search", &TDefinitionFile::PartScreen, 0, 1, kScopeWords, false, 0},
    {"scopeLeft", &TDefinitionFile::ScopeLeft, 0, 9999, nullptr, false, 0},
    {"scopeTop", &TDefinitionFile::ScopeTop, 0, 9999, nullptr, false, 0},
    {"scopeRight", &TDefinitionFile::ScopeRight, 0, 9999, nullptr, false, 0},
    {"scopeBottom", &TDefinitionFile::ScopeBottom, 0, 9999, nullptr, false, 0},
    {"similarity", &TDefinitionFile::PictureSimilar, 60, 100, nullptr, false, 0},
    {"button", &TDefinitionFile::MouseButton, 0, 2, kButtonWords, false, 0},
    {"action", &TDefinitionFile::MouseAction, 0, 3, kActionWords, false, 0},
    {"returnMode", &TDefinitionFile::ReturnMode, 0, 1, nullptr, true, 0},
    {"stop", &TDefinitionFile::StopMode, 0, 1, kStopWords, false, 0},
    {"repeat", &TDefinitionFile::RepeatTimes, 1, 32766, nullptr, false, 0},
    {"startHotKey", &TDefinitionFile::StartHotKey, 0, 11, kKeyWords, false, 0},
    {"stopHotKey", &TDefinitionFile::StopHotKey, 0, 11, kKeyWords, false, 0},
    {"interval", &TDefinitionFile::IntervalMode, 0, 1, kIntervalWords, false, 0},
    {"hours", &TDefinitionFile::IntervalHours, 0, 23, nullptr, false, 0},
    {"minutes", &TDefinitionFile::IntervalMinutes, 0, 59, nullptr, false, 0},
    {"seconds", &TDefinitionFile::IntervalSeconds, 0, 59, nullptr, false, 0},
    {"tenths", &TDefinitionFile::IntervalTenths, 0, 9, nullptr, false, 0},
    {"randomFromTenths", &TDefinitionFile::RandomLowerTenths, 0, 999, nullptr, false, 0},
    {"randomToSeconds", &TDefinitionFile::RandomUpperSeconds, 0, 999, nullptr, false, 0},
    // The picture is read apart; it stands here for the list of keys.
    {"picture", nullptr, 0, 0, nullptr, false, 0},
}};

// Joins the words for a message, with " or " before the last one and commas elsewhere: the three
// button words become "left", "right" or "middle", and the two scope words "full" or "part".
std::string WordList(const char* const* words) {
  // The words are counted first because the separator depends on knowing which word is the last.
  int count = 0;
  while (words[count] != nullptr) ++count;
  std::string list;
  for (int i = 0; i < count; ++i) {
    if (i > 0) list += i + 1 == count ? " or " : ", ";
    list += '"';
    list += words[i];
    list += '"';
  }
  return list;
}

// The end of a "must be" sentence. It names the words where there are any, since the number range
// behind them would mean nothing to someone editing the file.
std::string RangeText(const TField& field) {
  if (field.Words != nullptr) return "one of " + WordList(field.Words);
  return "a whole number from " + std::to_string(field.Min) + " to " + std::to_string(field.Max);
}

// A value as a message quotes it: short, on one line.
std::string Shown(const TJsonValue& value) {
  // The limit of 24 counts the quoted form, with its quotes and escapes, so a whole picture text
  // put under a wrong key cannot flood the message.
  if (value.Type == TJsonValue::Kind::String) return QuotedForMessage(value.Text, 24);
  if (value.Type == TJsonValue::Kind::Bool) return value.Boolean ? "true" : "false";
  if (value.Type == TJsonValue::Kind::Null) return "null";
  // A number as written: ASCII only.
  return value.Text.size() > 24 ? value.Text.substr(0, 21) + "..." : value.Text;
}

// A scalar as written, a list or an object by its kind.
std::string Described(const TJsonValue& value) {
  // Lists and objects keep their content outside Text, so Shown would have nothing to quote for
  // them; they are named by kind instead, such as "a list".
  const bool scalar =
      value.Type != TJsonValue::Kind::Array && value.Type != TJsonValue::Kind::Object;
  return scalar ? Shown(value) : value.KindName();
}

// Stores one value if its JSON type and range fit the field, otherwise leaves the member alone and
// reports key, line, value found and values allowed. For "repeat": 0 the message ends "is 0; it
// must be a whole number from 1 to 32766".
bool ReadField(const TField& field, const TJsonValue& value, TDefinitionFile& values,
               std::string& error) {
  // Words match exactly, case included. A number is not taken in place of a word: "button": 0
  // fails both tests and ends in the error below.
  if (field.Words != nullptr && value.Type == TJsonValue::Kind::String) {
    for (int32_t i = 0; field.Words[i] != nullptr; ++i) {
      if (value.Text == field.Words[i]) {
        values.*field.Member = i;
        return true;
      }
    }
  }
  // Whole is false for any number written with a point or an exponent, so 1.0 and 1e1 are refused
  // even though their values are integers. The range is tested on the 64-bit value, before the
  // cast to 32 bits could alter it.
  if (field.Words == nullptr && value.Type == TJsonValue::Kind::Number && value.Whole &&
      value.Integer >= field.Min && value.Integer <= field.Max) {
    values.*field.Member = static_cast<int32_t>(value.Integer);
    return true;
  }
  error = "\"" + std::string(field.Key) + "\" (line " + std::to_string(value.Line) + ") is " +
          Described(value) + "; it must be " + RangeText(field);
  return false;
}

// Reads four bytes, lowest first: 28 00 00 00 in hex gives 40. The caller must make sure that at +
// 3 is inside the vector. Each byte is widened to unsigned before its shift, so a high top byte
// does not shift into a sign bit.
int32_t ReadLE32(const std::vector<uint8_t>& bytes, size_t at) {
  return static_cast<int32_t>(uint32_t{bytes[at]} | uint32_t{bytes[at + 1]} << 8 |
                              uint32_t{bytes[at + 2]} << 16 | uint32_t{bytes[at + 3]} << 24);
}

// Decodes and loads the picture; the size is checked from the header before
// anything is sized from it.
bool LoadPicture(const std::string& text, TBDBitmapData& picture, std::string& error) {
  std::unique_ptr<TMemoryStream> stream;
  try {
    // Bad picture text arrives as an exception; it is turned into a message here, so callers see
    // only the bool and `error`.
    stream = Base64ToStream(text);
  } catch (const EConvertError& failure) {
    error = std::string("the picture does not decode: ") + failure.what();
    return false;
  }
  std::vector<uint8_t> bytes(static_cast<size_t>(stream->Size()));
  // Reading has to start at the beginning of the stream, wherever decoding left its position.
  stream->SetPosition(0);
  if (!bytes.empty()) stream->Read(bytes.data(), static_cast<int32_t>(bytes.size()));
  constexpr size_t kHeader = 54;
  // The size test comes first, since the later ones index up to byte 33. The 54 bytes are the
  // 14-byte file header and the 40-byte info header; offset 14 holds the latter's size, 28 the
  // bits per pixel and 30 the compression, where 0 means none.
  if (bytes.size() < kHeader || bytes[0] != 'B' || bytes[1] != 'M' || ReadLE32(bytes, 14) != 40 ||
      (bytes[28] | bytes[29] << 8) != 24 || ReadLE32(bytes, 30) != 0) {
    error = "the picture does not decode: it is not a 24-bit uncompressed BMP";
    return false;
  }
  const int32_t width = ReadLE32(bytes, 18);
  const int32_t height = ReadLE32(bytes, 22);
  const std::string limit = "a definition holds pictures of at most " +
                            std::to_string(kMaxDefinitionPictureSide) + " x " +
                            std::to_string(kMaxDefinitionPictureSide) + " pixels";
  // A BMP stored top row first has a negative height and is refused here too. Past this point both
  // sides are from 1 to 4096, which keeps the size arithmetic below small.
  if (width < 1 || height < 1 || width > kMaxDefinitionPictureSide ||
      height > kMaxDefinitionPictureSide) {
    error = "the picture is " + std::to_string(width) + " x " + std::to_string(height) +
            " pixels; " + limit;
    return false;
  }
  // BMP rows are padded to a multiple of 4 bytes: a width of 5 needs 15 bytes and takes 16, a
  // width of 32 needs 96 and takes 96.
  const size_t rowBytes = (static_cast<size_t>(width) * 3 + 3) / 4 * 4;
  // The length must match exactly, so both a truncated picture and one with bytes after its last
  // row are refused before the bitmap is loaded.
  if (bytes.size() != kHeader + rowBytes * static_cast<size_t>(height)) {
    error = "the picture does not decode: its BMP stream is " + std::to_string(bytes.size()) +
            " bytes where its header asks for " +
            std::to_string(kHeader + rowBytes * static_cast<size_t>(height));
    return false;
  }
  // The copy into `bytes` moved the stream's position, so it is set back before the bitmap reads
  // the same data.
  stream->SetPosition(0);
  if (!picture.LoadFromStream(stream.get(), -1)) {
    error = "the picture does not decode: " + picture.LastError();
    return false;
  }
  return true;
}

}  // namespace

// Works on values already in memory, so its messages carry no line number. It stops at the first
// value out of range.
bool CheckDefinition(const TDefinitionFile& values, std::string& error) {
  for (const TField& field : kFields) {
    if (field.Member == nullptr) continue;
    const int32_t value = values.*field.Member;
    if (value < field.Min || value > field.Max) {
      error = "\"" + std::string(field.Key) + "\" is " + std::to_string(value) + "; it must be " +
              RangeText(field);
      return false;
    }
  }
  // No picture is a valid state for a definition, so empty text passes here, while
  // DecodeDefinitionPicture reports it as an error.
  if (values.PictureText.empty()) return true;
  // The decoded bitmap is dropped; only whether it loads matters.
  TBDBitmapData picture;
  return LoadPicture(values.PictureText, picture, error);
}

bool DecodeDefinitionPicture(const TDefinitionFile& values, TBDBitmapData& picture,
                             std::string& error) {
  if (values.PictureText.empty()) {
    error = "the definition has no picture";
    return false;
  }
  return LoadPicture(values.PictureText, picture, error);
}

bool ReadDefinitionText(std::string_view text, TDefinitionFile& values, std::string& error) {
  // The largest picture has 4096 x 4096 x 3 + 54 = 50,331,702 bytes, which is 67,108,936
  // characters of Base64, so the limit of 72,000,000 leaves nearly 5 million for the rest.
  if (static_cast<int64_t>(text.size()) > kMaxDefinitionFileBytes) {
    error = "the file is larger than " + std::to_string(kMaxDefinitionFileBytes / 1000000) +
            " MB, the most a definition with the largest picture takes";
    return false;
  }
  TJsonValue root;
  if (!ParseJson(text, root, error)) {
    error = "not a Brellix definition: " + error;
    return false;
  }
  if (root.Type != TJsonValue::Kind::Object) {
    error = std::string("not a Brellix definition: the file holds ") + root.KindName() +
            ", not an object";
    return false;
  }
  const TJsonValue* format = root.Find("format");
  if (format == nullptr || format->Type != TJsonValue::Kind::String ||
      format->Text != kDefinitionFormat) {
    error = std::string("not a Brellix definition: \"format\" is ") +
            (format == nullptr ? "missing" : Described(*format)) + ", not \"" + kDefinitionFormat +
            "\"";
    return false;
  }
  const TJsonValue* version = root.Find("version");
  if (version == nullptr || version->Type != TJsonValue::Kind::Number || !version->Whole ||
      version->Integer < 1) {
    error = std::string("\"version\" is ") +
            (version == nullptr ? "missing" : Described(*version)) +
            "; it must be a whole number from 1";
    return false;
  }
  // This test has to come before the search for unknown keys: a newer file may well hold keys that
  // are not in the table, and its reader should learn of the version, not of a strange key.
  if (version->Integer > kDefinitionVersion) {
    error = "the file is of format version " + version->Text + "; this Brellix reads version " +
            std::to_string(kDefinitionVersion) + " and older";
    return false;
  }
  // Keys are matched against the table, so a misspelt optional key is reported instead of silently
  // taking its default.
  for (const auto& [key, value] : root.Members) {
    bool known = key == "format" || key == "version";
    for (const TField& field : kFields) known = known || key == field.Key;
    if (!known) {
      error = "unknown key " + QuotedForMessage(key) + " (line " + std::to_string(value.Line) + ")";
      return false;
    }
  }

  // Filled in place of `values`, so that a failure at any later field leaves the caller's
  // definition as it was.
  TDefinitionFile read;
  for (const TField& field : kFields) {
    const TJsonValue* value = root.Find(field.Key);
    if (value == nullptr) {
      if (!field.Optional) {
        error = "the key \"" + std::string(field.Key) + "\" is missing";
        return false;
      }
      // Only optional keys get here, and those need a real Member; the picture, whose Member is
      // null, is required and has returned above.
      read.*field.Member = field.Absent;
      continue;
    }
    if (field.Member == nullptr) {
      if (value->Type != TJsonValue::Kind::String) {
        error = std::string("\"picture\" (line ") + std::to_string(value->Line) + ") is " +
                Described(*value) + "; it must be the picture text in a string";
        return false;
      }
      read.PictureText = value->Text;
      continue;
    }
    if (!ReadField(field, *value, read, error)) return false;
  }
  // Decoding now, with the result thrown away, makes a broken picture fail when the file is opened
  // and not later when the picture is wanted.
  if (!read.PictureText.empty()) {
    TBDBitmapData picture;
    if (!LoadPicture(read.PictureText, picture, error)) return false;
  }
  values = std::move(read);
  return true;
}

std::string WriteDefinitionText(const TDefinitionFile& values) {
  std::string text = "{\n";
  text += "  \"format\": " + JsonQuote(kDefinitionFormat) + ",\n";
  text += "  \"version\": " + std::to_string(kDefinitionVersion) + ",\n";
  for (const TField& field : kFields) {
    text += "  " + JsonQuote(field.Key) + ": ";
    if (field.Member == nullptr) {
      // Written without a comma because the picture is the last entry of kFields; an entry placed
      // after it would make the output invalid JSON.
      text += JsonQuote(values.PictureText) + "\n";
      continue;
    }
    const int32_t value = values.*field.Member;
    // A value outside the range has no word and is written as its number, which avoids indexing
    // past the list; ReadField will refuse that number when the file is read back.
    if (field.Words != nullptr && value >= field.Min && value <= field.Max) {
      text += JsonQuote(field.Words[value]);
    } else {
      text += std::to_string(value);
    }
    text += ",\n";
  }
  text += "}\n";
  return text;
}

bool ReadDefinitionFile(const std::string& path, TDefinitionFile& values, std::string& error) {
  // Binary mode keeps the bytes as they are, with no translation of line ends.
  std::FILE* file = std::fopen(path.c_str(), "rb");
  if (file == nullptr) {
    error = std::strerror(errno);
    return false;
  }
  std::string text;
  std::vector<char> chunk(64 * 1024);
  bool ok = true;
  for (;;) {
    const size_t got = std::fread(chunk.data(), 1, chunk.size(), file);
    text.append(chunk.data(), got);
    // Stops soon after the limit is passed, at most one 64 KB chunk over it, without reading the
    // rest. The text is then too long, and ReadDefinitionText gives the message.
    if (static_cast<int64_t>(text.size()) > kMaxDefinitionFileBytes) break;
    // A short read means either the end of the file or an error, and ferror tells them apart. A
    // file of exactly 64 KB fills the first chunk and ends on a second read of 0 bytes.
    if (got < chunk.size()) {
      if (std::ferror(file)) {
        // The message is taken before fclose, which may change errno.
        error = std::strerror(errno);
        ok = false;
      }
      break;
    }
  }
  std::fclose(file);
  return ok && ReadDefinitionText(text, values, error);
}

}  // namespace brellix
