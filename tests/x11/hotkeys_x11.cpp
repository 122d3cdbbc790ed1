// The hot-key services on a real X server (scripts/xsession.sh): keys typed
// with xdotool, "another program" played by connections of the test's own.
// The same rules are checked on the fake service, so that tests of the
// windows that use the fake see what the desktop would do.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QProcess>
#include <QString>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "platform/HotKeysNative.h"
#include "platform/fake/FakeHotKeys.h"
#include "platform/x11/X11HotKeys.h"

// After Qt: Xlib's macros clash with Qt's names.
#include <X11/Xlib.h>
#include <X11/keysym.h>

namespace brellix::platform {
namespace {

constexpr uint32_t kCtrl = 2;
constexpr uint32_t kShift = 4;
constexpr uint32_t kF1 = 112;
constexpr uint32_t kF2 = 113;
constexpr uint32_t kF12 = 123;

QCoreApplication& App() {
  static int argc = 1;
  static char name[] = "hotkeys_x11";
  static char* argv[] = {name, nullptr};
  // Never destroyed: at exit Qt's own globals may already be gone.
  static auto* app = new QCoreApplication(argc, argv);
  return *app;
}

// Runs the event loop until `done` holds; false when it never did.
bool WaitUntil(const std::function<bool()>& done) {
  QDeadlineTimer deadline(10000);
  while (!done()) {
    if (deadline.hasExpired()) return false;
    QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
  }
  return true;
}

void Type(const QString& keys) {
  ASSERT_EQ(QProcess::execute(QStringLiteral("xdotool"), {QStringLiteral("key"), keys}), 0)
      << "xdotool key " << keys.toStdString();
}

QString KeyName(uint32_t modifiers, uint32_t key) {
  QString name;
  if (modifiers & kCtrl) name += QStringLiteral("ctrl+");
  if (modifiers & kShift) name += QStringLiteral("shift+");
  return name + QStringLiteral("F%1").arg(key - kF1 + 1);
}

using Presses = std::vector<std::pair<uint32_t, uint32_t>>;

// A connection of the test's own to the X server: it stands for another
// program that grabs keys, and it reads the lock keys' state.
class OtherProgram {
 public:
  OtherProgram() : m_display(XOpenDisplay(nullptr)) {}
  ~OtherProgram() {
    if (m_display == nullptr) return;
    for (const auto& [keycode, modifiers] : m_grabs)
      XUngrabKey(m_display, keycode, modifiers, DefaultRootWindow(m_display));
    XCloseDisplay(m_display);
  }
  bool Open() const { return m_display != nullptr; }

  static unsigned Keycode(Display* display, uint32_t key) {
    return XKeysymToKeycode(display, XK_F1 + (key - kF1));
  }
  unsigned Keycode(uint32_t key) const { return Keycode(m_display, key); }

  // Grabs the key with exactly these X modifiers; false on BadAccess.
  bool Grab(unsigned keycode, unsigned modifiers) {
    const bool ok = Checked([&] {
      XGrabKey(m_display, keycode, modifiers, DefaultRootWindow(m_display), False, GrabModeAsync,
               GrabModeAsync);
    });
    if (ok) m_grabs.emplace_back(keycode, modifiers);
    return ok;
  }
  void Release() {
    for (const auto& [keycode, modifiers] : m_grabs)
      XUngrabKey(m_display, keycode, modifiers, DefaultRootWindow(m_display));
    m_grabs.clear();
    XSync(m_display, False);
  }
  // True when nobody holds the key with these modifiers: a grab of it works.
  bool IsFree(unsigned keycode, unsigned modifiers) {
    if (!Grab(keycode, modifiers)) return false;
    Release();
    return true;
  }
  // The locked modifiers the server reports now.
  unsigned State() const {
    Window root, child;
    int rootX, rootY, x, y;
    unsigned mask = 0;
    XQueryPointer(m_display, DefaultRootWindow(m_display), &root, &child, &rootX, &rootY, &x, &y,
                  &mask);
    return mask;
  }

 private:
  bool Checked(const std::function<void()>& request) {
    XSync(m_display, False);
    s_error = Success;
    XErrorHandler previous = XSetErrorHandler([](Display*, XErrorEvent* event) {
      s_error = event->error_code;
      return 0;
    });
    request();
    XSync(m_display, False);
    XSetErrorHandler(previous);
    return s_error == Success;
  }

  static inline unsigned char s_error = Success;
  Display* m_display;
  std::vector<std::pair<unsigned, unsigned>> m_grabs;
};

// Caps Lock and Num Lock switched on for a scope and off again after it.
class LocksOn {
 public:
  LocksOn(bool numLock, bool capsLock) : m_numLock(numLock), m_capsLock(capsLock) {
    if (m_numLock) Type(QStringLiteral("Num_Lock"));
    if (m_capsLock) Type(QStringLiteral("Caps_Lock"));
  }
  ~LocksOn() {
    if (m_numLock) Type(QStringLiteral("Num_Lock"));
    if (m_capsLock) Type(QStringLiteral("Caps_Lock"));
  }

 private:
  bool m_numLock;
  bool m_capsLock;
};

// The four lock variants of a combination.
const unsigned kLockVariants[] = {0, LockMask, Mod2Mask, LockMask | Mod2Mask};

// ---------------------------------------------------------------------------
// The rules both services keep: one desk per service.

// What a test needs of a desktop: the service, a key press, and another
// program taking a combination.
class Desk {
 public:
  virtual ~Desk() = default;
  virtual bool Ready() const { return true; }
  virtual THotKeyService& Service() = 0;
  // Presses the combination and answers what reached the service.
  virtual Presses Press(uint32_t modifiers, uint32_t key) = 0;
  virtual void HoldElsewhere(uint32_t modifiers, uint32_t key) = 0;
  virtual void ReleaseElsewhere() = 0;
};

class FakeDesk : public Desk {
 public:
  THotKeyService& Service() override { return m_service; }
  Presses Press(uint32_t modifiers, uint32_t key) override {
    Presses presses;
    auto connection = QObject::connect(&m_service, &THotKeyService::HotKeyPressed,
                                       [&](uint32_t m, uint32_t k) { presses.emplace_back(m, k); });
    m_service.Press(modifiers, key);
    QObject::disconnect(connection);
    return presses;
  }
  void HoldElsewhere(uint32_t modifiers, uint32_t key) override {
    m_service.HoldByOtherProgram(modifiers, key);
    m_held.emplace_back(modifiers, key);
  }
  void ReleaseElsewhere() override {
    for (const auto& [modifiers, key] : m_held) m_service.ReleaseByOtherProgram(modifiers, key);
    m_held.clear();
  }

 private:
  FakeHotKeys m_service;
  std::vector<std::pair<uint32_t, uint32_t>> m_held;
};

// The real service. Ctrl+F12 is kept registered as a marker: typed after the
// key under test, its arrival proves that everything typed before it has
// been delivered or dropped.
class X11Desk : public Desk {
 public:
  X11Desk() {
    std::string error;
    m_service = X11HotKeys::Open(nullptr, error);
    EXPECT_TRUE(m_service) << error;
    EXPECT_TRUE(m_other.Open());
    if (m_service) {
      m_markerId = m_service->AddAtom("hotkeys_x11 marker");
      EXPECT_TRUE(m_service->Register(m_markerId, kCtrl, kF12));
      QObject::connect(m_service.get(), &THotKeyService::HotKeyPressed,
                       [this](uint32_t m, uint32_t k) { m_presses.emplace_back(m, k); });
    }
  }
  bool Ready() const override { return m_service != nullptr && m_other.Open(); }
  THotKeyService& Service() override { return *m_service; }
  X11HotKeys& Native() { return *m_service; }
  OtherProgram& Other() { return m_other; }

  Presses Type(const QString& keys) {
    m_presses.clear();
    brellix::platform::Type(keys);
    brellix::platform::Type(QStringLiteral("ctrl+F12"));
    const std::pair<uint32_t, uint32_t> marker{kCtrl, kF12};
    EXPECT_TRUE(WaitUntil([&] { return !m_presses.empty() && m_presses.back() == marker; }))
        << "the marker key never arrived";
    Presses presses = m_presses;
    if (!presses.empty() && presses.back() == marker) presses.pop_back();
    return presses;
  }
  Presses Press(uint32_t modifiers, uint32_t key) override { return Type(KeyName(modifiers, key)); }
  void HoldElsewhere(uint32_t modifiers, uint32_t key) override {
    EXPECT_EQ(modifiers, kCtrl);
    for (unsigned lock : kLockVariants)
      EXPECT_TRUE(m_other.Grab(m_other.Keycode(key), ControlMask | lock));
  }
  void ReleaseElsewhere() override { m_other.Release(); }

 private:
  std::unique_ptr<X11HotKeys> m_service;
  OtherProgram m_other;
  int32_t m_markerId = 0;
  Presses m_presses;
};

template <typename T>
class HotKeyRules : public ::testing::Test {
 protected:
  void SetUp() override {
    App();
    ASSERT_TRUE(desk.Ready());
  }
  T desk;
};

using Desks = ::testing::Types<FakeDesk, X11Desk>;
class DeskNames {
 public:
  template <typename T>
  static std::string GetName(int) {
    return std::is_same_v<T, FakeDesk> ? "Fake" : "X11";
  }
};
TYPED_TEST_SUITE(HotKeyRules, Desks, DeskNames);

TYPED_TEST(HotKeyRules, AtomsAreStablePerName) {
  THotKeyService& service = this->desk.Service();
  const int32_t start = service.AddAtom("KOHUHotKeyStart");
  const int32_t stop = service.AddAtom("KOHUHotKeyStop");
  EXPECT_NE(start, 0);
  EXPECT_NE(stop, 0);
  EXPECT_NE(start, stop);
  EXPECT_EQ(service.AddAtom("KOHUHotKeyStart"), start);
  EXPECT_EQ(service.AddAtom("KOHUHotKeyStop"), stop);
}

TYPED_TEST(HotKeyRules, RegisteredCombinationIsDeliveredUntilUnregistered) {
  THotKeyService& service = this->desk.Service();
  const int32_t start = service.AddAtom("KOHUHotKeyStart");
  EXPECT_EQ(this->desk.Press(kCtrl, kF2), Presses{}) << "nothing before registering";
  ASSERT_TRUE(service.Register(start, kCtrl, kF2));
  EXPECT_EQ(this->desk.Press(kCtrl, kF2), (Presses{{kCtrl, kF2}}));
  EXPECT_EQ(this->desk.Press(kCtrl | kShift, kF2), Presses{}) << "Ctrl+Shift is another key";
  EXPECT_EQ(this->desk.Press(kCtrl, kF2 + 1), Presses{});
  service.Unregister(start);
  EXPECT_EQ(this->desk.Press(kCtrl, kF2), Presses{});
  service.Unregister(start);  // a second time: nothing to remove
  service.Unregister(0);      // an id never registered
  EXPECT_TRUE(service.Register(start, kCtrl, kF2)) << "free again after unregistering";
  service.Unregister(start);
}

TYPED_TEST(HotKeyRules, CombinationBelongsToOneId) {
  THotKeyService& service = this->desk.Service();
  const int32_t start = service.AddAtom("KOHUHotKeyStart");
  const int32_t stop = service.AddAtom("KOHUHotKeyStop");
  // The same F-key for start and stop: start, registered first, gets it.
  ASSERT_TRUE(service.Register(start, kCtrl, kF2));
  EXPECT_FALSE(service.Register(stop, kCtrl, kF2));
  EXPECT_FALSE(service.Register(start, kCtrl, kF2));
  EXPECT_EQ(this->desk.Press(kCtrl, kF2), (Presses{{kCtrl, kF2}})) << "delivered once";
  service.Unregister(stop);
  EXPECT_EQ(this->desk.Press(kCtrl, kF2), (Presses{{kCtrl, kF2}})) << "still start's";
  service.Unregister(start);
  EXPECT_TRUE(service.Register(stop, kCtrl, kF2));
  service.Unregister(stop);
}

TYPED_TEST(HotKeyRules, CombinationHeldByAnotherProgramIsRefused) {
  THotKeyService& service = this->desk.Service();
  const int32_t start = service.AddAtom("KOHUHotKeyStart");
  const int32_t stop = service.AddAtom("KOHUHotKeyStop");
  this->desk.HoldElsewhere(kCtrl, kF2);
  EXPECT_FALSE(service.Register(start, kCtrl, kF2));
  EXPECT_TRUE(service.Register(stop, kCtrl, kF2 + 1)) << "other keys are unaffected";
  this->desk.ReleaseElsewhere();
  EXPECT_EQ(this->desk.Press(kCtrl, kF2), Presses{}) << "the refused key stays unregistered";
  EXPECT_TRUE(service.Register(start, kCtrl, kF2));
  service.Unregister(start);
  service.Unregister(stop);
}

// ---------------------------------------------------------------------------
// What only the X11 service has to get right.

class X11HotKeysTest : public ::testing::Test {
 protected:
  void SetUp() override {
    App();
    ASSERT_TRUE(desk.Ready());
    // Every case starts with the lock keys off.
    ASSERT_EQ(desk.Other().State() & (LockMask | Mod2Mask), 0u);
    start = desk.Service().AddAtom("KOHUHotKeyStart");
  }

  // True when nobody holds any lock variant of Ctrl+key.
  bool AllVariantsFree(uint32_t key) {
    OtherProgram& probe = desk.Other();
    for (unsigned lock : kLockVariants) {
      if (!probe.IsFree(probe.Keycode(key), ControlMask | lock)) return false;
    }
    return true;
  }

  X11Desk desk;
  int32_t start = 0;
};

TEST_F(X11HotKeysTest, EachFunctionKeyArrivesWithItsCode) {
  for (uint32_t key : {kF1, kF2, 118u, 122u}) {
    SCOPED_TRACE(KeyName(kCtrl, key).toStdString());
    ASSERT_TRUE(desk.Service().Register(start, kCtrl, key));
    EXPECT_EQ(desk.Press(kCtrl, key), (Presses{{kCtrl, key}}));
    desk.Service().Unregister(start);
  }
}

TEST_F(X11HotKeysTest, LockKeysDoNotMatter) {
  ASSERT_TRUE(desk.Service().Register(start, kCtrl, kF2));
  struct Case {
    const char* name;
    bool numLock;
    bool capsLock;
    unsigned state;
  };
  for (const Case& c :
       {Case{"NumLock", true, false, Mod2Mask}, Case{"CapsLock", false, true, LockMask},
        Case{"both", true, true, Mod2Mask | LockMask}}) {
    SCOPED_TRACE(c.name);
    LocksOn locks(c.numLock, c.capsLock);
    ASSERT_EQ(desk.Other().State() & (LockMask | Mod2Mask), c.state) << "the locks are on";
    EXPECT_EQ(desk.Type(QStringLiteral("ctrl+F2")), (Presses{{kCtrl, kF2}}));
    EXPECT_EQ(desk.Type(QStringLiteral("ctrl+shift+F2")), Presses{});
  }
  EXPECT_EQ(desk.Other().State() & (LockMask | Mod2Mask), 0u) << "the locks are off again";
}

TEST_F(X11HotKeysTest, OnlyCtrlAloneMakesTheHotKey) {
  ASSERT_TRUE(desk.Service().Register(start, kCtrl, kF2));
  for (const char* keys :
       {"F2", "shift+F2", "alt+F2", "ctrl+shift+F2", "ctrl+alt+F2", "super+ctrl+F2", "ctrl+F3"}) {
    SCOPED_TRACE(keys);
    EXPECT_EQ(desk.Type(QLatin1String(keys)), Presses{});
  }
  EXPECT_EQ(desk.Type(QStringLiteral("ctrl+F2")), (Presses{{kCtrl, kF2}}));
}

TEST_F(X11HotKeysTest, VariantHeldElsewhereUndoesTheOthers) {
  // Another program holds only one lock variant: the variants taken before
  // the refusal are given back, so nothing of ours remains.
  const unsigned keycode = desk.Other().Keycode(kF2);
  for (unsigned held : kLockVariants) {
    SCOPED_TRACE(testing::Message() << "held with lock bits " << held);
    ASSERT_TRUE(desk.Other().Grab(keycode, ControlMask | held));
    EXPECT_FALSE(desk.Service().Register(start, kCtrl, kF2));
    desk.Other().Release();
    EXPECT_TRUE(AllVariantsFree(kF2));
    EXPECT_EQ(desk.Type(QStringLiteral("ctrl+F2")), Presses{});
  }
}

TEST_F(X11HotKeysTest, SecondServiceStandsForAnotherProgram) {
  std::string error;
  auto other = X11HotKeys::Open(nullptr, error);
  ASSERT_TRUE(other) << error;
  Presses otherPresses;
  QObject::connect(other.get(), &THotKeyService::HotKeyPressed,
                   [&](uint32_t m, uint32_t k) { otherPresses.emplace_back(m, k); });
  ASSERT_TRUE(other->Register(other->AddAtom("KOHUHotKeyStart"), kCtrl, kF2));
  EXPECT_FALSE(desk.Service().Register(start, kCtrl, kF2));
  EXPECT_EQ(desk.Type(QStringLiteral("ctrl+F2")), Presses{});
  EXPECT_TRUE(WaitUntil([&] { return !otherPresses.empty(); }));
  EXPECT_EQ(otherPresses, (Presses{{kCtrl, kF2}}));

  // Closing the other program gives the key back.
  other.reset();
  EXPECT_TRUE(desk.Service().Register(start, kCtrl, kF2));
  EXPECT_EQ(desk.Type(QStringLiteral("ctrl+F2")), (Presses{{kCtrl, kF2}}));
}

TEST_F(X11HotKeysTest, UnregisterAndDestructionGiveEveryVariantBack) {
  ASSERT_TRUE(desk.Service().Register(start, kCtrl, kF2));
  EXPECT_FALSE(AllVariantsFree(kF2));
  desk.Service().Unregister(start);
  EXPECT_TRUE(AllVariantsFree(kF2));

  std::string error;
  auto second = X11HotKeys::Open(nullptr, error);
  ASSERT_TRUE(second) << error;
  ASSERT_TRUE(second->Register(second->AddAtom("KOHUHotKeyStop"), kCtrl, kF2 + 1));
  EXPECT_FALSE(AllVariantsFree(kF2 + 1));
  second.reset();
  EXPECT_TRUE(AllVariantsFree(kF2 + 1));
}

TEST_F(X11HotKeysTest, CombinationsWithoutAnX11MeaningAreRefused) {
  struct Case {
    uint32_t modifiers;
    uint32_t key;
  };
  for (const Case& c : {Case{kCtrl, 65}, Case{kCtrl, 111}, Case{kCtrl, 136}, Case{16, kF2},
                        Case{0x4000 | kCtrl, kF2}}) {
    SCOPED_TRACE(testing::Message() << c.modifiers << " " << c.key);
    EXPECT_FALSE(desk.Service().Register(start, c.modifiers, c.key));
  }
  EXPECT_TRUE(AllVariantsFree(kF2));
}

TEST_F(X11HotKeysTest, AtomsAreSharedWithOtherPrograms) {
  std::string error;
  auto other = X11HotKeys::Open(nullptr, error);
  ASSERT_TRUE(other) << error;
  EXPECT_EQ(other->AddAtom("KOHUHotKeyStart"), start);
}

TEST(X11HotKeysFactory, OpensTheDisplayOrSaysWhyNot) {
  App();
  std::string error;
  auto service = CreateNativeHotKeys(nullptr, error);
  EXPECT_TRUE(service) << error;

  error.clear();
  EXPECT_FALSE(X11HotKeys::Open(nullptr, error, ":4711"));
  EXPECT_NE(error.find(":4711"), std::string::npos) << error;

  ASSERT_NE(std::getenv("DISPLAY"), nullptr);
  const std::string display = std::getenv("DISPLAY");
  unsetenv("DISPLAY");
  error.clear();
  EXPECT_FALSE(CreateNativeHotKeys(nullptr, error));
  EXPECT_NE(error.find("DISPLAY"), std::string::npos) << error;
  setenv("DISPLAY", display.c_str(), 1);
}

}  // namespace
}  // namespace brellix::platform
