#pragma once

#include <X11/Xlib.h>
#include <X11/extensions/XShm.h>

#include <cstddef>
#include <memory>

#include "platform/ScreenCapture.h"
#include "platform/x11/X11Display.h"

namespace brellix::platform {

// The primary screen of an X display. Grabs through a shared-memory image
// (MIT-SHM) that is kept between grabs, and through a plain XGetImage when the
// display offers no shared memory or the shared grab fails (a remote display,
// say). The rectangle is clipped to the root window; what lies beyond it is
// filled with black and never read.
class X11Screen : public IScreenCapture {
 public:
  enum class Transfer { SharedMemory, GetImage };

  explicit X11Screen(std::shared_ptr<X11Display> display,
                     Transfer transfer = Transfer::SharedMemory);
  ~X11Screen() override;
  X11Screen(const X11Screen&) = delete;
  X11Screen& operator=(const X11Screen&) = delete;

  int32_t ScreenWidth() const override { return m_width; }
  int32_t ScreenHeight() const override { return m_height; }
  CaptureResult Capture(int32_t left, int32_t top, int32_t width, int32_t height, uint8_t* bits,
                        int32_t lineBytes) override;

  // True while grabs go through shared memory.
  bool UsesSharedMemory() const { return m_shmUsable; }

 private:
  ::XImage* GrabShared(int x, int y, int width, int height);
  ::XImage* GrabPlain(int x, int y, int width, int height);
  bool PrepareSharedImage(int width, int height);
  void ReleaseSharedImage();
  void ReleaseSegment();

  std::shared_ptr<X11Display> m_display;
  int32_t m_width;
  int32_t m_height;
  bool m_shmUsable = false;
  ::XShmSegmentInfo m_segment{};
  bool m_segmentAttached = false;
  size_t m_segmentBytes = 0;
  ::XImage* m_sharedImage = nullptr;
};

}  // namespace brellix::platform
