// The reader of .brellix files, and its writer behind it.

#include <string>
#include <string_view>

#include "engine/DefinitionFile.h"
#include "engine/JsonText.h"
#include "fuzz/FuzzChecks.h"

namespace brellix::fuzz {

namespace {

// Values no reader gives on its own: a refusal must leave them alone.
TDefinitionFile Untouched() {
  TDefinitionFile values;
  values.PictureText = "untouched";
  values.RepeatTimes = -7;
  values.ScopeRight = 123456;
  return values;
}

}  // namespace

std::string CheckDefinitionFile(const uint8_t* data, size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  TDefinitionFile values = Untouched();
  std::string error;
  if (!ReadDefinitionText(text, values, error)) {
    if (!(values == Untouched())) return "a refused file changed the values";
    if (error.empty()) return "a refused file without a message";
    if (error.find('\n') != std::string::npos) return "a message of more than one line";
    size_t badAt = 0;
    if (!IsUtf8(error, badAt)) return "a message that is not UTF-8";
    return {};
  }
  if (!error.empty()) return "an accepted file with a message";
  // What was read is what the panel can hold, and saves and reads back
  // unchanged.
  if (!CheckDefinition(values, error)) return "an accepted file fails the save's check: " + error;
  const std::string written = WriteDefinitionText(values);
  size_t badAt = 0;
  if (!IsUtf8(written, badAt)) return "the writer wrote text that is not UTF-8";
  TDefinitionFile again = Untouched();
  if (!ReadDefinitionText(written, again, error)) return "the written file is refused: " + error;
  if (!(again == values)) return "the written file reads back otherwise";
  if (WriteDefinitionText(again) != written) return "writing again gives another text";
  return {};
}

}  // namespace brellix::fuzz
