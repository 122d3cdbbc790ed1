#pragma once

#include <X11/Xlib.h>
#include <X11/extensions/XShm.h>

#include <X11/extensions/Xfixes.h>

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <vector>

#include "platform/KeptGrabGuard.h"
#include "platform/ScreenCapture.h"
#include "platform/x11/X11Display.h"

namespace brellix::platform {

// The primary screen of an X display. Grabs through a shared-memory image
// (MIT-SHM) that is kept between grabs, and through a plain XGetImage when the
// display offers no shared memory or the shared grab fails (a remote display,
// say). The rectangle is clipped to the root window; what lies beyond it is
// filled with black and never read.
//
// With the DAMAGE extension it also tells when a rectangle has kept its
// pixels: a damage object on the root window collects every change the server
// draws (windows mapped, moved, painted); each stamp or question first takes
// what has collected since the last one and logs it. A display without the
// extension, an indexed visual (whose colours change without any drawing) or
// any failure of those requests gives no damage information.
class X11Screen : public IScreenCapture {
 public:
  enum class Transfer { SharedMemory, GetImage };
  enum class DamageTracking { On, Off };

  explicit X11Screen(std::shared_ptr<X11Display> display,
                     Transfer transfer = Transfer::SharedMemory,
                     DamageTracking damage = DamageTracking::On);
  ~X11Screen() override;
  X11Screen(const X11Screen&) = delete;
  X11Screen& operator=(const X11Screen&) = delete;

  int32_t ScreenWidth() const override { return m_width; }
  int32_t ScreenHeight() const override { return m_height; }
  CaptureResult Capture(int32_t left, int32_t top, int32_t width, int32_t height, uint8_t* bits,
                        int32_t lineBytes) override;

  uint64_t GrabRows(int32_t left, int32_t top, int32_t width, int32_t height) override;
  bool ConvertGrabbedRows(uint64_t grab, int32_t first, int32_t last, int32_t left, int32_t count,
                          uint8_t* bits, int32_t lineBytes) override;
  const uint8_t* GrabbedRow32(uint64_t grab, int32_t row) override;
  KeptGrabGuard* KeptGrabs() override { return &m_guard; }
  uint64_t DamageStamp() override;
  bool UnchangedSince(uint64_t stamp, int32_t left, int32_t top, int32_t width,
                      int32_t height) override;

  // True while grabs go through shared memory.
  bool UsesSharedMemory() const { return m_shmUsable; }
  // True while the screen answers damage questions.
  bool TracksDamage() const { return m_damageUsable; }

 private:
  // The changes taken from the server at one look, in root coordinates.
  struct DamageEntry {
    uint64_t generation;
    std::vector<::XRectangle> rects;
  };

  // Takes the damage collected since the last look into the log. False when
  // there is no damage information (then or from now on).
  bool TakeDamage();
  // True while the shared image still holds the grab that GrabRows named.
  bool HoldsGrab(uint64_t grab) const;
  void StopTrackingDamage();
  ::XImage* GrabShared(int x, int y, int width, int height);
  ::XImage* GrabPlain(int x, int y, int width, int height);
  bool PrepareSharedImage(int width, int height);
  void ReleaseSharedImage();
  void ReleaseSegment();

  std::shared_ptr<X11Display> m_display;
  KeptGrabGuard m_guard;
  int32_t m_width;
  int32_t m_height;
  bool m_shmUsable = false;
  ::XShmSegmentInfo m_segment{};
  bool m_segmentAttached = false;
  size_t m_segmentBytes = 0;
  ::XImage* m_sharedImage = nullptr;
  // Every grab into the shared image counts one; m_rowsGrab names the one
  // that GrabRows left unconverted there, while it is still the latest.
  // Atomic because a search thread converts rows while this thread is idle.
  std::atomic<uint64_t> m_grabCount{0};
  uint64_t m_rowsGrab = 0;

  bool m_damageUsable = false;
  int m_damageEventBase = 0;
  ::XID m_damage = 0;
  ::XserverRegion m_damageRegion = 0;
  // Every look that found changes counts one generation; a stamp is the
  // generation of its look. The log keeps the latest looks only; a stamp
  // older than its first entry can no longer be answered.
  uint64_t m_generation = 1;
  uint64_t m_oldestAnswerable = 1;
  // UnchangedSince has looked, and no stamp or grab was taken since:
  // DamageStamp may name that look instead of taking another.
  bool m_lookJustTaken = false;
  std::deque<DamageEntry> m_damageLog;
};

}  // namespace brellix::platform
