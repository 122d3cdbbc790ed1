#pragma once

#include <string>

namespace brellix {

// What a start of the program was asked to do.
enum class ProgramAction {
  Run,      // show the main window (or bring the running one's to the front),
            // with File opened in it when one is given
  Help,     // print the usage
  Version,  // print the product name and version
  Remote,   // hand one command to the program already running
  Invalid,  // an argument the program does not know, or a wrong mix
};

// The commands the running program takes from a later start.
enum class RemoteCommand {
  Show,   // show and raise the main window
  Start,  // as the start hot key; with a file: open it, then start
  Stop,   // as the stop hot key
  Quit,   // as EXIT
  Open,   // open a definition file
  Save,   // save the current definition to a file
};

struct TCommandLine {
  ProgramAction Action = ProgramAction::Run;
  RemoteCommand Command = RemoteCommand::Show;
  // The definition file named on the line, as given; empty for none.
  std::string File;
  // The argument that made the line invalid, and what is wrong with it.
  std::string Offending;
  std::string Message;
};

// Reads the program's own options and a FILE. Single-dash arguments are the
// toolkit's (-platform, -display, ...) and are left to it, with the value
// of those that take one; "--" ends the options. Any other double-dash
// argument, two of ours, two files, or a file with a command that takes
// none makes the line invalid.
TCommandLine ParseCommandLine(int argc, const char* const* argv);

// The usage text printed by --help, ending in a newline.
const char* UsageText();

// The word a command travels as between two starts, and back; false for a
// word that names no command.
const char* RemoteCommandWord(RemoteCommand command);
bool RemoteCommandFromWord(const std::string& word, RemoteCommand& command);

}  // namespace brellix
