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
#include "tests/x11/FindRun.h"
#include "tests/x11/x11_test_server.h"

namespace brellix {
namespace {

// The window's corner is at (300, 200) and the picture is 24 by 16, so the point expected
// throughout is the picture's centre: 300 + 12 and 200 + 8 give 312 208. The window and the
// picture file have to hold the same pixels, because the searches without --similar want an exact
// match.
TEST(BrellixFind, FindsAPictureShownOnTheLiveScreen) {
  test::PrivateXServer server("640x480x24");
  ASSERT_TRUE(server.Started()) << server.Error();
  // Declared after the server and before the window, because locals are destroyed in reverse
  // order: the window goes first, then its connection, then the server both depend on.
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
  // Scopes are left, top, right, bottom with the right and bottom edges exclusive. 300,200,324,216
  // is exactly the picture's area and still matches, while 0,0,300,480 stops just before its first
  // column and gives exit status 1 with "-1 -1". The printed point stays in screen coordinates:
  // with a scope starting at 290,190 it is still 312 208, not 22 18.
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

  // Timing goes to stderr, so stdout still carries the point once however often the search is
  // repeated, and a script reading it is not disturbed. The figures vary from run to run, so only
  // the form of the line is matched.
  const Outcome timed = RunFind({"--repeat", "3", picture}, server.Name(), scratch);
  EXPECT_EQ(timed.status, 0);
  EXPECT_EQ(timed.out, "312 208\n");
  EXPECT_TRUE(
      std::regex_search(timed.err, std::regex("(^|\n)search_us median=[0-9]+ min=[0-9]+\n")))
      << timed.err;

  // Without a screenshot file the live screen is needed. A missing display is an error, status 2
  // with an empty stdout, and so differs from a picture that was not found, status 1 with "-1 -1".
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
  // The X server reports to a client only the events it selected, so without these two masks the
  // clicks would never reach this connection.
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
  // Neighbouring rows expect different buttons, so a surplus event left queued by one row would
  // show up as a wrong button in the next.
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
    // Each click is a press followed by a release, so even indexes are presses and odd ones
    // releases. The --double row has two clicks and therefore reads four events: press, release,
    // press, release.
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
  // The round trip brings in events the server has already sent, so the count that follows does
  // not miss a late one. False keeps the queue; True would discard the very events the check looks
  // for.
  XSync(connection.get(), False);
  EXPECT_EQ(XPending(connection.get()), 0);
}

TEST(BrellixFind, AScreenshotFilePlaysTheScreen) {
  Scratch scratch;
  const std::string picture =
      scratch.Write("picture.bmp", test::BmpOf(24, 16, PicturePixels(24, 16)));
  // The picture's corner is at (50, 60), so its centre is 50 + 12, 60 + 8, which is 62 68.
  const std::string shot = scratch.Write("shot.bmp", Screenshot(200, 150, 50, 60));
  // The picture sits flush in the bottom right corner, 176 + 24 = 200 and 134 + 16 = 150, so a
  // search that stops one position early would miss it.
  const std::string corner = scratch.Write("corner.bmp", Screenshot(200, 150, 176, 134));
  // This shot differs slightly from the picture: it must fail at the default similarity and at
  // 100, yet match at 99.
  const std::string near = scratch.Write("near.bmp", Screenshot(200, 150, 50, 60, 0x020202));
  struct Case {
    std::vector<std::string> args;
    int status;
    std::string out;
  };
  // The scope starting at column 60 cuts off the picture's columns 50 to 59, and a picture only
  // partly inside the scope is no match.
  const std::vector<Case> cases = {
      {{picture, shot}, 0, "62 68\n"},
      {{"--scope", "40,50,100,100", picture, shot}, 0, "62 68\n"},
      {{"--scope", "60,0,200,150", picture, shot}, 1, "-1 -1\n"},
      {{picture, corner}, 0, "188 142\n"},
      // Past the file's right and bottom edges the screen is black.
      {{"--scope", "150,100,260,200", picture, corner}, 0, "188 142\n"},
      {{picture, near}, 1, "-1 -1\n"},
      {{"--similar", "99", picture, near}, 0, "62 68\n"},
      {{"--similar", "100", picture, near}, 1, "-1 -1\n"},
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
  // The definition holds the picture as the Base64 text of a whole BMP file, headers included.
  TMemoryStream bmp(test::BmpOf(24, 16, PicturePixels(24, 16)));
  TDefinitionFile values;
  values.PictureText = StreamToBase64(bmp);
  // 1 makes the four scope edges count; 0 means the full screen, and the edges are still written
  // to the file.
  values.PartScreen = partScreen ? 1 : 0;
  values.ScopeLeft = left;
  values.ScopeTop = top;
  values.ScopeRight = right;
  values.ScopeBottom = bottom;
  values.PictureSimilar = similar;
  // The engine's own writer makes the text, so these files follow its format rather than a copy
  // kept in the test.
  const std::string text = WriteDefinitionText(values);
  return {text.begin(), text.end()};
}

TEST(BrellixFind, ADefinitionFileGivesThePictureTheScopeAndTheSimilarity) {
  Scratch scratch;
  const std::string shot = scratch.Write("shot.bmp", Screenshot(320, 200, 100, 50));
  const std::string lighter = scratch.Write("lighter.bmp", Screenshot(320, 200, 100, 50, 0x040404));
  // A scope of 10 by 10 could not hold the 24 by 16 picture, so a hit with this file proves that
  // its edges were ignored.
  const std::string full = scratch.Write("full.brellix", DefinitionOf(false, 0, 0, 10, 10, 100));
  const std::string around =
      scratch.Write("around.brellix", DefinitionOf(true, 90, 40, 130, 70, 100));
  // The scope ends at column 100, exactly where the picture begins, so nothing may be found. In
  // the file above, 90,40,130,70 encloses the picture's area of 100,50 to 124,66.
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

  // Three characters with the string still open: the error points at column 4, just past the last
  // one.
  const std::string damaged = scratch.Write("damaged.brellix", {'{', '"', 'f'});
  const Outcome bad = RunFind({"--definition", damaged, shot}, "", scratch);
  EXPECT_EQ(bad.status, 2);
  EXPECT_EQ(bad.out, "");
  EXPECT_EQ(bad.err, "brellix-find: " + damaged +
                         ": not a Brellix definition: line 1, column 4: the text ends inside a "
                         "string (the file is cut short)\n");
  // The file already gives the scope and the similarity, so an option for either beside it is
  // refused instead of one silently winning.
  const Outcome mixed = RunFind({"--definition", full, "--similar", "90", shot}, "", scratch);
  EXPECT_EQ(mixed.status, 2);
  EXPECT_NE(mixed.err.find("leave out --scope and --similar"), std::string::npos) << mixed.err;
}

TEST(BrellixFind, ErrorsAreOneLineAndExitTwo) {
  Scratch scratch;
  const std::string picture =
      scratch.Write("picture.bmp", test::BmpOf(24, 16, PicturePixels(24, 16)));
  // The BMP signature followed by zeros: the file is recognised as a BMP, but its headers make no
  // sense, which gives another message than a file of an unknown kind.
  std::vector<uint8_t> brokenBytes = {'B', 'M'};
  brokenBytes.resize(120, 0);
  const std::string broken = scratch.Write("broken.bmp", brokenBytes);
  std::vector<uint8_t> shortBytes = test::BmpOf(10, 10, std::vector<uint32_t>(100, 0x112233));
  // The 54 header bytes stay whole. A row of 10 pixels takes 30 bytes, padded to 32, so the 20
  // bytes left do not fill even one of the ten rows.
  shortBytes.resize(54 + 20);
  const std::string truncated = scratch.Write("short.bmp", shortBytes);
  const std::string missing = (scratch.Dir() / "missing.bmp").string();
  // The name says BMP but the content does not, so the error has to come from the bytes and not
  // from the extension.
  const std::string text = scratch.Write("notes.bmp", {'h', 'e', 'l', 'l', 'o', '\n'});
  const std::string empty = scratch.Write("empty.png", {});

  struct Case {
    std::vector<std::string> args;
    std::string err;  // the whole of stderr; empty: any single line
  };
  // File errors name the file at fault, whether it is the picture or the screenshot. The rows with
  // one damaged file also run without a display, so the file's error has to come before any
  // complaint about the display.
  const std::vector<Case> cases = {
      {{broken}, "brellix-find: " + broken + ": the picture's data is damaged or cut short\n"},
      {{truncated},
       "brellix-find: " + truncated + ": the file ends inside the picture's pixel rows\n"},
      {{picture, broken},
       "brellix-find: " + broken + ": the picture's data is damaged or cut short\n"},
      {{text}, "brellix-find: " + text + ": not a picture file (BMP or PNG) that can be read\n"},
      {{empty, picture}, "brellix-find: " + empty + ": the file is empty\n"},
      {{missing, picture}, "brellix-find: " + missing + ": No such file or directory\n"},
      {{}, ""},
      {{"--similar"}, ""},
      {{"--similar", "high", picture}, ""},
      {{"--similar", "101", picture},
       "brellix-find: --similar wants a percentage from 0 to 100, not '101' (see brellix-find "
       "--help)\n"},
      {{"--similar=-1", picture}, ""},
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
    // Only the number of arguments is traced, because one row has none and front() on an empty
    // vector is undefined.
    SCOPED_TRACE(::testing::Message() << c.args.size() << " args");
    const Outcome outcome = RunFind(c.args, "", scratch);
    EXPECT_EQ(outcome.status, 2);
    EXPECT_EQ(outcome.out, "");
    if (!c.err.empty()) {
      EXPECT_EQ(outcome.err, c.err);
    } else {
      // With a start position of 0, rfind can match only at the beginning, so this tests the
      // prefix. The newline count then rules out a usage text of several lines after it.
      EXPECT_EQ(outcome.err.rfind("brellix-find: ", 0), 0u) << outcome.err;
      EXPECT_EQ(std::count(outcome.err.begin(), outcome.err.end(), '\n'), 1) << outcome.err;
    }
  }

  // Help that was asked for is a success and goes to stdout. Only its beginning is compared, so
  // the list of options can change freely.
  const Outcome help = RunFind({"--help"}, "", scratch);
  EXPECT_EQ(help.status, 0);
  EXPECT_EQ(help.out.rfind("usage: brellix-find", 0), 0u);
  // This line is compared whole, so it has to change together with the program's version.
  const Outcome version = RunFind({"--version"}, "", scratch);
  EXPECT_EQ(version.status, 0);
  EXPECT_EQ(version.out, "brellix-find (Brellix 2.2)\n");
  EXPECT_EQ(version.err, "");
}

}  // namespace
}  // namespace brellix
