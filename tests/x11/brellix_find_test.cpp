// brellix-find as a user runs it: the printed point, the exit status and the
// one-line errors, on a live X screen and on screenshot files.

// GoogleTest comes before Xlib, whose macros (None, Bool) clash with it.
#include <gtest/gtest.h>

#include <X11/Xlib.h>
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <regex>
#include <string>
#include <vector>

#include "engine/DefinitionFile.h"
#include "engine/uFunction.h"
#include "tests/support/BmpFixtures.h"
#include "tests/x11/x11_test_server.h"

namespace brellix {
namespace {

namespace fs = std::filesystem;

struct Outcome {
  int status = -1;
  std::string out;
  std::string err;
};

std::string ReadAll(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Files of one test, removed afterwards.
class Scratch {
 public:
  Scratch() {
    char name[] = "/tmp/brellix-find-test.XXXXXX";
    m_dir = mkdtemp(name) ? name : "";
  }
  ~Scratch() {
    std::error_code ignored;
    if (!m_dir.empty()) fs::remove_all(m_dir, ignored);
  }
  std::string Write(const std::string& name, const std::vector<uint8_t>& bytes) const {
    const fs::path path = m_dir / name;
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()),
               static_cast<std::streamsize>(bytes.size()));
    return path.string();
  }
  const fs::path& Dir() const { return m_dir; }

 private:
  fs::path m_dir;
};

// Runs the tool with `display` as DISPLAY (unset when empty).
Outcome RunFind(const std::vector<std::string>& args, const std::string& display,
                const Scratch& scratch) {
  const fs::path out = scratch.Dir() / "stdout";
  const fs::path err = scratch.Dir() / "stderr";
  const pid_t pid = fork();
  if (pid == 0) {
    const int outFd = open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    const int errFd = open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    dup2(outFd, STDOUT_FILENO);
    dup2(errFd, STDERR_FILENO);
    if (display.empty()) {
      unsetenv("DISPLAY");
    } else {
      setenv("DISPLAY", display.c_str(), 1);
    }
    std::vector<char*> argv{const_cast<char*>(BRELLIX_FIND_PATH)};
    for (const std::string& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
    argv.push_back(nullptr);
    execv(BRELLIX_FIND_PATH, argv.data());
    _exit(127);
  }
  Outcome outcome;
  int status = 0;
  if (pid > 0 && waitpid(pid, &status, 0) == pid && WIFEXITED(status)) {
    outcome.status = WEXITSTATUS(status);
  }
  outcome.out = ReadAll(out);
  outcome.err = ReadAll(err);
  return outcome;
}

// A picture with no black in it and no two pixels alike.
uint32_t PicturePixel(int x, int y) {
  return static_cast<uint32_t>((40 + x * 9) << 16 | (200 - y * 11) << 8 | (x * 10 + y + 1));
}

std::vector<uint32_t> PicturePixels(int width, int height, uint32_t add = 0) {
  std::vector<uint32_t> pixels;
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) pixels.push_back(PicturePixel(x, y) + add);
  }
  return pixels;
}

// A screenshot of `width` x `height` filled with a colour of its own and the
// picture (24 x 16) at (px, py), each channel raised by `add`.
std::vector<uint8_t> Screenshot(int width, int height, int px, int py, uint32_t add = 0) {
  std::vector<uint32_t> pixels(static_cast<size_t>(width) * height, 0x203040);
  const std::vector<uint32_t> picture = PicturePixels(24, 16, add);
  for (int y = 0; y < 16; ++y) {
    for (int x = 0; x < 24; ++x) pixels[(py + y) * width + px + x] = picture[y * 24 + x];
  }
  return test::BmpOf(width, height, pixels);
}

TEST(BrellixFind, FindsAPictureShownOnTheLiveScreen) {
  test::PrivateXServer server("640x480x24");
  ASSERT_TRUE(server.Started()) << server.Error();
  std::unique_ptr<::Display, decltype(&XCloseDisplay)> connection(
      XOpenDisplay(server.Name().c_str()), &XCloseDisplay);
  ASSERT_TRUE(connection);
  test::TestWindow window(connection.get(), 300, 200, 24, 16);
  window.PaintTrueColor24(PicturePixel);

  Scratch scratch;
  const std::string picture =
      scratch.Write("picture.bmp", test::BmpOf(24, 16, PicturePixels(24, 16)));
  struct Case {
    std::vector<std::string> args;
    int status;
    std::string out;
  };
  const std::vector<Case> cases = {
      {{picture}, 0, "312 208\n"},
      {{"--scope", "290,190,400,300", picture}, 0, "312 208\n"},
      {{"--scope=300,200,324,216", picture}, 0, "312 208\n"},
      {{"--scope", "0,0,300,480", picture}, 1, "-1 -1\n"},
      {{"--similar", "90", picture}, 0, "312 208\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args.front());
    const Outcome outcome = RunFind(c.args, server.Name(), scratch);
    EXPECT_EQ(outcome.status, c.status);
    EXPECT_EQ(outcome.out, c.out);
    EXPECT_EQ(outcome.err, "");
  }

  const Outcome timed = RunFind({"--repeat", "3", picture}, server.Name(), scratch);
  EXPECT_EQ(timed.status, 0);
  EXPECT_EQ(timed.out, "312 208\n");
  EXPECT_TRUE(
      std::regex_search(timed.err, std::regex("(^|\n)search_us median=[0-9]+ min=[0-9]+\n")))
      << timed.err;

  const Outcome noDisplay = RunFind({picture}, "", scratch);
  EXPECT_EQ(noDisplay.status, 2);
  EXPECT_EQ(noDisplay.out, "");
  EXPECT_EQ(noDisplay.err, "brellix-find: cannot open X display: DISPLAY is not set\n");
}

TEST(BrellixFind, ClicksThePointItPrintsOnlyWhenThePictureIsThere) {
  test::PrivateXServer server("640x480x24");
  ASSERT_TRUE(server.Started()) << server.Error();
  std::unique_ptr<::Display, decltype(&XCloseDisplay)> connection(
      XOpenDisplay(server.Name().c_str()), &XCloseDisplay);
  ASSERT_TRUE(connection);
  test::TestWindow window(connection.get(), 300, 200, 24, 16, ButtonPressMask | ButtonReleaseMask);
  window.PaintTrueColor24(PicturePixel);

  Scratch scratch;
  const std::string picture =
      scratch.Write("picture.bmp", test::BmpOf(24, 16, PicturePixels(24, 16)));
  struct Case {
    std::vector<std::string> args;
    unsigned button;
    int clicks;
  };
  const std::vector<Case> cases = {
      {{"--click", "left"}, Button1, 1},
      {{"--click=right"}, Button3, 1},
      {{"--click", "middle"}, Button2, 1},
      {{"--click", "left", "--double"}, Button1, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args.front() + " " + c.args.back());
    std::vector<std::string> args = c.args;
    args.push_back(picture);
    const Outcome outcome = RunFind(args, server.Name(), scratch);
    EXPECT_EQ(outcome.status, 0);
    EXPECT_EQ(outcome.out, "312 208\n");
    EXPECT_EQ(outcome.err, "");
    for (int i = 0; i < 2 * c.clicks; ++i) {
      XEvent event;
      ASSERT_TRUE(test::NextEvent(connection.get(), window.Id(), event)) << "event " << i;
      EXPECT_EQ(event.type, i % 2 == 0 ? ButtonPress : ButtonRelease);
      EXPECT_EQ(event.xbutton.button, c.button);
      // The window's own coordinates of the screen point (312, 208).
      EXPECT_EQ(event.xbutton.x, 12);
      EXPECT_EQ(event.xbutton.y, 8);
    }
  }

  // Not there: no click at all.
  const Outcome absent =
      RunFind({"--click", "left", "--scope", "0,0,300,480", picture}, server.Name(), scratch);
  EXPECT_EQ(absent.status, 1);
  EXPECT_EQ(absent.out, "-1 -1\n");
  XSync(connection.get(), False);
  EXPECT_EQ(XPending(connection.get()), 0);
}

TEST(BrellixFind, AScreenshotFilePlaysTheScreen) {
  Scratch scratch;
  const std::string picture =
      scratch.Write("picture.bmp", test::BmpOf(24, 16, PicturePixels(24, 16)));
  const std::string shot = scratch.Write("shot.bmp", Screenshot(200, 150, 50, 60));
  const std::string corner = scratch.Write("corner.bmp", Screenshot(200, 150, 176, 134));
  const std::string near = scratch.Write("near.bmp", Screenshot(200, 150, 50, 60, 0x020202));
  struct Case {
    std::vector<std::string> args;
    int status;
    std::string out;
  };
  const std::vector<Case> cases = {
      {{picture, shot}, 0, "62 68\n"},
      {{"--scope", "40,50,100,100", picture, shot}, 0, "62 68\n"},
      {{"--scope", "60,0,200,150", picture, shot}, 1, "-1 -1\n"},
      {{picture, corner}, 0, "188 142\n"},
      // Past the file's right and bottom edges the screen is black.
      {{"--scope", "150,100,260,200", picture, corner}, 0, "188 142\n"},
      {{picture, near}, 1, "-1 -1\n"},
      {{"--similar", "99", picture, near}, 0, "62 68\n"},
      {{"--similar", "101", picture, shot}, 1, "-1 -1\n"},
      // The screen the picture is searched in may be the picture itself.
      {{picture, picture}, 0, "12 8\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.args.size() << " args, first " << c.args.front());
    const Outcome outcome = RunFind(c.args, "", scratch);
    EXPECT_EQ(outcome.status, c.status);
    EXPECT_EQ(outcome.out, c.out);
    EXPECT_EQ(outcome.err, "");
  }
}

// A definition file of the picture with the given scope and similarity.
std::vector<uint8_t> DefinitionOf(bool partScreen, int32_t left, int32_t top, int32_t right,
                                  int32_t bottom, int32_t similar) {
  TMemoryStream bmp(test::BmpOf(24, 16, PicturePixels(24, 16)));
  TDefinitionFile values;
  values.PictureText = StreamToBase64(bmp);
  values.PartScreen = partScreen ? 1 : 0;
  values.ScopeLeft = left;
  values.ScopeTop = top;
  values.ScopeRight = right;
  values.ScopeBottom = bottom;
  values.PictureSimilar = similar;
  const std::string text = WriteDefinitionText(values);
  return {text.begin(), text.end()};
}

TEST(BrellixFind, ADefinitionFileGivesThePictureTheScopeAndTheSimilarity) {
  Scratch scratch;
  const std::string shot = scratch.Write("shot.bmp", Screenshot(320, 200, 100, 50));
  const std::string lighter = scratch.Write("lighter.bmp", Screenshot(320, 200, 100, 50, 0x040404));
  const std::string full = scratch.Write("full.brellix", DefinitionOf(false, 0, 0, 10, 10, 100));
  const std::string around =
      scratch.Write("around.brellix", DefinitionOf(true, 90, 40, 130, 70, 100));
  const std::string beside =
      scratch.Write("beside.brellix", DefinitionOf(true, 0, 0, 100, 200, 100));
  const std::string similar = scratch.Write("similar.brellix", DefinitionOf(false, 0, 0, 0, 0, 95));
  struct Case {
    std::vector<std::string> args;
    int status;
    std::string out;
  };
  const std::vector<Case> cases = {
      // "Full screen": the scope edges of the file do not count.
      {{"--definition", full, shot}, 0, "112 58\n"},
      {{"--definition=" + around, shot}, 0, "112 58\n"},
      {{"--definition", beside, shot}, 1, "-1 -1\n"},
      {{"--definition", full, lighter}, 1, "-1 -1\n"},
      {{"--definition", similar, lighter}, 0, "112 58\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args[1]);
    const Outcome outcome = RunFind(c.args, "", scratch);
    EXPECT_EQ(outcome.status, c.status) << outcome.err;
    EXPECT_EQ(outcome.out, c.out);
    EXPECT_EQ(outcome.err, "");
  }

  const std::string damaged = scratch.Write("damaged.brellix", {'{', '"', 'f'});
  const Outcome bad = RunFind({"--definition", damaged, shot}, "", scratch);
  EXPECT_EQ(bad.status, 2);
  EXPECT_EQ(bad.out, "");
  EXPECT_EQ(bad.err, "brellix-find: " + damaged +
                         ": not a Brellix definition: line 1, column 4: the text ends inside a "
                         "string (the file is cut short)\n");
  const Outcome mixed = RunFind({"--definition", full, "--similar", "90", shot}, "", scratch);
  EXPECT_EQ(mixed.status, 2);
  EXPECT_NE(mixed.err.find("leave out --scope and --similar"), std::string::npos) << mixed.err;
}

TEST(BrellixFind, ErrorsAreOneLineAndExitTwo) {
  Scratch scratch;
  const std::string picture =
      scratch.Write("picture.bmp", test::BmpOf(24, 16, PicturePixels(24, 16)));
  std::vector<uint8_t> brokenBytes = {'B', 'M'};
  brokenBytes.resize(120, 0);
  const std::string broken = scratch.Write("broken.bmp", brokenBytes);
  std::vector<uint8_t> shortBytes = test::BmpOf(10, 10, std::vector<uint32_t>(100, 0x112233));
  shortBytes.resize(54 + 20);
  const std::string truncated = scratch.Write("short.bmp", shortBytes);
  const std::string missing = (scratch.Dir() / "missing.bmp").string();

  struct Case {
    std::vector<std::string> args;
    std::string err;  // the whole of stderr; empty: any single line
  };
  const std::vector<Case> cases = {
      {{broken}, "brellix-find: " + broken + ": 错误的数据格式！\n"},
      {{truncated}, "brellix-find: " + truncated + ": 读取的数据不完整！\n"},
      {{picture, broken}, "brellix-find: " + broken + ": 错误的数据格式！\n"},
      {{missing, picture}, "brellix-find: " + missing + ": No such file or directory\n"},
      {{}, ""},
      {{"--similar"}, ""},
      {{"--similar", "high", picture}, ""},
      {{"--scope", "1,2,3", picture}, ""},
      {{"--scope", "1,2,3,4,5", picture}, ""},
      {{"--repeat", "0", picture}, ""},
      {{"--bogus", picture}, ""},
      {{picture, picture, picture}, ""},
      {{"--click", "up", picture}, ""},
      {{"--click", picture}, ""},
      {{"--double", picture}, ""},
      {{"--click", "left", picture, picture}, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.args.size() << " args");
    const Outcome outcome = RunFind(c.args, "", scratch);
    EXPECT_EQ(outcome.status, 2);
    EXPECT_EQ(outcome.out, "");
    if (!c.err.empty()) {
      EXPECT_EQ(outcome.err, c.err);
    } else {
      EXPECT_EQ(outcome.err.rfind("brellix-find: ", 0), 0u) << outcome.err;
      EXPECT_EQ(std::count(outcome.err.begin(), outcome.err.end(), '\n'), 1) << outcome.err;
    }
  }

  const Outcome help = RunFind({"--help"}, "", scratch);
  EXPECT_EQ(help.status, 0);
  EXPECT_EQ(help.out.rfind("usage: brellix-find", 0), 0u);
  const Outcome version = RunFind({"--version"}, "", scratch);
  EXPECT_EQ(version.status, 0);
  EXPECT_EQ(version.out, "brellix-find (Brellix 2.2)\n");
  EXPECT_EQ(version.err, "");
}

}  // namespace
}  // namespace brellix
