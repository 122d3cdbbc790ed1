#include "app/CommandLine.h"

#include <array>
#include <string_view>

namespace brellix {

namespace {

struct RemoteOption {
  std::string_view Option;
  std::string_view Word;
  RemoteCommand Command;
};

constexpr std::array<RemoteOption, 4> kRemoteOptions{{
    {"--show", "show", RemoteCommand::Show},
    {"--start", "start", RemoteCommand::Start},
    {"--stop", "stop", RemoteCommand::Stop},
    {"--quit", "quit", RemoteCommand::Quit},
}};

// One of the program's own options read into `line`; false when `argument`
// is not one.
bool ReadOption(std::string_view argument, TCommandLine& line) {
  if (argument == "--help" || argument == "-h") {
    line.Action = ProgramAction::Help;
    return true;
  }
  if (argument == "--version") {
    line.Action = ProgramAction::Version;
    return true;
  }
  for (const RemoteOption& option : kRemoteOptions) {
    if (argument == option.Option) {
      line.Action = ProgramAction::Remote;
      line.Command = option.Command;
      return true;
    }
  }
  return false;
}

}  // namespace

TCommandLine ParseCommandLine(int argc, const char* const* argv) {
  TCommandLine line;
  bool seen = false;
  for (int i = 1; i < argc; ++i) {
    const std::string_view argument = argv[i] ? argv[i] : "";
    TCommandLine option;
    if (ReadOption(argument, option)) {
      if (seen) return TCommandLine{ProgramAction::Invalid, RemoteCommand::Show, argv[i]};
      line = option;
      seen = true;
    } else if (argument.substr(0, 2) == "--") {
      return TCommandLine{ProgramAction::Invalid, RemoteCommand::Show, std::string(argument)};
    }
  }
  return line;
}

const char* UsageText() {
  return "Usage: brellix [OPTION]\n"
         "Clicks the mouse automatically on a picture.\n"
         "\n"
         "Without an option, shows the main window; when Brellix already runs for\n"
         "this user on this display, brings its window to the front instead.\n"
         "\n"
         "Commands for the Brellix already running (exit 1 when none runs):\n"
         "  --show      show and raise its window\n"
         "  --start     start a run, as the start hot key does\n"
         "  --stop      stop the run, as the stop hot key does\n"
         "  --quit      end the program, as EXIT does\n"
         "\n"
         "  --help      print this help and exit\n"
         "  --version   print the version and exit\n";
}

const char* RemoteCommandWord(RemoteCommand command) {
  for (const RemoteOption& option : kRemoteOptions) {
    if (option.Command == command) return option.Word.data();
  }
  return "";
}

bool RemoteCommandFromWord(const std::string& word, RemoteCommand& command) {
  for (const RemoteOption& option : kRemoteOptions) {
    if (word == option.Word) {
      command = option.Command;
      return true;
    }
  }
  return false;
}

}  // namespace brellix
