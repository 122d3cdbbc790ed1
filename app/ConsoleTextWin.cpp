#include <windows.h>

#include <cstdio>

#include "app/ConsoleText.h"

namespace brellix {

namespace {

bool HasStream(DWORD which) {
  const HANDLE handle = GetStdHandle(which);
  return handle != nullptr && handle != INVALID_HANDLE_VALUE;
}

}  // namespace

// A window program started from a console window has no standard streams
// unless they were redirected: it borrows the parent's console for the
// streams it lacks, and keeps the redirected ones (a pipe, a file) as they are.
void UseCallersConsole() {
  const bool out = HasStream(STD_OUTPUT_HANDLE);
  const bool err = HasStream(STD_ERROR_HANDLE);
  if (out && err) return;
  if (!AttachConsole(ATTACH_PARENT_PROCESS)) return;
  if (!out) std::freopen("CONOUT$", "w", stdout);
  if (!err) std::freopen("CONOUT$", "w", stderr);
}

}  // namespace brellix
