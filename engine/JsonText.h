#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace brellix {

struct TJsonMember;

// One value of a JSON text (RFC 8259), as the strict reader gives it. Plain
// C++, so that brellix-find and the fuzz targets read definition files with
// the very code the program uses.
struct TJsonValue {
  enum class Kind { Null, Bool, Number, String, Array, Object };
  Kind Type = Kind::Null;
  bool Boolean = false;
  // A number written without fraction or exponent that fits 64 bits.
  bool Whole = false;
  int64_t Integer = 0;
  // A string's value (UTF-8), or a number as written.
  std::string Text;
  std::vector<TJsonValue> Items;
  std::vector<TJsonMember> Members;
  // Where the value begins, for messages.
  int Line = 1;

  // The member of an object named `key`, or null.
  const TJsonValue* Find(std::string_view key) const;
  // "a string", "a number", ... for messages.
  const char* KindName() const;
};

// A key of an object with its value.
struct TJsonMember {
  std::string Key;
  TJsonValue Value;
};

// Reads a whole JSON text. The text must be UTF-8 (a leading byte-order mark
// is skipped); a key given twice in one object, nesting deeper than 32
// levels and anything after the value are refused. False with the first
// problem, "line N, column M: ...", in `error`.
bool ParseJson(std::string_view text, TJsonValue& value, std::string& error);

// `text` (UTF-8) as a JSON string with its quotes.
std::string JsonQuote(std::string_view text);

// `text` quoted for a one-line message: as JsonQuote, cut to about
// `longest` bytes at a character's boundary, "..." marking the cut.
std::string QuotedForMessage(std::string_view text, size_t longest = 40);

// Whether `text` is well-formed UTF-8; `badAt` gets the offset of the first
// byte that is not.
bool IsUtf8(std::string_view text, size_t& badAt);

}  // namespace brellix
