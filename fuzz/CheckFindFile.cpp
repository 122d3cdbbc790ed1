// brellix-find's reading of a BMP file, and the search it runs when the file
// plays the screen.

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "engine/uFunction.h"
#include "fuzz/FuzzChecks.h"
#include "fuzz/FuzzSupport.h"
#include "image/BitmapData.h"
#include "image/Streams.h"
#include "tests/support/BmpFixtures.h"
#include "tools/BitmapScreen.h"
#include "tools/BmpFile.h"

namespace brellix::fuzz {

namespace {

// One scratch file for the whole process, in $TMPDIR (or /tmp), removed at exit.
class ScratchFile {
 public:
  ScratchFile() {
    const char* tmp = std::getenv("TMPDIR");
    std::string dir =
        std::string(tmp != nullptr && *tmp != '\0' ? tmp : "/tmp") + "/brellix-fuzz-XXXXXX";
    if (mkdtemp(dir.data()) != nullptr) {
      m_dir = dir;
      m_path = dir + "/input.bmp";
    }
  }
  ~ScratchFile() {
    if (m_dir.empty()) return;
    std::remove(m_path.c_str());
    rmdir(m_dir.c_str());
  }
  ScratchFile(const ScratchFile&) = delete;
  ScratchFile& operator=(const ScratchFile&) = delete;

  bool Write(const uint8_t* data, size_t size) const {
    if (m_path.empty()) return false;
    std::FILE* file = std::fopen(m_path.c_str(), "wb");
    if (file == nullptr) return false;
    const bool ok = size == 0 || std::fwrite(data, 1, size, file) == size;
    return std::fclose(file) == 0 && ok;
  }
  const std::string& Path() const { return m_path; }

 private:
  std::string m_dir;
  std::string m_path;
};

// A coordinate from an ignored header field, kept within twice the screen's
// size on either side so that edges outside the screen, inverted and empty
// scopes all occur. A picture without rows can be as wide as its header
// says: the reach stops at a few thousand pixels so that a grab stays small.
int32_t Coordinate(uint32_t field, int32_t screenSize) {
  const int64_t reach = 2 * std::min<int64_t>(screenSize, 4096) + 8;
  return static_cast<int32_t>(static_cast<int64_t>(field % static_cast<uint32_t>(2 * reach + 1)) -
                              reach);
}

// The grab must show the screenshot where it lies on the screen and black
// beyond it. The grab's origin follows the buffer's rule for edges outside
// the screen.
std::string CheckGrab(const TBDBitmapData& shot, const TBDBitmapData& grab, int32_t left,
                      int32_t top) {
  if (left < 0 || left >= shot.Width()) left = 0;
  if (top < 0 || top >= shot.Height()) top = 0;
  for (int32_t y = 0; y < grab.Height(); ++y) {
    for (int32_t x = 0; x < grab.Width(); ++x) {
      const int64_t sx = int64_t{left} + x;
      const int64_t sy = int64_t{top} + y;
      const bool onScreen = sx < shot.Width() && sy < shot.Height();
      const uint32_t want =
          onScreen ? shot.PixelAt(static_cast<int32_t>(sx), static_cast<int32_t>(sy)) : 0;
      if (grab.PixelAt(x, y) != want) {
        return "the grab of the screenshot differs at " + Describe({x, y});
      }
    }
  }
  return {};
}

std::string SearchScreenshot(const uint8_t* data, size_t size, const TBDBitmapData& shot) {
  TBitmapScreen screen(shot);
  const int32_t w = screen.ScreenWidth();
  const int32_t h = screen.ScreenHeight();
  int32_t left = 0;
  int32_t top = 0;
  int32_t right = w;
  int32_t bottom = h;
  const uint32_t fields[4] = {FieldAt(data, size, 38), FieldAt(data, size, 42),
                              FieldAt(data, size, 46), FieldAt(data, size, 50)};
  // A screenshot without pixels can be as high (or as wide) as its header
  // says, and a search visits its empty rows one by one: it is searched over
  // a scope from the fields only, which stays small.
  const bool pixelless = w <= 0 || h <= 0;
  if (pixelless || (fields[0] | fields[1] | fields[2] | fields[3]) != 0) {
    left = Coordinate(fields[0], w);
    top = Coordinate(fields[1], h);
    right = Coordinate(fields[2], w);
    bottom = Coordinate(fields[3], h);
  }
  // 0 to 110: the tolerant searches, the exact one and those that match nothing.
  const auto similar = static_cast<int32_t>(FieldAt(data, size, 34) % 111);

  TBDBitmapData mark;
  test::LoadPicture(mark, kMarkWidth, kMarkHeight, MarkPixels());
  TPoint point{7, 7};
  FindPicturePoint(screen, &mark, left, top, right, bottom, similar, point);

  // The same grab, searched by a plain scan.
  TBDBitmapData grab;
  TPoint want = kNotFound;
  if (grab.CopyScreen(&screen, left, top, right - left, bottom - top)) {
    if (std::string failure = CheckGrab(shot, grab, left, top); !failure.empty()) return failure;
    const std::optional<TBDTolerance> tolerance = ToleranceForSimilar(similar);
    const TPoint at = reference::FindImage(grab, mark, tolerance ? &*tolerance : nullptr);
    if (at != kNotFound) {
      want = {left + at.X + kMarkWidth / 2, top + at.Y + kMarkHeight / 2};
    }
  }
  if (point != want) {
    return "FindPicturePoint gave " + Describe(point) + ", a plain scan " + Describe(want) +
           " (scope " + std::to_string(left) + "," + std::to_string(top) + "," +
           std::to_string(right) + "," + std::to_string(bottom) + ", Similar " +
           std::to_string(similar) + ")";
  }
  return {};
}

}  // namespace

std::string CheckFindFile(const uint8_t* data, size_t size) {
  static const ScratchFile scratch;
  if (!scratch.Write(data, size)) return "cannot write the scratch file";

  TBDBitmapData picture;
  std::string error;
  const bool ok = LoadBmpFile(scratch.Path(), picture, error);

  // The file reading must not change what the stream reader sees.
  TMemoryStream stream(std::vector<uint8_t>(data, data + size));
  TBDBitmapData direct;
  const bool directOk = direct.LoadFromStream(&stream, -1);
  if (ok != directOk) return "the file and the same bytes in memory load differently";
  if (!ok) {
    if (error != direct.LastError()) {
      return "the file's error \"" + error + "\" is not the stream's \"" + direct.LastError() +
             "\"";
    }
    return {};
  }
  if (!error.empty()) return "a file that loaded reports \"" + error + "\"";
  if (picture.Width() != direct.Width() || picture.Height() != direct.Height() ||
      picture.DataSize() != direct.DataSize() ||
      (picture.DataSize() > 0 &&
       std::memcmp(picture.Bits(), direct.Bits(), static_cast<size_t>(picture.DataSize())) != 0)) {
    return "the file and the same bytes in memory give different pictures";
  }
  return SearchScreenshot(data, size, picture);
}

}  // namespace brellix::fuzz
