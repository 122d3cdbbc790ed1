// The program's own options and the display a later start looks for.
#include <gtest/gtest.h>

#include <vector>

#include "app/CommandLine.h"
#include "app/RemoteChannel.h"

namespace brellix {
namespace {

// Runs tables of inputs through the command-line parser, the command words, the request line of
// the remote channel and the display key, and compares the results with the values listed beside
// them. Command lines are tested one way, from arguments to action, command, file and message.
// Words and request lines are tested both ways, written by one function and read back by its
// partner, and then with input the reader must refuse. The tests share no state.
TEST(CommandLine, ReadsTheProgramsOwnOptionsAFileAndLeavesTheToolkitsAlone) {
  // Rows fill in all five fields, but the command counts only for a Remote action and the file
  // only where the action is not Invalid; elsewhere they are placeholders.
  struct Case {
    std::vector<const char*> arguments;
    ProgramAction action;
    RemoteCommand command;
    const char* file;
    const char* message;
  };
  const Case cases[] = {
      {{}, ProgramAction::Run, RemoteCommand::Show, "", ""},
      {{"--help"}, ProgramAction::Help, RemoteCommand::Show, "", ""},
      {{"-h"}, ProgramAction::Help, RemoteCommand::Show, "", ""},
      {{"--version"}, ProgramAction::Version, RemoteCommand::Show, "", ""},
      {{"--show"}, ProgramAction::Remote, RemoteCommand::Show, "", ""},
      {{"--start"}, ProgramAction::Remote, RemoteCommand::Start, "", ""},
      {{"--stop"}, ProgramAction::Remote, RemoteCommand::Stop, "", ""},
      {{"--quit"}, ProgramAction::Remote, RemoteCommand::Quit, "", ""},
      // A file: opened, started, saved to.
      {{"morning.brellix"}, ProgramAction::Run, RemoteCommand::Show, "morning.brellix", ""},
      {{"--start", "a b.brellix"}, ProgramAction::Remote, RemoteCommand::Start, "a b.brellix", ""},
      {{"x.brellix", "--start"}, ProgramAction::Remote, RemoteCommand::Start, "x.brellix", ""},
      {{"--save", "/tmp/x"}, ProgramAction::Remote, RemoteCommand::Save, "/tmp/x", ""},
      {{"--", "--odd name"}, ProgramAction::Run, RemoteCommand::Show, "--odd name", ""},
      // The toolkit's single-dash options pass through to it, with their values.
      {{"-platform", "offscreen"}, ProgramAction::Run, RemoteCommand::Show, "", ""},
      {{"-style", "fusion", "--stop"}, ProgramAction::Remote, RemoteCommand::Stop, "", ""},
      {{"-display", ":1", "f.brellix"}, ProgramAction::Run, RemoteCommand::Show, "f.brellix", ""},
      {{"--frobnicate"},
       ProgramAction::Invalid,
       RemoteCommand::Show,
       "",
       "unknown option '--frobnicate'"},
      {{"--start", "--stop"},
       ProgramAction::Invalid,
       RemoteCommand::Show,
       "",
       "--start and --stop cannot be given together: one command at a time"},
      {{"--STOP"}, ProgramAction::Invalid, RemoteCommand::Show, "", "unknown option '--STOP'"},
      {{"--save"},
       ProgramAction::Invalid,
       RemoteCommand::Show,
       "",
       "--save needs the FILE to save to"},
      {{"--stop", "x.brellix"},
       ProgramAction::Invalid,
       RemoteCommand::Show,
       "",
       "--stop takes no FILE"},
      {{"a.brellix", "b.brellix"},
       ProgramAction::Invalid,
       RemoteCommand::Show,
       "",
       "one FILE at a time: 'b.brellix' is a second one"},
  };
  for (const Case& c : cases) {
    // The program's name stands in as argv[0], so the row's own arguments start at index 1. No
    // null pointer ends the array; the count alone bounds it.
    std::vector<const char*> argv{"brellix"};
    argv.insert(argv.end(), c.arguments.begin(), c.arguments.end());
    std::string shown;
    for (const char* a : c.arguments) shown += std::string(a) + " ";
    SCOPED_TRACE(shown);
    const TCommandLine line = ParseCommandLine(static_cast<int>(argv.size()), argv.data());
    EXPECT_EQ(line.Action, c.action);
    if (c.action == ProgramAction::Remote) {
      EXPECT_EQ(line.Command, c.command);
    }
    if (c.action != ProgramAction::Invalid) {
      EXPECT_EQ(line.File, c.file);
    }
    // Compared in every row, so an accepted command line must leave the message empty.
    EXPECT_EQ(line.Message, c.message);
  }
}

TEST(CommandLine, CommandWordsTravelBothWaysAndNothingElseIsACommand) {
  for (RemoteCommand command : {RemoteCommand::Show, RemoteCommand::Start, RemoteCommand::Stop,
                                RemoteCommand::Quit, RemoteCommand::Open, RemoteCommand::Save}) {
    RemoteCommand read = RemoteCommand::Show;
    ASSERT_TRUE(RemoteCommandFromWord(RemoteCommandWord(command), read));
    EXPECT_EQ(read, command);
  }
  RemoteCommand unused;
  // The match is exact: upper case, a trailing blank, leading dashes or a line end still attached
  // makes the word unknown.
  for (const char* word : {"", "START", "stop ", "--stop", "quit\n"}) {
    EXPECT_FALSE(RemoteCommandFromWord(word, unused)) << word;
  }
}

TEST(RemoteChannel, ARequestCarriesAnyPathOnOneLine) {
  struct Case {
    RemoteCommand command;
    const char* path;
  };
  // The fourth path holds blanks, a line break, non-ASCII letters and a literal %41. A reader that
  // decoded percent codes after a writer that left the percent sign alone would turn %41 into A.
  const Case cases[] = {
      {RemoteCommand::Show, ""},
      {RemoteCommand::Start, ""},
      {RemoteCommand::Start, "/home/u/morning.brellix"},
      {RemoteCommand::Open, "/tmp/with blank\nand line break/\xC3\xA9t\xC3\xA9 %41.brellix"},
      {RemoteCommand::Save, "/x"},
  };
  for (const Case& c : cases) {
    const QString path = QString::fromUtf8(c.path);
    const QByteArray line = RemoteRequestLine(c.command, path);
    EXPECT_FALSE(line.contains('\n')) << line.constData();
    // The one blank allowed parts the word from the path, so blanks inside the path must travel
    // encoded; "open a b" is refused below.
    EXPECT_LE(line.count(' '), 1) << line.constData();
    // No row uses Quit, so a reader that returns true without setting the command fails the
    // comparison.
    RemoteCommand command = RemoteCommand::Quit;
    QString read;
    ASSERT_TRUE(ReadRemoteRequestLine(line, command, read)) << line.constData();
    EXPECT_EQ(command, c.command);
    EXPECT_EQ(read, path);
  }
  RemoteCommand command;
  QString path;
  // Open and save need a path, while quit, stop and show take none; start, in the table above,
  // goes with or without one.
  for (const char* line :
       {"open", "save", "quit /x", "stop /x", "show /x", "open a b", "open ", "frob /x"}) {
    EXPECT_FALSE(ReadRemoteRequestLine(line, command, path)) << line;
  }
}

TEST(RemoteChannel, NamesOneChannelPerDisplayFitForAFileName) {
  struct Case {
    const char* wayland;
    const char* x11;
    const char* key;
  };
  // A Wayland name wins over an X11 one. For X11 the screen number after the display is dropped,
  // so :0, :0.0 and unix:0.1 share x11-0, while the dots of a remote host name stay. Slashes
  // become underscores, which keeps "../../etc/x" a single file name.
  const Case cases[] = {
      {"", ":0", "x11-0"},
      {"", ":0.0", "x11-0"},
      {"", "unix:0.1", "x11-0"},
      {"", ":12", "x11-12"},
      {"", "remote.host:3.0", "x11-remote.host-3"},
      {"", "", "no-display"},
      {"wayland-1", ":0", "wayland-wayland-1"},
      {"/run/user/1000/wayland-0", "", "wayland-_run_user_1000_wayland-0"},
      {"../../etc/x", "", "wayland-.._.._etc_x"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.wayland) + " " + c.x11);
    EXPECT_EQ(DisplayKey(QString::fromLatin1(c.wayland), QString::fromLatin1(c.x11)).toStdString(),
              c.key);
  }
}

}  // namespace
}  // namespace brellix
