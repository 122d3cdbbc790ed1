// Holds wine's desktop open for a whole test run. Wine closes its desktop a
// few seconds after the last program that used it has ended, and opening it
// again for the next test costs up to a quarter of a minute. The test stage
// starts this program before the tests and ends it with the wineserver.
#include <windows.h>

int main() {
  // Using the desktop makes this process one of its users.
  ::GetDesktopWindow();
  MSG message;
  ::PeekMessageA(&message, nullptr, 0, 0, PM_NOREMOVE);
  ::Sleep(INFINITE);
  return 0;
}
