#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>

struct HDC__;
struct HBITMAP__;

#include "platform/DamageLog.h"
#include "platform/KeptGrabGuard.h"
#include "platform/ScreenCapture.h"
#include "platform/win32/Win32Duplication.h"

namespace brellix::platform {

// The primary screen through GDI: the screen's device context is copied into
// a 32-bit DIB section (top row first), whose pixels this process reads in
// place. Capture turns them into the caller's 24-bit bottom-up rows; GrabRows
// keeps them as they are, for a search to read in place until the next grab.
// The size is read once, when the service is made. The memory device
// context and the DIB section are kept from one grab to the next (a new
// section only for a new size); the screen's own device context is taken and
// released around each grab.
//
// Damage questions are answered from DXGI desktop duplication's dirty and
// moved rectangles (Win32Duplication), opened with the first stamp. Where it
// cannot be had (under wine, say) every question answers "changed"; where
// it is lost (a mode change, a desktop switch) it is opened once more.
class Win32Screen : public IScreenCapture {
 public:
  Win32Screen();
  ~Win32Screen() override;
  Win32Screen(const Win32Screen&) = delete;
  Win32Screen& operator=(const Win32Screen&) = delete;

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

  // Why the screen answers no damage questions, once it has tried; empty
  // while it answers them.
  const std::string& DamageRefusal() const { return m_damageRefusal; }

 private:
  // Makes sure a memory context and a DIB section of this size are at hand.
  bool Prepare(HDC__* screen, int32_t width, int32_t height);
  void Release();
  // Copies the rectangle into the DIB section (of the rectangle's size);
  // what lies beyond the screen is black.
  bool GrabIntoSection(int32_t left, int32_t top, int32_t width, int32_t height);
  bool HoldsGrab(uint64_t grab) const;
  // Brings the damage log up to date; false when it tells nothing.
  bool UpdateDamage();

  KeptGrabGuard m_guard;
  int32_t m_width;
  int32_t m_height;
  HDC__* m_memory = nullptr;
  HBITMAP__* m_bitmap = nullptr;
  uint8_t* m_pixels = nullptr;  // the section's pixels, 4 bytes each
  int32_t m_bitmapWidth = 0;
  int32_t m_bitmapHeight = 0;
  // Every grab into the section counts one; m_rowsGrab names the one
  // GrabRows kept, while it is still the latest.
  std::atomic<uint64_t> m_grabCount{0};
  uint64_t m_rowsGrab = 0;

  std::unique_ptr<Win32Duplication> m_duplication;
  DamageLog m_damage;
  std::string m_damageRefusal;
  // Duplication is asked for once, and once more after it was lost; a
  // refusal is final.
  bool m_duplicationRefused = false;
  bool m_duplicationReopened = false;
};

}  // namespace brellix::platform
