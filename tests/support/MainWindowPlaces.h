#pragma once

// Where the main window's controls lie, for the tests that drive the program
// from outside as a user does.

namespace brellix::test {

// The main window's captions, idle and during a run.
inline const char* const kIdle = "Brellix 2.2";
inline const char* const kRunning = "Brellix 2.2  running..";

// The client area below the menu.
constexpr int kClientWidth = 413;
constexpr int kClientHeight = 390;

// Places in the client area below the menu, as the window's layout has them:
// the panel at (8, 2), its group boxes inside it.
struct Place {
  int x, y, width, height;
};
constexpr Place kBtnBMP{8 + 8 + 4, 2 + 4 + 16, 63, 56};
constexpr Place kImageBMP{8 + 8 + 71 + 2, 2 + 4 + 14 + 2, 110, 60};
constexpr Place kButton1{8 + 8 + 5 + 5, 2 + 4 + 113 + 57, 50, 54};
constexpr int kPanel2X = 8 + 8 + 5 + 57;
constexpr int kPanel2Y = 2 + 4 + 113 + 55;
constexpr Place kEdColorL{kPanel2X + 21, kPanel2Y + 5, 36, 21};
constexpr Place kEdColorR{kPanel2X + 77, kPanel2Y + 5, 37, 21};
constexpr Place kEdColorT{kPanel2X + 21, kPanel2Y + 33, 36, 21};
constexpr Place kEdColorB{kPanel2X + 77, kPanel2Y + 33, 37, 21};
constexpr Place kRbStopClick{8 + 205 + 11, 2 + 86 + 49, 105, 17};
constexpr Place kEdStopTimes{8 + 205 + 103, 2 + 86 + 47, 30, 21};
constexpr Place kEdIntSecond{8 + 8 + 99, 2 + 247 + 58, 29, 21};
constexpr Place kEdIntTen{8 + 8 + 146, 2 + 247 + 58, 29, 21};
constexpr Place kBtnStart{10, 354, 117, 29};
constexpr Place kBtnStop{146, 354, 117, 29};
constexpr Place kBtnExit{283, 354, 117, 29};

}  // namespace brellix::test
