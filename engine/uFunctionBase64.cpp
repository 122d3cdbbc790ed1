// Picture text: a BMP stream as standard Base64 (RFC 4648, section 4) without
// line breaks.

#include <array>
#include <vector>

#include "engine/Errors.h"
#include "engine/uFunction.h"

namespace brellix {

namespace {

constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// Character -> 6-bit value, -1 for characters outside the alphabet.
constexpr std::array<int8_t, 256> MakeDecodeTable() {
  std::array<int8_t, 256> table{};
  // The zero fill has to be overwritten, since 0 is the value of 'A' and foreign characters would
  // otherwise decode as it.
  for (auto& entry : table) entry = -1;
  for (int i = 0; i < 64; ++i) table[static_cast<unsigned char>(kAlphabet[i])] = int8_t(i);
  return table;
}
constexpr std::array<int8_t, 256> kDecode = MakeDecodeTable();

// Needs count from 1 to 3; bytes past count are not read, and their bits count as zero. The single
// byte 0x4D gives the 6-bit values 19 and 16, so "TQ==".
void AppendGroup(std::string& text, const uint8_t* bytes, size_t count) {
  const uint32_t group = uint32_t{bytes[0]} << 16 | (count > 1 ? uint32_t{bytes[1]} << 8 : 0) |
                         (count > 2 ? uint32_t{bytes[2]} : 0);
  text += kAlphabet[(group >> 18) & 63];
  text += kAlphabet[(group >> 12) & 63];
  text += count > 1 ? kAlphabet[(group >> 6) & 63] : '=';
  text += count > 2 ? kAlphabet[group & 63] : '=';
}

[[noreturn]] void Refuse(const std::string& why) {
  throw EConvertError("not a picture text: " + why);
}

}  // namespace

std::string StreamToBase64(TStream& Stream) {
  Stream.SetPosition(0);
  std::string text;
  const int64_t size = Stream.Size();
  // Four characters for each started group of three bytes: 4 bytes reserve 8.
  if (size > 0) text.reserve(static_cast<size_t>((size + 2) / 3 * 4));
  // Read in chunks that are a multiple of 3 bytes, so only the last group of
  // the whole stream can be short.
  std::vector<uint8_t> chunk(3 * 21846);
  std::vector<uint8_t> carry;
  for (;;) {
    const int32_t got = Stream.Read(chunk.data(), static_cast<int32_t>(chunk.size()));
    if (got <= 0) break;
    carry.insert(carry.end(), chunk.begin(), chunk.begin() + got);
    // A read may return fewer bytes than asked, so the one or two bytes beyond a whole group wait
    // in carry for the next read; padding them here would put '=' inside the text.
    const size_t whole = carry.size() / 3 * 3;
    for (size_t i = 0; i < whole; i += 3) AppendGroup(text, carry.data() + i, 3);
    carry.erase(carry.begin(), carry.begin() + static_cast<std::ptrdiff_t>(whole));
  }
  if (!carry.empty()) AppendGroup(text, carry.data(), carry.size());
  return text;
}

// Throws EConvertError through Refuse before any stream exists; an empty text gives an empty
// stream.
std::unique_ptr<TMemoryStream> Base64ToStream(const std::string& Text) {
  const size_t length = Text.size();
  if (length % 4 != 0) Refuse("its length is not a multiple of four");
  std::vector<uint8_t> bytes;
  bytes.reserve(length / 4 * 3);
  for (size_t at = 0; at < length; at += 4) {
    const bool last = at + 4 == length;
    int8_t values[4];
    int padding = 0;
    for (int i = 0; i < 4; ++i) {
      const char c = Text[at + i];
      if (c == '=') {
        // '=' only closes the text: its last character, or its last two.
        if (!last || i < 2) Refuse("'=' inside the text");
        ++padding;
        values[i] = 0;
        continue;
      }
      if (padding > 0) Refuse("a character after '='");
      // The cast keeps a char above 127 from becoming a negative index where char is signed.
      values[i] = kDecode[static_cast<unsigned char>(c)];
      if (values[i] < 0) Refuse("a character outside the Base64 alphabet");
    }
    const uint32_t group = uint32_t(values[0]) << 18 | uint32_t(values[1]) << 12 |
                           uint32_t(values[2]) << 6 | uint32_t(values[3]);
    // Each '=' drops one byte. "TQ==" makes the group 0x4D0000 and yields only 0x4D; "TR==" yields
    // the same byte, as the leftover low bits are ignored.
    bytes.push_back(static_cast<uint8_t>(group >> 16));
    if (padding < 2) bytes.push_back(static_cast<uint8_t>(group >> 8));
    if (padding < 1) bytes.push_back(static_cast<uint8_t>(group));
  }
  auto stream = std::make_unique<TMemoryStream>(std::move(bytes));
  // The stream is handed over at its end, so a caller that reads it must go back to position 0
  // first, as GetPictureData does.
  stream->SetPosition(stream->Size());
  return stream;
}

}  // namespace brellix
