#pragma once

namespace brellix {

// Lets the program's text (--help, --version, errors, the answers of remote
// commands) reach the console it was started from. A Windows window program
// gets no console of its own, so without this its text would be lost unless
// redirected; elsewhere the standard streams already are the caller's.
void UseCallersConsole();

}  // namespace brellix
