// A strict JSON reader: exactly the grammar of RFC 8259, in UTF-8, with no
// extensions (no comments, no trailing commas, no single quotes), bounded
// nesting, and keys unique within an object.
#include "engine/JsonText.h"

#include <limits>

namespace brellix {

namespace {

// Turns JSON text into a tree of TJsonValue and quotes strings for output and messages. ParseJson
// drops a byte order mark, checks the whole text for UTF-8 and then runs a TJsonReader over it
// once, by recursive descent. The reader's methods share one position: each starts at the first
// character of its construct and, on success, leaves the position just after it. On failure Fail
// turns that position into a line and column, and false is passed straight up. Because the
// encoding is checked first, string reading copies non-ASCII bytes without looking at them again.
constexpr int kMaxDepth = 32;

// Made for a single document: position and line start at the beginning and are never reset. It
// keeps a view of the text and a reference to the error string, so both must outlive it.
class TJsonReader {
 public:
  TJsonReader(std::string_view text, std::string& error) : m_text(text), m_error(error) {}

  bool ReadDocument(TJsonValue& value) {
    SkipSpace();
    if (m_at == m_text.size()) return Fail("the file holds no JSON value");
    if (!ReadValue(value, 0)) return false;
    SkipSpace();
    // A second value after the first, as in "{} {}", is an error and is not ignored.
    if (m_at != m_text.size()) return Fail("more text after the end of the JSON value");
    return true;
  }

 private:
  // Always returns false, so callers can write `return Fail(...)`. Line and column are worked out
  // by rescanning the text up to m_at, a cost paid only on failure; a caller that wants to point
  // elsewhere moves m_at first. In {"é" 1} the missing colon is reported at column 6, although the
  // 1 is the seventh byte.
  bool Fail(const std::string& what) {
    // The column counts characters, not bytes: continuation bytes of UTF-8
    // are not counted.
    int line = 1;
    int column = 1;
    for (size_t i = 0; i < m_at && i < m_text.size(); ++i) {
      const unsigned char c = static_cast<unsigned char>(m_text[i]);
      if (c == '\n') {
        ++line;
        column = 1;
      } else if ((c & 0xC0) != 0x80) {
        ++column;
      }
    }
    m_error = "line " + std::to_string(line) + ", column " + std::to_string(column) + ": " + what;
    return false;
  }

  bool AtEnd() const { return m_at >= m_text.size(); }
  // The '\0' at the end matches none of the characters that callers look for, so they can compare
  // without a bounds check and use AtEnd only to choose the message.
  char Peek() const { return AtEnd() ? '\0' : m_text[m_at]; }

  void SkipSpace() {
    while (!AtEnd()) {
      const char c = m_text[m_at];
      if (c != ' ' && c != '\t' && c != '\n' && c != '\r') break;
      // Counting lines here is enough: a raw line break can stand only between tokens, since
      // ReadString refuses one inside a string.
      if (c == '\n') ++m_line;
      ++m_at;
    }
  }

  bool Expect(std::string_view word) {
    // On a mismatch the position stays at the start of the word, which is where the error then
    // points. Letters after a full match, as in "truex", are left for the caller, which finds no
    // comma or end there.
    if (m_text.substr(m_at, word.size()) != word) return Fail("not a JSON value");
    m_at += word.size();
    return true;
  }

  bool ReadValue(TJsonValue& value, int depth) {
    // Callers have skipped spaces by now, so this is the line where the value itself starts;
    // messages about a wrong value quote it.
    value.Line = m_line;
    if (AtEnd()) return Fail("the text ends where a value should be (the file is cut short)");
    switch (Peek()) {
      case '{':
        // Depth grows only on entering an object or a list. The outermost container is level 1, so
        // the 32nd is still read and the 33rd refused.
        return ReadObject(value, depth + 1);
      case '[':
        return ReadArray(value, depth + 1);
      case '"':
        value.Type = TJsonValue::Kind::String;
        return ReadString(value.Text);
      case 't':
        value.Type = TJsonValue::Kind::Bool;
        value.Boolean = true;
        return Expect("true");
      case 'f':
        value.Type = TJsonValue::Kind::Bool;
        return Expect("false");
      case 'n':
        value.Type = TJsonValue::Kind::Null;
        return Expect("null");
      default:
        if (Peek() == '-' || (Peek() >= '0' && Peek() <= '9')) return ReadNumber(value);
        return Fail("not a JSON value");
    }
  }

  bool ReadObject(TJsonValue& value, int depth) {
    // Each level is a further round of recursion, so this bound keeps a long run of opening
    // brackets from exhausting the stack.
    if (depth > kMaxDepth)
      return Fail("nested deeper than " + std::to_string(kMaxDepth) + " levels");
    value.Type = TJsonValue::Kind::Object;
    ++m_at;  // '{'
    SkipSpace();
    // The empty object is dealt with before the loop. Inside the loop a key must follow, so the
    // '}' in {"a":1,} is refused as a missing key.
    if (Peek() == '}') {
      ++m_at;
      return true;
    }
    for (;;) {
      SkipSpace();
      if (AtEnd()) return Fail("the text ends inside an object (the file is cut short)");
      if (Peek() != '"') return Fail("expected a key in double quotes");
      std::string key;
      const size_t keyAt = m_at;
      if (!ReadString(key)) return false;
      if (value.Find(key) != nullptr) {
        // Moves back to the key's opening quote, so the column names the repeated key and not the
        // text after it.
        m_at = keyAt;
        return Fail("the key " + QuotedForMessage(key) + " appears twice");
      }
      SkipSpace();
      if (Peek() != ':')
        return Fail(AtEnd() ? "the text ends inside an object (the file is cut short)"
                            : "expected ':' after the key");
      ++m_at;
      SkipSpace();
      // The member is added first and its value read in place. The reference stays valid during
      // the recursion, because nested values grow their own lists and not this one.
      value.Members.push_back(TJsonMember{std::move(key), TJsonValue()});
      if (!ReadValue(value.Members.back().Value, depth)) return false;
      SkipSpace();
      if (Peek() == ',') {
        ++m_at;
        continue;
      }
      if (Peek() == '}') {
        ++m_at;
        return true;
      }
      return Fail(AtEnd() ? "the text ends inside an object (the file is cut short)"
                          : "expected ',' or '}'");
    }
  }

  bool ReadArray(TJsonValue& value, int depth) {
    if (depth > kMaxDepth)
      return Fail("nested deeper than " + std::to_string(kMaxDepth) + " levels");
    value.Type = TJsonValue::Kind::Array;
    ++m_at;  // '['
    SkipSpace();
    if (Peek() == ']') {
      ++m_at;
      return true;
    }
    for (;;) {
      SkipSpace();
      // The element is added before it is read, so after a failure the list may end in an
      // incomplete one. In [1,] the ReadValue below meets ']' and reports that it is not a value.
      value.Items.emplace_back();
      if (!ReadValue(value.Items.back(), depth)) return false;
      SkipSpace();
      if (Peek() == ',') {
        ++m_at;
        continue;
      }
      if (Peek() == ']') {
        ++m_at;
        return true;
      }
      return Fail(AtEnd() ? "the text ends inside a list (the file is cut short)"
                          : "expected ',' or ']'");
    }
  }

  // Takes exactly four digits in either case: "00e9" gives 0xE9. On a bad digit, or at the end of
  // the text, the position stays there for the message.
  bool ReadHex4(uint32_t& unit) {
    unit = 0;
    for (int i = 0; i < 4; ++i, ++m_at) {
      const char c = Peek();
      unit <<= 4;
      if (c >= '0' && c <= '9') {
        unit |= uint32_t(c - '0');
      } else if (c >= 'a' && c <= 'f') {
        unit |= uint32_t(c - 'a' + 10);
      } else if (c >= 'A' && c <= 'F') {
        unit |= uint32_t(c - 'A' + 10);
      } else {
        return Fail("\\u needs four hexadecimal digits");
      }
    }
    return true;
  }

  // Writes a code point in one to four bytes: 0xE9 becomes C3 A9, and 0x20AC becomes E2 82 AC. It
  // does not check its input; ReadEscape keeps surrogates out and cannot produce more than
  // 0x10FFFF.
  static void AppendUtf8(std::string& out, uint32_t code) {
    if (code < 0x80) {
      out += static_cast<char>(code);
    } else if (code < 0x800) {
      out += static_cast<char>(0xC0 | (code >> 6));
      out += static_cast<char>(0x80 | (code & 0x3F));
    } else if (code < 0x10000) {
      out += static_cast<char>(0xE0 | (code >> 12));
      out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (code & 0x3F));
    } else {
      out += static_cast<char>(0xF0 | (code >> 18));
      out += static_cast<char>(0x80 | ((code >> 12) & 0x3F));
      out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (code & 0x3F));
    }
  }

  bool ReadEscape(std::string& out) {
    ++m_at;  // backslash
    if (AtEnd()) return Fail("the text ends inside a string (the file is cut short)");
    const char c = m_text[m_at++];
    switch (c) {
      case '"':
      case '\\':
      case '/':
        out += c;
        return true;
      case 'b':
        out += '\b';
        return true;
      case 'f':
        out += '\f';
        return true;
      case 'n':
        out += '\n';
        return true;
      case 'r':
        out += '\r';
        return true;
      case 't':
        out += '\t';
        return true;
      case 'u':
        break;
      default:
        // The character was already stepped over when it was fetched, so this goes back for the
        // error to point at it.
        --m_at;
        return Fail("an unknown escape in a string");
    }
    uint32_t unit = 0;
    if (!ReadHex4(unit)) return false;
    // A low surrogate is valid only as the second half of a pair, and that half is consumed below,
    // so one met here stands alone.
    if (unit >= 0xDC00 && unit <= 0xDFFF) return Fail("a lone low surrogate in a string");
    if (unit >= 0xD800 && unit <= 0xDBFF) {
      uint32_t low = 0;
      if (m_text.substr(m_at, 2) != "\\u") return Fail("a lone high surrogate in a string");
      m_at += 2;
      if (!ReadHex4(low)) return false;
      if (low < 0xDC00 || low > 0xDFFF) return Fail("a lone high surrogate in a string");
      unit = 0x10000 + ((unit - 0xD800) << 10) + (low - 0xDC00);
    }
    AppendUtf8(out, unit);
    return true;
  }

  // Appends to `out` without clearing it, so callers pass an empty string. On failure `out` keeps
  // what was read so far.
  bool ReadString(std::string& out) {
    ++m_at;  // opening quote
    for (;;) {
      if (AtEnd()) return Fail("the text ends inside a string (the file is cut short)");
      const char c = m_text[m_at];
      if (c == '"') {
        ++m_at;
        return true;
      }
      if (c == '\\') {
        if (!ReadEscape(out)) return false;
        continue;
      }
      // Without the cast, bytes from 0x80 up would be negative where char is signed, and every
      // non-ASCII letter would be refused as a control character.
      if (static_cast<unsigned char>(c) < 0x20) return Fail("a control character inside a string");
      out += c;
      ++m_at;
    }
  }

  // Tells whether there was at least one digit, which the grammar requires before the point, after
  // it and in the exponent.
  bool ReadDigits() {
    const size_t start = m_at;
    while (Peek() >= '0' && Peek() <= '9') ++m_at;
    return m_at > start;
  }

  bool ReadNumber(TJsonValue& value) {
    value.Type = TJsonValue::Kind::Number;
    const size_t start = m_at;
    if (Peek() == '-') ++m_at;
    // A zero must stand alone before the point: 0 and 0.5 are read, 05 is refused.
    if (Peek() == '0') {
      ++m_at;
      if (Peek() >= '0' && Peek() <= '9') return Fail("a number with a leading zero");
    } else if (!ReadDigits()) {
      return Fail("not a JSON value");
    }
    bool whole = true;
    if (Peek() == '.') {
      ++m_at;
      whole = false;
      if (!ReadDigits()) return Fail("a number with no digits after the point");
    }
    if (Peek() == 'e' || Peek() == 'E') {
      ++m_at;
      whole = false;
      if (Peek() == '+' || Peek() == '-') ++m_at;
      if (!ReadDigits()) return Fail("a number with no digits in its exponent");
    }
    // The spelling is kept as written, so messages can show a number that has no 64-bit value or
    // was written as 1.50.
    value.Text = std::string(m_text.substr(start, m_at - start));
    if (whole) {
      // Accumulated as a negative number, so that the 64-bit minimum fits.
      const bool negative = value.Text[0] == '-';
      int64_t number = 0;
      value.Whole = true;
      for (size_t i = negative ? 1 : 0; i < value.Text.size(); ++i) {
        const int digit = value.Text[i] - '0';
        // Tests whether the next step would pass the minimum, without overflowing. With
        // -922337203685477580 so far, a digit 8 gives exactly the minimum and is accepted, while a
        // 9 makes the bound -922337203685477579 and stops the loop.
        if (number < (std::numeric_limits<int64_t>::min() + digit) / 10) {
          // An integer too large for 64 bits is still valid JSON, so reading succeeds; Whole turns
          // false and Integer becomes 0, and callers must test Whole before using Integer.
          value.Whole = false;
          break;
        }
        number = number * 10 - digit;
      }
      if (value.Whole && !negative) {
        // The minimum has no positive counterpart in 64 bits: 9223372036854775808 without a minus
        // sign does not fit, and negating it would overflow.
        if (number == std::numeric_limits<int64_t>::min()) {
          value.Whole = false;
        } else {
          number = -number;
        }
      }
      value.Integer = value.Whole ? number : 0;
    }
    return true;
  }

  std::string_view m_text;
  std::string& m_error;
  size_t m_at = 0;
  int m_line = 1;
};

}  // namespace

// A linear search that returns a pointer into Members, or null when the key is absent or the value
// has no members. Adding to Members may invalidate the pointer.
const TJsonValue* TJsonValue::Find(std::string_view key) const {
  for (const auto& [name, member] : Members) {
    if (name == key) return &member;
  }
  return nullptr;
}

// Worded to follow "is" or "holds" in a message, hence the article in most of them.
const char* TJsonValue::KindName() const {
  switch (Type) {
    case Kind::Null:
      return "null";
    case Kind::Bool:
      return "true or false";
    case Kind::Number:
      return "a number";
    case Kind::String:
      return "a string";
    case Kind::Array:
      return "a list";
    case Kind::Object:
      return "an object";
  }
  return "a value";
}

// Checks the whole text and sets badAt to the first byte of the first bad sequence; on success
// badAt is left alone.
bool IsUtf8(std::string_view text, size_t& badAt) {
  size_t i = 0;
  while (i < text.size()) {
    const unsigned char c = static_cast<unsigned char>(text[i]);
    size_t extra = 0;
    uint32_t code = 0;
    // The smallest code point that needs this many bytes. C0 80 decodes to 0, below the 0x80 of a
    // two-byte form, and is therefore refused as overlong.
    uint32_t least = 0;
    if (c < 0x80) {
      ++i;
      continue;
    } else if ((c & 0xE0) == 0xC0) {
      extra = 1;
      code = c & 0x1F;
      least = 0x80;
    } else if ((c & 0xF0) == 0xE0) {
      extra = 2;
      code = c & 0x0F;
      least = 0x800;
    } else if ((c & 0xF8) == 0xF0) {
      extra = 3;
      code = c & 0x07;
      least = 0x10000;
    } else {
      // A continuation byte with no lead before it, or a byte from 0xF8 up, which starts nothing
      // in UTF-8.
      badAt = i;
      return false;
    }
    // The lead byte and its `extra` followers must all be present; a C3 as the last byte leaves 1
    // byte, which is not more than 1, and fails.
    if (text.size() - i <= extra) {
      badAt = i;
      return false;
    }
    for (size_t k = 1; k <= extra; ++k) {
      const unsigned char next = static_cast<unsigned char>(text[i + k]);
      if ((next & 0xC0) != 0x80) {
        badAt = i;
        return false;
      }
      code = (code << 6) | (next & 0x3F);
    }
    // Overlong forms, surrogates and code points beyond Unicode are not UTF-8.
    if (code < least || (code >= 0xD800 && code <= 0xDFFF) || code > 0x10FFFF) {
      badAt = i;
      return false;
    }
    i += extra + 1;
  }
  return true;
}

bool ParseJson(std::string_view text, TJsonValue& value, std::string& error) {
  // Clears what an earlier parse left, which matters because the reader appends to strings and
  // lists. After a failure the tree may be partly filled and should not be used.
  value = TJsonValue();
  // The mark is removed before positions are counted, so it does not shift the columns in
  // messages.
  if (text.substr(0, 3) == "\xEF\xBB\xBF") text.remove_prefix(3);
  size_t badAt = 0;
  if (!IsUtf8(text, badAt)) {
    int line = 1;
    // The reader does not exist yet, so the line is counted here; no column is given for an
    // encoding error.
    for (size_t i = 0; i < badAt; ++i) line += text[i] == '\n' ? 1 : 0;
    error = "line " + std::to_string(line) + ": not UTF-8 text";
    return false;
  }
  TJsonReader reader(text, error);
  return reader.ReadDocument(value);
}

// Shortens after quoting, so the limit covers escapes too. Four characters are kept for the dots
// and closing quote: 30 letters with a limit of 24 give the opening quote, 19 letters and those
// four.
std::string QuotedForMessage(std::string_view text, size_t longest) {
  std::string quoted = JsonQuote(text);
  if (quoted.size() <= longest) return quoted;
  // Back to the start of a character, and out of an escape.
  size_t cut = longest - 4;
  while (cut > 1 && (static_cast<unsigned char>(quoted[cut]) & 0xC0) == 0x80) --cut;
  const size_t escape = quoted.rfind('\\', cut);
  if (escape != std::string::npos && cut - escape < 6) cut = escape;
  return quoted.substr(0, cut) + "...\"";
}

// The result includes the quotes. For UTF-8 input ReadString gets the same text back from it;
// non-ASCII bytes pass through unescaped.
std::string JsonQuote(std::string_view text) {
  static const char kHex[] = "0123456789abcdef";
  std::string out;
  out.reserve(text.size() + 2);
  out += '"';
  for (const char c : text) {
    switch (c) {
      case '"':
        out += "\\\"";
        break;
      case '\\':
        out += "\\\\";
        break;
      case '\n':
        out += "\\n";
        break;
      case '\r':
        out += "\\r";
        break;
      case '\t':
        out += "\\t";
        break;
      default:
        if (static_cast<unsigned char>(c) < 0x20) {
          out += "\\u00";
          out += kHex[(c >> 4) & 0xF];
          out += kHex[c & 0xF];
        } else {
          out += c;
        }
    }
  }
  out += '"';
  return out;
}

}  // namespace brellix
