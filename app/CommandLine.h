#pragma once

#include <string>

namespace brellix {

// What a start of the program was asked to do.
enum class ProgramAction {
  Run,      // show the main window (or bring the running one's to the front)
  Help,     // print the usage
  Version,  // print the product name and version
  Remote,   // hand one command to the program already running
  Invalid,  // an argument the program does not know
};

// The commands the running program takes from a later start.
enum class RemoteCommand {
  Show,   // show and raise the main window
  Start,  // as the start hot key
  Stop,   // as the stop hot key
  Quit,   // as EXIT
};

struct TCommandLine {
  ProgramAction Action = ProgramAction::Run;
  RemoteCommand Command = RemoteCommand::Show;
  // The argument that made the line invalid.
  std::string Offending;
};

// Reads the program's own options. Single-dash arguments are the toolkit's
// (-platform, -display, ...) and are left to it; any other double-dash
// argument, or more than one of ours, makes the line invalid.
TCommandLine ParseCommandLine(int argc, const char* const* argv);

// The usage text printed by --help, ending in a newline.
const char* UsageText();

// The word a command travels as between two starts, and back; false for a
// word that names no command.
const char* RemoteCommandWord(RemoteCommand command);
bool RemoteCommandFromWord(const std::string& word, RemoteCommand& command);

}  // namespace brellix
