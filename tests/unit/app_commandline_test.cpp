// The program's own options and the display a later start looks for.
#include <gtest/gtest.h>

#include <vector>

#include "app/CommandLine.h"
#include "app/RemoteChannel.h"

namespace brellix {
namespace {

TEST(CommandLine, ReadsTheProgramsOwnOptionsAndLeavesTheToolkitsAlone) {
  struct Case {
    std::vector<const char*> arguments;
    ProgramAction action;
    RemoteCommand command;
    const char* offending;
  };
  const Case cases[] = {
      {{}, ProgramAction::Run, RemoteCommand::Show, ""},
      {{"--help"}, ProgramAction::Help, RemoteCommand::Show, ""},
      {{"-h"}, ProgramAction::Help, RemoteCommand::Show, ""},
      {{"--version"}, ProgramAction::Version, RemoteCommand::Show, ""},
      {{"--show"}, ProgramAction::Remote, RemoteCommand::Show, ""},
      {{"--start"}, ProgramAction::Remote, RemoteCommand::Start, ""},
      {{"--stop"}, ProgramAction::Remote, RemoteCommand::Stop, ""},
      {{"--quit"}, ProgramAction::Remote, RemoteCommand::Quit, ""},
      // The toolkit's single-dash options pass through to it.
      {{"-platform", "offscreen"}, ProgramAction::Run, RemoteCommand::Show, ""},
      {{"-style", "fusion", "--stop"}, ProgramAction::Remote, RemoteCommand::Stop, ""},
      {{"--frobnicate"}, ProgramAction::Invalid, RemoteCommand::Show, "--frobnicate"},
      {{"--start", "--stop"}, ProgramAction::Invalid, RemoteCommand::Show, "--stop"},
      {{"--STOP"}, ProgramAction::Invalid, RemoteCommand::Show, "--STOP"},
  };
  for (const Case& c : cases) {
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
    EXPECT_EQ(line.Offending, c.offending);
  }
}

TEST(CommandLine, CommandWordsTravelBothWaysAndNothingElseIsACommand) {
  for (RemoteCommand command :
       {RemoteCommand::Show, RemoteCommand::Start, RemoteCommand::Stop, RemoteCommand::Quit}) {
    RemoteCommand read = RemoteCommand::Show;
    ASSERT_TRUE(RemoteCommandFromWord(RemoteCommandWord(command), read));
    EXPECT_EQ(read, command);
  }
  RemoteCommand unused;
  for (const char* word : {"", "START", "stop ", "--stop", "quit\n"}) {
    EXPECT_FALSE(RemoteCommandFromWord(word, unused)) << word;
  }
}

TEST(RemoteChannel, NamesOneChannelPerDisplayFitForAFileName) {
  struct Case {
    const char* wayland;
    const char* x11;
    const char* key;
  };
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
