// The picture text decoder and encoder.

#include <cstring>
#include <memory>
#include <string>

#include "engine/Errors.h"
#include "engine/uFunction.h"
#include "fuzz/FuzzChecks.h"
#include "image/Streams.h"

namespace brellix::fuzz {

namespace {

bool InAlphabet(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '+' ||
         c == '/';
}

// Picture text by its shape: groups of four alphabet characters, of which
// only the last group may end in one or two '='. Answers the number of '='.
bool IsPictureText(const std::string& text, size_t& padding) {
  padding = 0;
  if (text.size() % 4 != 0) return false;
  for (size_t i = 0; i < text.size(); ++i) {
    const bool lastTwo = i + 2 >= text.size();
    if (text[i] == '=') {
      if (!lastTwo) return false;
      ++padding;
    } else if (!InAlphabet(text[i]) || padding > 0) {
      return false;
    }
  }
  return true;
}

}  // namespace

std::string CheckBase64(const uint8_t* data, size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  size_t padding = 0;
  const bool shaped = IsPictureText(text, padding);

  std::unique_ptr<TMemoryStream> stream;
  try {
    stream = Base64ToStream(text);
  } catch (const EConvertError&) {
    if (shaped) return "picture text refused";
    return {};
  }
  if (!stream) return "Base64ToStream gave no stream";
  if (!shaped) return "text that is not picture text accepted";

  const size_t expected = text.size() / 4 * 3 - padding;
  if (static_cast<size_t>(stream->Size()) != expected) {
    return "decoded " + std::to_string(stream->Size()) + " bytes, not " + std::to_string(expected);
  }
  if (stream->Position() != stream->Size()) return "the decoded stream is not at its end";

  const std::string again = StreamToBase64(*stream);
  if (stream->Position() != stream->Size()) return "StreamToBase64 left the stream before its end";
  if (again == text) return {};

  // Only the last group can carry bits that no byte keeps (the stray bits
  // before '='); every other character maps to the same text again.
  if (padding == 0 || again.size() != text.size() ||
      again.compare(0, text.size() - 4, text, 0, text.size() - 4) != 0) {
    return "re-encoding changed more than the stray bits of the last group";
  }
  std::unique_ptr<TMemoryStream> second = Base64ToStream(again);
  if (second->Bytes() != stream->Bytes()) return "the re-encoded text decodes to other bytes";
  return {};
}

}  // namespace brellix::fuzz
