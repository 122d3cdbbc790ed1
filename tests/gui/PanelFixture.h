#pragma once

// The main window with its definition panel on a fake 640 x 480 screen,
// shared by the panel's tests.
#include <gtest/gtest.h>

#include <QApplication>
#include <QEvent>
#include <QObject>
#include <memory>

#include "engine/uBaseCtrl.h"
#include "platform/fake/FakeHotKeys.h"
#include "platform/fake/FakePointer.h"
#include "platform/fake/FakeScreen.h"
#include "ui/uFRMDefine.h"
#include "ui/uMain2.h"

namespace brellix {

// A screen whose every pixel differs from its neighbours.
inline uint32_t PatternAt(int32_t x, int32_t y) {
  return (uint32_t(x * 3 & 0xff) << 16) | (uint32_t(y * 5 & 0xff) << 8) |
         uint32_t((x + 7 * y) & 0xff);
}

// Where the fake screen shows the main window while it is visible, as a real
// desktop would: a plain patch in the bottom-right corner.
inline constexpr int32_t kWindowLeft = 560;
inline constexpr int32_t kWindowTop = 400;
inline constexpr int32_t kWindowSide = 80;
inline constexpr uint32_t kWindowColour = 0x204060;

class TWindowOnScreen : public QObject {
 public:
  explicit TWindowOnScreen(platform::FakeScreen& screen) : m_screen(screen) {}
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::Show) {
      m_screen.FillRect(kWindowLeft, kWindowTop, kWindowSide, kWindowSide, kWindowColour);
    } else if (event->type() == QEvent::Hide) {
      for (int32_t y = kWindowTop; y < kWindowTop + kWindowSide; ++y)
        for (int32_t x = kWindowLeft; x < kWindowLeft + kWindowSide; ++x)
          m_screen.SetPixel(x, y, PatternAt(x, y));
    }
    return QObject::eventFilter(watched, event);
  }

 private:
  platform::FakeScreen& m_screen;
};

class PanelTest : public testing::Test {
 protected:
  PanelTest() : screen(640, 480), windowOnScreen(screen) {
    for (int32_t y = 0; y < 480; ++y)
      for (int32_t x = 0; x < 640; ++x) screen.SetPixel(x, y, PatternAt(x, y));
    form = std::make_unique<TMainForm>(screen, pointer, hotKeys);
    form->installEventFilter(&windowOnScreen);
    form->show();
    QApplication::processEvents();
    frm = form->frmDefine;
    ctrl = form->MouseCtrl;
  }
  ~PanelTest() override {
    form->close();
    form.reset();
  }

  template <class W = QWidget>
  W* Find(const char* name) {
    W* widget = form->findChild<W*>(QString::fromLatin1(name));
    EXPECT_NE(widget, nullptr) << name;
    return widget;
  }

  platform::FakeScreen screen;
  TWindowOnScreen windowOnScreen;
  platform::FakePointer pointer;
  platform::FakeHotKeys hotKeys;
  std::unique_ptr<TMainForm> form;
  TfrmDefine* frm = nullptr;
  TBaseCtrl* ctrl = nullptr;
};

}  // namespace brellix
