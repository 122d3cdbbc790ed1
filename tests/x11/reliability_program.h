#pragma once

// The program under test on a private X session of its own (Xvfb, openbox,
// trayer), with a target window whose picture the test takes away and
// brings back, and which reports the clicks it receives.

#include <gtest/gtest.h>

#include <QByteArray>
#include <chrono>
#include <cstdlib>
#include <new>
#include <string>
#include <thread>

#include "tests/x11/app_program.h"
#include "tests/x11/reliability_session.h"

namespace brellix::test {

using namespace std::chrono_literals;

inline const char* const kScreen4K = "3840x2160";

// Places in the client area, beside those of app_program.h.
constexpr Place kEdBMPSimilar{8 + 8 + 109, 2 + 4 + 84, 31, 21};
constexpr Place kRbPart{8 + 8 + 5 + 11, 2 + 4 + 113 + 38, 146, 17};

// Started before the program test's own connection opens, so that the
// connection, the program and the target all go to the private session.
class SessionHolder {
 protected:
  explicit SessionHolder(const char* size,
                         ReliabilitySession::Tray tray = ReliabilitySession::Tray::kShown)
      : session(size, tray) {
    if (session.Started()) {
      setenv("DISPLAY", session.Name().c_str(), 1);
    } else {
      unsetenv("DISPLAY");  // never the shared session by mistake
    }
  }
  ReliabilitySession session;
};

class ReliabilityTest : public SessionHolder, public ProgramTest {
 protected:
  explicit ReliabilityTest(const char* size = kScreen4K) : SessionHolder(size) {}

  void SetUp() override {
    ASSERT_TRUE(session.Started()) << session.Error();
    ProgramTest::SetUp();
  }

  // Sends a command to the target and waits for its answer.
  void TargetCommand(const std::string& command) {
    target.write((command + "\n").c_str());
    const int answered = targetAnswers + 1;
    ASSERT_TRUE(desktop.WaitFor([&] {
      target.waitForReadyRead(20);
      targetErrors += target.readAllStandardError();
      return targetErrors.count("done\n") >= answered;
    })) << "the target did not answer "
        << command;
    targetAnswers = answered;
  }

  void HidePicture() {
    TargetCommand("hide");
    ASSERT_TRUE(
        desktop.WaitFor([&] { return desktop.Grab(picture).At(0, 0) == kTargetBackground; }));
  }
  void ShowPicture() {
    TargetCommand("show");
    ASSERT_TRUE(desktop.WaitFor([&] { return desktop.Grab(picture) == shownPicture; }));
  }

  // Capture Picture over the target's picture; the panel then searches it
  // with the given similarity every `tenths` tenths of a second.
  void DefineRun(int similar, int tenths) {
    Capture(kBtnBMP, picture.x, picture.y, picture.x + kPictureWidth, picture.y + kPictureHeight);
    TypeInto(kEdBMPSimilar, std::to_string(similar));
    TypeInto(kEdIntSecond, "0");
    TypeInto(kEdIntTen, std::to_string(tenths));
    EXPECT_EQ(TextOf(kEdBMPSimilar), std::to_string(similar));
    EXPECT_EQ(TextOf(kEdIntTen), std::to_string(tenths));
  }

  // Closes the test's own connection while the X server is still up: Xlib
  // ends the process on any use of a connection whose server has gone,
  // closing it included. The reopened one finds no display and stays shut.
  void DisconnectDesktop() {
    desktop.~Desktop();
    unsetenv("DISPLAY");
    new (&desktop) Desktop();
  }

  static double SecondsSince(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  }

  QByteArray targetErrors;
  int targetAnswers = 0;
};

}  // namespace brellix::test
