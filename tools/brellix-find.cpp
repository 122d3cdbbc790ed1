// brellix-find: looks for a picture on the primary screen, or in a screenshot
// file that plays the screen, and prints the click point as the click
// controller would compute it.

#include <algorithm>
#include <charconv>
#include <chrono>
#include <cstdio>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/DefinitionFile.h"
#include "engine/ProductInfo.h"
#include "engine/uFunction.h"
#include "engine/uMouseClick.h"
#include "image/BitmapData.h"
#include "image/Streams.h"
#include "platform/Native.h"
#include "tools/BitmapScreen.h"
#include "tools/PictureFile.h"

namespace {

using brellix::TBDBitmapData;
using brellix::TPoint;
using brellix::platform::IPointer;
using brellix::platform::IScreenCapture;

constexpr const char* kProgram = "brellix-find";
// Bounds the memory for timings: Run keeps two 8-byte values per search, so about 16 MB at this
// count.
constexpr int32_t kMaxRepeat = 1000000;

// These are process exit statuses. The local kNotFound is a different thing from
// brellix::kNotFound, the point that stands for "no match"; Run uses both, so keep the qualifier
// there.
constexpr int kFound = 0;
constexpr int kNotFound = 1;
constexpr int kError = 2;

// This text is a printf format: main fills its single %s with kPictureFileKinds. A literal percent
// sign added here would have to be written twice.
const char* const kUsage =
    "usage: brellix-find [--similar N] [--scope L,T,R,B] [--repeat K] [--fresh]\n"
    "                    [--click BUTTON [--double]] PICTURE [SCREENSHOT]\n"
    "       brellix-find --definition FILE [--repeat K] [--click BUTTON [--double]]\n"
    "                    [SCREENSHOT]\n"
    "\n"
    "Looks for PICTURE on the primary screen and prints the screen point of the\n"
    "centre of its first match as \"X Y\", or \"-1 -1\" when it is not there.\n"
    "PICTURE and SCREENSHOT are picture files:\n"
    "%s.\n"
    "With SCREENSHOT the file plays the screen (its size is the screen size) instead\n"
    "of the live display.\n"
    "\n"
    "  --definition FILE  search with the picture, the search scope and the\n"
    "                     similarity of FILE, a click definition saved by Brellix\n"
    "                     (.brellix); takes the place of PICTURE, --similar, --scope\n"
    "  --similar N        similarity in percent, 0 to 100; 100 (the default) is an\n"
    "                     exact match,\n"
    "                     lower values allow (100 - N) * 2.55 per colour channel\n"
    "  --scope L,T,R,B    search area in screen pixels; R and B lie just outside it\n"
    "                     (default: the whole screen)\n"
    "  --repeat K         search K times and print \"search_us median=N min=N\" (and\n"
    "                     the grab's \"grab_us median=N min=N\") on stderr; the\n"
    "                     searches keep their buffers as a click run's ticks do\n"
    "  --fresh            grab afresh on every repeat, even when the display reports\n"
    "                     that nothing changed (otherwise an unchanged screen gives\n"
    "                     the last answer again without a grab)\n"
    "  --click BUTTON     click the printed point with BUTTON (left, right or\n"
    "                     middle) when the picture was found; live screen only\n"
    "  --double           make that click a double click\n"
    "  --help             show this text\n"
    "  --version          show the version\n"
    "\n"
    "Exit status: 0 found, 1 not found, 2 error (one line on stderr).\n";

// ParseArguments fills this from the command line, and LoadDefinition later overwrites the
// similarity and, for a part of the screen, the scope. An empty string in one of the three file
// names means that the file was not given.
struct Options {
  int32_t similar = 100;
  bool hasScope = false;
  int32_t scope[4] = {0, 0, 0, 0};
  int32_t repeat = 0;        // 0: search once, report no timing
  int32_t clickButton = -1;  // -1: no click; else as a click definition's MouseButton
  bool doubleClick = false;
  bool fresh = false;
  std::string picture;
  std::string screenshot;
  std::string definition;
};

// Thrown for a wrong command line and caught in main, which adds the program name and the hint to
// --help. It does not derive from std::exception, so it needs a catch of its own.
struct UsageError {
  std::string message;
};

// The whole text must be one number in int32_t range: "12x", "+5", " 5" and an empty text all
// fail. After a failure `value` may still have changed ("12x" leaves 12), so callers must not go
// on with it.
bool ParseInt(std::string_view text, int32_t& value) {
  const char* end = text.data() + text.size();
  const auto [ptr, ec] = std::from_chars(text.data(), end, value);
  return ec == std::errc() && ptr == end && !text.empty();
}

// A button name as a click definition's MouseButton: 0 left, 1 right, 2 middle.
int32_t ClickButton(std::string_view name) {
  if (name == "left") return 0;
  if (name == "right") return 1;
  if (name == "middle") return 2;
  throw UsageError{"--click wants left, right or middle, not '" + std::string(name) + "'"};
}

// What the command line asks for besides a search.
enum class Request { kSearch, kHelp, kVersion };

// Walks the arguments once, then checks the combinations that depend on more than one of them, so
// the order of options does not matter. Throws UsageError on the first thing wrong. `request` is
// written only for --help and --version; the caller sets it to kSearch beforehand.
Options ParseArguments(int argc, char** argv, Request& request) {
  Options options;
  std::vector<std::string> positional;
  bool optionsEnded = false;
  bool similarGiven = false;
  for (int i = 1; i < argc; ++i) {
    std::string_view arg = argv[i];
    // Only two dashes start an option: "-" and "-x" count as file names. After a bare "--"
    // everything does, which is how a file whose name begins with "--" can be given.
    if (optionsEnded || arg.size() < 2 || arg.substr(0, 2) != "--") {
      positional.emplace_back(arg);
      continue;
    }
    if (arg == "--") {
      optionsEnded = true;
      continue;
    }
    // Returns at once, skipping the later arguments and the combination checks, so --help works
    // without a PICTURE. A mistake that stands before it is still reported instead.
    if (arg == "--help" || arg == "--version") {
      request = arg == "--help" ? Request::kHelp : Request::kVersion;
      return options;
    }
    if (arg == "--fresh") {
      options.fresh = true;
      continue;
    }
    // "--name value" or "--name=value".
    std::string_view name = arg;
    std::string_view value;
    bool hasValue = false;
    // Split at the first equals sign only, so "--definition=a=b" names the file "a=b".
    // "--similar=" counts as having a value, an empty one, which is then refused rather than
    // replaced by the next argument.
    if (const size_t eq = arg.find('='); eq != std::string_view::npos) {
      name = arg.substr(0, eq);
      value = arg.substr(eq + 1);
      hasValue = true;
    }
    if (arg == "--double") {
      options.doubleClick = true;
      continue;
    }
    // The options without a value were matched above by their whole text, so "--fresh=1" or
    // "--double=yes" ends here as unknown.
    if (name != "--similar" && name != "--scope" && name != "--repeat" && name != "--click" &&
        name != "--definition") {
      throw UsageError{"unknown option '" + std::string(arg) + "'"};
    }
    if (!hasValue) {
      if (i + 1 >= argc) throw UsageError{std::string(name) + " needs a value"};
      // The next argument is taken whatever it looks like, which lets "--scope -10,0,50,50"
      // through with its leading minus. "--repeat --fresh" therefore fails as a bad count, not as
      // a missing value.
      value = argv[++i];
    }
    if (name == "--similar") {
      // The default is 100 as well, so the value alone could not show whether the option was
      // given; the check against --definition needs to know.
      similarGiven = true;
      if (!ParseInt(value, options.similar) || options.similar < 0 || options.similar > 100) {
        throw UsageError{"--similar wants a percentage from 0 to 100, not '" + std::string(value) +
                         "'"};
      }
    } else if (name == "--repeat") {
      if (!ParseInt(value, options.repeat) || options.repeat < 1 || options.repeat > kMaxRepeat) {
        throw UsageError{"--repeat wants a count from 1 to " + std::to_string(kMaxRepeat) +
                         ", not '" + std::string(value) + "'"};
      }
    } else if (name == "--click") {
      options.clickButton = ClickButton(value);
    } else if (name == "--definition") {
      // An empty name would later read as "no definition given" and lead to a misleading complaint
      // about PICTURE.
      if (value.empty()) throw UsageError{"--definition needs a FILE"};
      options.definition = std::string(value);
    } else {
      std::string_view rest = value;
      for (int k = 0; k < 4; ++k) {
        // The first three numbers end at a comma, the fourth takes all that is left.
        // "10,20,300,400" gives 10, 20, 300 and 400; with a fifth number the last piece is
        // "400,5", which ParseInt refuses, and with three numbers the search for the third comma
        // fails.
        const size_t comma = k < 3 ? rest.find(',') : rest.size();
        if (comma == std::string_view::npos || !ParseInt(rest.substr(0, comma), options.scope[k])) {
          throw UsageError{"--scope wants four integers L,T,R,B, not '" + std::string(value) + "'"};
        }
        rest = k < 3 ? rest.substr(comma + 1) : std::string_view();
      }
      options.hasScope = true;
    }
  }
  if (options.doubleClick && options.clickButton < 0) {
    throw UsageError{"--double needs --click BUTTON"};
  }
  if (!options.definition.empty()) {
    // The definition gives the picture, the scope and the similarity.
    if (options.hasScope || similarGiven) {
      throw UsageError{
          "--definition gives the scope and the similarity: leave out --scope and "
          "--similar"};
    }
    if (positional.size() > 1) throw UsageError{"too many files: '" + positional[1] + "'"};
    if (positional.size() == 1) options.screenshot = positional[0];
  } else {
    if (positional.empty()) throw UsageError{"no PICTURE given"};
    if (positional.size() > 2) throw UsageError{"too many files: '" + positional[2] + "'"};
    options.picture = positional[0];
    if (positional.size() == 2) options.screenshot = positional[1];
  }
  if (options.clickButton >= 0 && !options.screenshot.empty()) {
    throw UsageError{"--click acts on the live screen, not on a SCREENSHOT file"};
  }
  return options;
}

// Reads a picture file into `picture`; prints the one-line error.
bool LoadPicture(const std::string& path, TBDBitmapData& picture) {
  std::string error;
  if (!brellix::LoadPictureFile(path, picture, error)) {
    std::fprintf(stderr, "%s: %s: %s\n", kProgram, path.c_str(), error.c_str());
    return false;
  }
  return true;
}

// Passes grabs through to a screen and keeps the time the last one took;
// passes its damage information on unless told to hide it.
class TimedScreen : public IScreenCapture {
 public:
  // Keeps a reference, so `screen` must outlive this object. Run passes false for `damage` when
  // --fresh is given.
  TimedScreen(IScreenCapture& screen, bool damage) : m_screen(screen), m_damage(damage) {}
  int32_t ScreenWidth() const override { return m_screen.ScreenWidth(); }
  int32_t ScreenHeight() const override { return m_screen.ScreenHeight(); }
  brellix::platform::CaptureResult Capture(int32_t left, int32_t top, int32_t width, int32_t height,
                                           uint8_t* bits, int32_t lineBytes) override {
    const auto start = std::chrono::steady_clock::now();
    const auto result = m_screen.Capture(left, top, width, height, bits, lineBytes);
    m_lastGrab = std::chrono::steady_clock::now() - start;
    return result;
  }
  // A grab kept unconverted counts as a grab; its rows' conversion is part
  // of the search.
  uint64_t GrabRows(int32_t left, int32_t top, int32_t width, int32_t height) override {
    const auto start = std::chrono::steady_clock::now();
    const uint64_t grab = m_screen.GrabRows(left, top, width, height);
    m_lastGrab = std::chrono::steady_clock::now() - start;
    return grab;
  }
  bool ConvertGrabbedRows(uint64_t grab, int32_t first, int32_t last, int32_t left, int32_t count,
                          uint8_t* bits, int32_t lineBytes) override {
    return m_screen.ConvertGrabbedRows(grab, first, last, left, count, bits, lineBytes);
  }
  const uint8_t* GrabbedRow32(uint64_t grab, int32_t row) override {
    return m_screen.GrabbedRow32(grab, row);
  }
  std::string LostReason() const override { return m_screen.LostReason(); }
  // With damage hidden the stamp is 0 and UnchangedSince answers false, so the finder is given no
  // ground for repeating its last answer without a grab.
  uint64_t DamageStamp() override { return m_damage ? m_screen.DamageStamp() : 0; }
  bool UnchangedSince(uint64_t stamp, int32_t left, int32_t top, int32_t width,
                      int32_t height) override {
    return m_damage && m_screen.UnchangedSince(stamp, left, top, width, height);
  }
  std::chrono::steady_clock::duration LastGrab() const { return m_lastGrab; }
  // Sets the time back to zero, so that a search that makes no grab reports 0 and not the time of
  // an earlier one.
  void ForgetLastGrab() { m_lastGrab = {}; }

 private:
  IScreenCapture& m_screen;
  bool m_damage;
  std::chrono::steady_clock::duration m_lastGrab{};
};

// Takes the times by value because it sorts them; the caller's order stays as it was.
void PrintTimes(const char* label, std::vector<int64_t> micros) {
  if (micros.empty()) return;
  std::sort(micros.begin(), micros.end());
  const size_t n = micros.size();
  // With an even count the median is the mean of the two middle values, rounded down to whole
  // microseconds: 10, 20, 40, 50 gives (20 + 40) / 2 = 30. With three values it is the one at
  // index 1.
  const int64_t median = n % 2 ? micros[n / 2] : (micros[n / 2 - 1] + micros[n / 2]) / 2;
  std::fprintf(stderr, "%s median=%lld min=%lld\n", label, static_cast<long long>(median),
               static_cast<long long>(micros.front()));
}

// Takes the picture, the similarity and (for a part of the screen) the
// scope from a definition file; prints the one-line error.
bool LoadDefinition(Options& options, TBDBitmapData& picture) {
  brellix::TDefinitionFile values;
  std::string error;
  // The picture is decoded only from a definition that was read; both steps put their reason in
  // the same `error`.
  if (!brellix::ReadDefinitionFile(options.definition, values, error) ||
      !brellix::DecodeDefinitionPicture(values, picture, error)) {
    std::fprintf(stderr, "%s: %s: %s\n", kProgram, options.definition.c_str(), error.c_str());
    return false;
  }
  options.similar = values.PictureSimilar;
  // When the definition covers the whole screen hasScope stays false, and Run then uses the
  // screen's full size.
  if (values.PartScreen != 0) {
    options.hasScope = true;
    options.scope[0] = values.ScopeLeft;
    options.scope[1] = values.ScopeTop;
    options.scope[2] = values.ScopeRight;
    options.scope[3] = values.ScopeBottom;
  }
  return true;
}

// Loads the picture, opens the screen and, for a click, the pointer, then searches, prints and
// clicks. What can fail in setting up comes before the search, so a printed point means that all
// of it worked. `options` is a copy, since LoadDefinition changes it.
int Run(Options options) {
  TBDBitmapData picture;
  if (!options.definition.empty()) {
    if (!LoadDefinition(options, picture)) return kError;
  } else if (!LoadPicture(options.picture, picture)) {
    return kError;
  }

  // Must stay declared before `screen`: TBitmapScreen holds only a reference to it, and locals are
  // destroyed in reverse order.
  TBDBitmapData screenshot;
  std::unique_ptr<IScreenCapture> screen;
  if (!options.screenshot.empty()) {
    if (!LoadPicture(options.screenshot, screenshot)) return kError;
    screen = std::make_unique<brellix::TBitmapScreen>(screenshot);
  } else {
    std::string error;
    screen = brellix::platform::CreateNativeScreen(error);
    if (!screen) {
      std::fprintf(stderr, "%s: %s\n", kProgram, error.c_str());
      return kError;
    }
    // A slower screen service than usual is said, once a run.
    if (const std::string notice = brellix::platform::NativeScreenNotice(); !notice.empty()) {
      std::fprintf(stderr, "%s: %s\n", kProgram, notice.c_str());
    }
  }

  // The pointer before the search, so that one that cannot be had is an
  // error whether or not the picture is there.
  std::unique_ptr<IPointer> pointer;
  // Without --click the pointer stays null, which is also the test for clicking further down.
  if (options.clickButton >= 0) {
    std::string error;
    pointer = brellix::platform::CreateNativePointer(error);
    if (!pointer) {
      std::fprintf(stderr, "%s: %s\n", kProgram, error.c_str());
      return kError;
    }
  }

  TimedScreen timed(*screen, !options.fresh);
  // The finder of a click run, kept from search to search. A screenshot is
  // searched where it lies when the whole of it is the area.
  brellix::TPointFinder finder;
  if (!options.screenshot.empty()) finder.SetScreenPixels(&screenshot);
  int32_t left = 0;
  int32_t top = 0;
  // Right and bottom lie just outside the area, so a 1920 by 1080 screen is searched as 0, 0,
  // 1920, 1080. A given scope replaces all four and is passed on as it stands.
  int32_t right = timed.ScreenWidth();
  int32_t bottom = timed.ScreenHeight();
  if (options.hasScope) {
    left = options.scope[0];
    top = options.scope[1];
    right = options.scope[2];
    bottom = options.scope[3];
  }

  // Both 0 and 1 search once; only the 1, an explicit --repeat, prints times.
  const int32_t runs = std::max(options.repeat, 1);
  std::vector<int64_t> searchMicros;
  std::vector<int64_t> grabMicros;
  TPoint point = brellix::kNotFound;
  for (int32_t i = 0; i < runs; ++i) {
    // Has to come before each search, since LastGrab is read after it whether or not a grab took
    // place.
    timed.ForgetLastGrab();
    const auto start = std::chrono::steady_clock::now();
    brellix::FindPicturePoint(finder, timed, &picture, left, top, right, bottom, options.similar,
                              point);
    // A screen that could not be seen is an error, never "not found".
    if (!finder.DesktopLost().empty()) {
      std::fprintf(stderr, "%s: %s\n", kProgram, finder.DesktopLost().c_str());
      return kError;
    }
    const auto elapsed = std::chrono::steady_clock::now() - start;
    using std::chrono::duration_cast;
    using std::chrono::microseconds;
    searchMicros.push_back(duration_cast<microseconds>(elapsed).count());
    grabMicros.push_back(duration_cast<microseconds>(timed.LastGrab()).count());
  }
  if (options.repeat > 0) {
    PrintTimes("search_us", searchMicros);
    PrintTimes("grab_us", grabMicros);
  }
  // The answer of the last search is the one printed and clicked; the earlier ones only add to the
  // times.
  std::printf("%d %d\n", point.X, point.Y);
  if (point == brellix::kNotFound) return kNotFound;
  if (pointer) {
    // As a click run does it: the cursor to the point, then the buttons.
    std::fflush(stdout);
    // The buttons are not sent when the cursor could not be placed, as the click would land
    // wherever it happened to be. The point is already printed by then, so a refused click shows
    // in the exit status and on stderr.
    if (!pointer->SetCursorPos(point.X, point.Y) ||
        !brellix::SendMouseAction(*pointer, options.clickButton, options.doubleClick ? 1 : 0)) {
      std::fprintf(stderr, "%s: the desktop refused the click\n", kProgram);
      return kError;
    }
  }
  return kFound;
}

}  // namespace

int main(int argc, char** argv) {
  Request request = Request::kSearch;
  Options options;
  try {
    // If this throws, `options` keeps its defaults, but the handler returns before they are used.
    options = ParseArguments(argc, argv, request);
  } catch (const UsageError& error) {
    std::fprintf(stderr, "%s: %s (see %s --help)\n", kProgram, error.message.c_str(), kProgram);
    return kError;
  }
  if (request == Request::kHelp) {
    std::printf(kUsage, brellix::kPictureFileKinds);
    return 0;
  }
  if (request == Request::kVersion) {
    std::printf("%s (%s)\n", kProgram, brellix::ProductInfo::kProductTitle);
    return 0;
  }
  // An exception out of Run, such as a failed allocation, becomes the one-line error and status 2
  // instead of ending the program abnormally.
  try {
    return Run(options);
  } catch (const std::exception& error) {
    std::fprintf(stderr, "%s: %s\n", kProgram, error.what());
    return kError;
  }
}
