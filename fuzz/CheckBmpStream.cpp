// The BMP stream reader, the searches over what it read, and the writer.

#include <algorithm>
#include <cstring>
#include <vector>

#include "fuzz/FuzzChecks.h"
#include "fuzz/FuzzSupport.h"
#include "image/BitmapData.h"
#include "image/Streams.h"
#include "tests/support/BmpFixtures.h"

namespace brellix::fuzz {

namespace {

constexpr size_t kHeaderBytes = 54;
// A failed load may leave a buffer sized from its header: it is searched only
// while a plain scan of it stays cheap.
constexpr int32_t kSearchUnloadedMax = 64 * 1024;
// A picture without pixels can have any number of empty rows (or columns);
// the searches visit them one by one, so only a bounded number is searched.
constexpr int32_t kSearchEmptyLinesMax = 64 * 1024;

constexpr int32_t kScreenWidth = 24;
constexpr int32_t kScreenHeight = 16;
constexpr int32_t kMarkX = 5;
constexpr int32_t kMarkY = 7;

// The fixed buffer the loaded picture is looked for in: blocks of a few
// colours (so that small plain pictures match somewhere), a black and a white
// column, and the fixed picture planted once.
const TBDBitmapData& FixedScreen() {
  static const TBDBitmapData* screen = [] {
    std::vector<uint32_t> pixels;
    for (int32_t y = 0; y < kScreenHeight; ++y) {
      for (int32_t x = 0; x < kScreenWidth; ++x) {
        uint32_t value = static_cast<uint32_t>((x / 4 + y / 3) % 5) * 0x203040u;
        if (x == 20) value = 0x000000;
        if (x == 21) value = 0xffffff;
        pixels.push_back(value);
      }
    }
    const std::vector<uint32_t> mark = MarkPixels();
    for (int32_t y = 0; y < kMarkHeight; ++y) {
      for (int32_t x = 0; x < kMarkWidth; ++x) {
        pixels[static_cast<size_t>(kMarkY + y) * kScreenWidth + kMarkX + x] =
            mark[static_cast<size_t>(y) * kMarkWidth + x];
      }
    }
    auto* data = new TBDBitmapData;
    test::LoadPicture(*data, kScreenWidth, kScreenHeight, pixels);
    return data;
  }();
  return *screen;
}

const TBDBitmapData& FixedMark() {
  static const TBDBitmapData* mark = [] {
    auto* data = new TBDBitmapData;
    test::LoadPicture(*data, kMarkWidth, kMarkHeight, MarkPixels());
    return data;
  }();
  return *mark;
}

std::string Searches(const TBDBitmapData& loaded, const TBDTolerance& tolerance, uint32_t color) {
  if (!loaded.HasPixels() && std::max(loaded.Width(), loaded.Height()) > kSearchEmptyLinesMax) {
    return {};
  }
  const TBDBitmapData& screen = FixedScreen();
  const TBDBitmapData& mark = FixedMark();
  for (const TBDTolerance* t : {static_cast<const TBDTolerance*>(nullptr), &tolerance}) {
    std::string failure = CompareImageSearch("the input in the fixed buffer", screen, loaded, t);
    if (failure.empty())
      failure = CompareImageSearch("the fixed picture in the input", loaded, mark, t);
    if (failure.empty()) failure = CompareColorSearch("a colour in the input", loaded, color, t);
    if (!failure.empty()) return failure;
  }
  return {};
}

// What SaveToStream wrote must be a whole BMP stream of the picture, and
// reading it back must give the same picture.
std::string RoundTrip(TBDBitmapData& loaded, int32_t transparent) {
  TMemoryStream saved;
  if (!loaded.SaveToStream(&saved)) return "SaveToStream failed: " + loaded.LastError();
  const std::vector<uint8_t>& bytes = saved.Bytes();
  if (bytes.size() != kHeaderBytes + static_cast<size_t>(loaded.DataSize())) {
    return "SaveToStream wrote " + std::to_string(bytes.size()) + " bytes for DataSize " +
           std::to_string(loaded.DataSize());
  }
  const uint8_t* b = bytes.data();
  const size_t n = bytes.size();
  if (b[0] != 'B' || b[1] != 'M' || FieldAt(b, n, 2) != n || FieldAt(b, n, 10) != 54 ||
      FieldAt(b, n, 14) != 40 || FieldAt(b, n, 18) != static_cast<uint32_t>(loaded.Width()) ||
      FieldAt(b, n, 22) != static_cast<uint32_t>(loaded.Height()) ||
      (FieldAt(b, n, 26) & 0xffffu) != 1 || (FieldAt(b, n, 28) & 0xffffu) != 24 ||
      FieldAt(b, n, 30) != 0 || FieldAt(b, n, 34) != static_cast<uint32_t>(loaded.DataSize())) {
    return "SaveToStream wrote a header that does not describe the picture";
  }
  if (loaded.DataSize() > 0 &&
      std::memcmp(b + kHeaderBytes, loaded.Bits(), static_cast<size_t>(loaded.DataSize())) != 0) {
    return "SaveToStream wrote pixel bytes other than those held";
  }

  saved.SetPosition(0);
  TBDBitmapData again;
  if (!again.LoadFromStream(&saved, transparent)) {
    return "what SaveToStream wrote does not load: " + again.LastError();
  }
  if (again.Width() != loaded.Width() || again.Height() != loaded.Height() ||
      again.DataSize() != loaded.DataSize() || again.TransparentColor() != transparent) {
    return "the round trip changed the size";
  }
  if (again.DataSize() > 0 &&
      std::memcmp(again.Bits(), loaded.Bits(), static_cast<size_t>(again.DataSize())) != 0) {
    return "the round trip changed the pixel bytes";
  }
  return {};
}

}  // namespace

std::string CheckBmpStream(const uint8_t* data, size_t size) {
  // The reserved field is ignored by the reader: it carries the transparent
  // colour (its value minus one, so that the 0 of every real BMP means none),
  // and the pixels-per-metre and colour-count fields carry a tolerance and a
  // colour to search for.
  const auto transparent = static_cast<int32_t>(FieldAt(data, size, 6) - 1u);
  const TBDTolerance tolerance{static_cast<int32_t>(FieldAt(data, size, 38)),
                               static_cast<int32_t>(FieldAt(data, size, 42)),
                               static_cast<int32_t>(FieldAt(data, size, 46))};
  const uint32_t color = FieldAt(data, size, 50);

  TMemoryStream stream(std::vector<uint8_t>(data, data + size));
  TBDBitmapData loaded;
  const bool ok = loaded.LoadFromStream(&stream, transparent);

  // The buffer's own bookkeeping holds whatever happened.
  if (loaded.DataSize() > loaded.Capacity() ||
      (loaded.Capacity() > 0) != (loaded.Bits() != nullptr)) {
    return "DataSize, Capacity and Bits disagree after LoadFromStream";
  }
  if (ok != loaded.LastError().empty()) return "LoadFromStream's result and LastError disagree";

  if (!ok) {
    if (loaded.HasPixels() && loaded.DataSize() <= kSearchUnloadedMax) {
      return Searches(loaded, tolerance, color);
    }
    return {};
  }

  // A whole picture was read: the header's size and the bytes after offset 54.
  if (size < kHeaderBytes || loaded.Width() != static_cast<int32_t>(FieldAt(data, size, 18)) ||
      loaded.Height() != static_cast<int32_t>(FieldAt(data, size, 22))) {
    return "LoadFromStream took a size other than the header's";
  }
  if (static_cast<int64_t>(loaded.LineBytes()) != ((int64_t{loaded.Width()} * 24 + 31) / 32) * 4 ||
      int64_t{loaded.DataSize()} != int64_t{loaded.LineBytes()} * loaded.Height() ||
      static_cast<size_t>(loaded.DataSize()) > size - kHeaderBytes) {
    return "LoadFromStream sized the rows wrongly";
  }
  if (loaded.DataSize() > 0 && std::memcmp(loaded.Bits(), data + kHeaderBytes,
                                           static_cast<size_t>(loaded.DataSize())) != 0) {
    return "LoadFromStream changed the pixel bytes";
  }
  if (loaded.TransparentColor() != transparent) return "LoadFromStream lost the transparent colour";

  std::string failure = Searches(loaded, tolerance, color);
  if (failure.empty()) failure = RoundTrip(loaded, transparent);
  return failure;
}

}  // namespace brellix::fuzz
