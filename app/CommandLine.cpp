/*
 * Turns the program's arguments into one TCommandLine, and remote commands into the words they
 * travel as and back. ParseCommandLine walks the arguments once, lets ReadOption recognise the
 * program's own options and steps over the toolkit's. Whether the option and the FILE fit together
 * is judged after the last argument, so their order does not matter. The first error ends the
 * parse with a result built by Invalid; nothing is printed here. The option lookup and both word
 * lookups read the same table, which keeps them in agreement.
 */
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

// A command without a row here gets an empty word from RemoteCommandWord. Open's Option is empty
// because no option asks for it, and ReadOption skips that row.
constexpr std::array<RemoteOption, 6> kRemoteOptions{{
    {"--show", "show", RemoteCommand::Show},
    {"--start", "start", RemoteCommand::Start},
    {"--stop", "stop", RemoteCommand::Stop},
    {"--quit", "quit", RemoteCommand::Quit},
    {"", "open", RemoteCommand::Open},
    {"--save", "save", RemoteCommand::Save},
}};

// The toolkit's options that take the next argument as their value.
constexpr std::array<std::string_view, 17> kToolkitOptionsWithValue{{
    "-platform",
    "-platformpluginpath",
    "-platformtheme",
    "-plugin",
    "-qmljsdebugger",
    "-qwindowgeometry",
    "-qwindowtitle",
    "-qwindowicon",
    "-display",
    "-geometry",
    "-title",
    "-name",
    "-style",
    "-stylesheet",
    "-session",
    "-font",
    "-fn",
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
    if (!option.Option.empty() && argument == option.Option) {
      line.Action = ProgramAction::Remote;
      line.Command = option.Command;
      return true;
    }
  }
  return false;
}

// Starts from a fresh TCommandLine, so a File or command read before the error does not reach the
// caller.
TCommandLine Invalid(std::string_view offending, std::string message) {
  TCommandLine line;
  line.Action = ProgramAction::Invalid;
  line.Offending = std::string(offending);
  line.Message = std::move(message);
  return line;
}

}  // namespace

TCommandLine ParseCommandLine(int argc, const char* const* argv) {
  TCommandLine line;
  std::string_view option;  // the one of ours seen so far
  // Kept apart from File being empty: an empty argument counts as a FILE too, and a second one
  // after it is refused.
  bool haveFile = false;
  bool optionsEnded = false;
  for (int i = 1; i < argc; ++i) {
    const std::string_view argument = argv[i] ? argv[i] : "";
    // Once "--" has been seen nothing is dashed, so "-- -a.brellix" names the FILE "-a.brellix".
    const bool dashed = !optionsEnded && !argument.empty() && argument[0] == '-';
    if (dashed && argument == "--") {
      optionsEnded = true;
      continue;
    }
    if (!dashed) {
      if (haveFile) {
        return Invalid(argument,
                       "one FILE at a time: '" + std::string(argument) + "' is a second one");
      }
      line.File = std::string(argument);
      haveFile = true;
      continue;
    }
    // A scratch value, so that a second option is refused before it can overwrite the first.
    // Repeating one, as in "--show --show", is refused as well.
    TCommandLine read;
    if (ReadOption(argument, read)) {
      if (!option.empty()) {
        return Invalid(argument, std::string(option) + " and " + std::string(argument) +
                                     " cannot be given together: one command at a time");
      }
      option = argument;
      line.Action = read.Action;
      line.Command = read.Command;
    } else if (argument.substr(0, 2) == "--") {
      return Invalid(argument, "unknown option '" + std::string(argument) + "'");
    } else {
      // The toolkit's: its value, if it takes one, is not a FILE.
      for (std::string_view withValue : kToolkitOptionsWithValue) {
        // In "-display :0 a.brellix" this steps onto ":0" and the loop's own increment moves on to
        // the FILE; otherwise ":0" would be taken as the FILE and a.brellix refused as a second
        // one.
        if (argument == withValue && i + 1 < argc) {
          ++i;
          break;
        }
      }
    }
  }
  if (haveFile) {
    // Start may have a FILE and Save must have one; "--stop a.brellix" ends here. A FILE without
    // an option keeps the default Run and passes.
    if (line.Action == ProgramAction::Remote && line.Command != RemoteCommand::Start &&
        line.Command != RemoteCommand::Save) {
      return Invalid(option, std::string(option) + " takes no FILE");
    }
    if (line.Action == ProgramAction::Help || line.Action == ProgramAction::Version) {
      return Invalid(option, std::string(option) + " takes no FILE");
    }
  } else if (line.Action == ProgramAction::Remote && line.Command == RemoteCommand::Save) {
    return Invalid(option, "--save needs the FILE to save to");
  }
  return line;
}

const char* UsageText() {
  return "Usage: brellix [OPTION] [FILE]\n"
         "Clicks the mouse automatically on a picture.\n"
         "\n"
         "Without an option, shows the main window; when Brellix already runs for\n"
         "this user on this display, brings its window to the front instead.\n"
         "With FILE, a click definition saved by Brellix (.brellix), opens it: in the\n"
         "running Brellix if there is one, else in a new one. Relative paths are taken\n"
         "from the current folder.\n"
         "\n"
         "Commands for the Brellix already running (exit 1 when none runs):\n"
         "  --show          show and raise its window\n"
         "  --start         start a run, as the start hot key does\n"
         "  --start FILE    open FILE and start a run (in a new Brellix when none runs)\n"
         "  --stop          stop the run, as the stop hot key does\n"
         "  --quit          end the program, as EXIT does, without asking about\n"
         "                  unsaved changes\n"
         "  --save FILE     save its current definition to FILE\n"
         "\n"
         "  --help          print this help and exit\n"
         "  --version       print the version and exit\n"
         "\n"
         "Exit status: 0 done; 1 no Brellix is running (or it did not take the\n"
         "command); 2 a FILE that cannot be read or saved, or a wrong command line.\n";
}

const char* RemoteCommandWord(RemoteCommand command) {
  for (const RemoteOption& option : kRemoteOptions) {
    // Word views a whole string literal, so data() is null-terminated and stays valid while the
    // program runs.
    if (option.Command == command) return option.Word.data();
  }
  return "";
}

// An unknown word leaves `command` as it was.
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
