#include "platform/RenewingDesktop.h"

#include <utility>

namespace brellix::platform {

namespace {

// What stands for lost services while new ones are opened. The lost ones are
// closed first: GNOME gives a new screen-cast stream no frame of a screen
// that stands still while the old session's stream is still open.
class LostScreen : public IScreenCapture {
 public:
  LostScreen(int32_t width, int32_t height) : m_width(width), m_height(height) {}
  int32_t ScreenWidth() const override { return m_width; }
  int32_t ScreenHeight() const override { return m_height; }
  CaptureResult Capture(int32_t, int32_t, int32_t, int32_t, uint8_t*, int32_t) override {
    return CaptureResult::DesktopLost;
  }

 private:
  int32_t m_width;
  int32_t m_height;
};

class LostPointer : public IPointer {
 public:
  explicit LostPointer(TPoint at) : m_at(at) {}
  TPoint GetCursorPos() override { return m_at; }
  bool SetCursorPos(int32_t, int32_t) override { return false; }
  bool MouseEvent(MouseEventFlag) override { return false; }

 private:
  TPoint m_at;
};

}  // namespace

class RenewingDesktop::ScreenFace : public IScreenCapture {
  static constexpr uint64_t kGeneration = uint64_t{1} << 48;

 public:
  explicit ScreenFace(RenewingDesktop& owner) : m_owner(owner) {}

  int32_t ScreenWidth() const override { return m_owner.m_screen->ScreenWidth(); }
  int32_t ScreenHeight() const override { return m_owner.m_screen->ScreenHeight(); }
  CaptureResult Capture(int32_t left, int32_t top, int32_t width, int32_t height, uint8_t* bits,
                        int32_t lineBytes) override {
    if (!m_owner.EnsureOpen()) return CaptureResult::DesktopLost;
    const CaptureResult result =
        m_owner.m_screen->Capture(left, top, width, height, bits, lineBytes);
    if (result == CaptureResult::DesktopLost) {
      m_owner.m_lost = true;
      m_owner.m_lostReason = m_owner.m_screen->LostReason();
    }
    return result;
  }
  std::string LostReason() const override { return m_owner.m_lost ? m_owner.m_lostReason : ""; }
  // Damage stamps belong to the services that made them: a stamp carries
  // their generation in its top bits, and one of services since replaced
  // vouches for nothing.
  uint64_t DamageStamp() override {
    const uint64_t stamp = m_owner.m_lost ? 0 : m_owner.m_screen->DamageStamp();
    if (stamp == 0 || stamp >= kGeneration) return 0;
    return stamp | static_cast<uint64_t>(m_owner.m_renewals) * kGeneration;
  }
  bool UnchangedSince(uint64_t stamp, int32_t left, int32_t top, int32_t width,
                      int32_t height) override {
    if (m_owner.m_lost || stamp / kGeneration != static_cast<uint64_t>(m_owner.m_renewals)) {
      return false;
    }
    return m_owner.m_screen->UnchangedSince(stamp % kGeneration, left, top, width, height);
  }
  uint64_t GrabRows(int32_t left, int32_t top, int32_t width, int32_t height) override {
    if (!m_owner.EnsureOpen()) return 0;  // Capture then answers the loss
    return m_owner.m_screen->GrabRows(left, top, width, height);
  }
  bool ConvertGrabbedRows(uint64_t grab, int32_t first, int32_t last, int32_t left, int32_t count,
                          uint8_t* bits, int32_t lineBytes) override {
    return m_owner.m_screen->ConvertGrabbedRows(grab, first, last, left, count, bits, lineBytes);
  }
  const uint8_t* GrabbedRow32(uint64_t grab, int32_t row) override {
    return m_owner.m_screen->GrabbedRow32(grab, row);
  }
  // The services' own guard; replaced services wait for their readers as
  // they close.
  KeptGrabGuard* KeptGrabs() override { return m_owner.m_screen->KeptGrabs(); }

 private:
  RenewingDesktop& m_owner;
};

class RenewingDesktop::PointerFace : public IPointer {
 public:
  explicit PointerFace(RenewingDesktop& owner) : m_owner(owner) {}

  TPoint GetCursorPos() override { return m_owner.m_pointer->GetCursorPos(); }
  bool SetCursorPos(int32_t x, int32_t y) override {
    return !m_owner.m_lost && m_owner.m_pointer->SetCursorPos(x, y);
  }
  bool MouseEvent(MouseEventFlag flag) override {
    return !m_owner.m_lost && m_owner.m_pointer->MouseEvent(flag);
  }

 private:
  RenewingDesktop& m_owner;
};

RenewingDesktop::RenewingDesktop(std::unique_ptr<IScreenCapture> screen,
                                 std::unique_ptr<IPointer> pointer, Opener open)
    : m_screen(std::move(screen)),
      m_pointer(std::move(pointer)),
      m_open(std::move(open)),
      m_screenFace(std::make_unique<ScreenFace>(*this)),
      m_pointerFace(std::make_unique<PointerFace>(*this)) {}

RenewingDesktop::~RenewingDesktop() = default;

IScreenCapture& RenewingDesktop::Screen() {
  return *m_screenFace;
}

IPointer& RenewingDesktop::Pointer() {
  return *m_pointerFace;
}

bool RenewingDesktop::EnsureOpen() {
  if (!m_lost) return true;
  if (!m_open) return false;
  // The lost services close before new ones open; the old pointer goes
  // first: on GNOME it shares the old session.
  const TPoint at = m_pointer->GetCursorPos();
  m_pointer = std::make_unique<LostPointer>(at);
  m_screen = std::make_unique<LostScreen>(m_screen->ScreenWidth(), m_screen->ScreenHeight());
  std::unique_ptr<IScreenCapture> screen;
  std::unique_ptr<IPointer> pointer;
  std::string error;
  if (!m_open(screen, pointer, error) || !screen || !pointer) return false;
  m_pointer = std::move(pointer);
  m_screen = std::move(screen);
  m_lost = false;
  m_lostReason.clear();
  ++m_renewals;
  return true;
}

}  // namespace brellix::platform
