#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/KeptGrabGuard.h"
#include "platform/ScreenCapture.h"
#include "platform/gnome/PipeWireFrames.h"
#include "platform/kde/KWinOutputs.h"
#include "platform/kde/KWinScreenCast.h"

namespace brellix::platform {

// The primary output on KDE Plasma (see KWinOutputs.h), read from the
// newest picture of KWin's screen cast of it (KWinScreenCast), delivered
// through PipeWire. Screen pixels are the output's device pixels: the cast
// must deliver exactly the output's size, or it is not used.
//
// A grab kept for the search (GrabRows) is a copy of the rectangle's rows of
// the newest picture, four bytes a pixel as KWin sends them; a grab of the
// same picture again copies nothing. KWin sends a picture only when
// something on the output was drawn, so a rectangle is unchanged since a
// stamp while no picture has come since it; any doubt (the cast closed, a
// picture on its way) counts as a change.
class KWinCastScreen : public IScreenCapture {
 public:
  // Empty, with a one-line `error`, where KWin refuses or fails the cast,
  // PipeWire cannot be reached, or the first picture does not come or does
  // not have the output's size in device pixels.
  static std::unique_ptr<KWinCastScreen> Create(const KWinOutput& output, std::string& error);
  // The same screen on any PipeWire video node that shows `output`, without
  // a cast of KWin's: for tests and measurements with a stream of their own.
  static std::unique_ptr<KWinCastScreen> ReadNode(const KWinOutput& output, uint32_t nodeId,
                                                  std::string& error);
  ~KWinCastScreen() override;
  KWinCastScreen(const KWinCastScreen&) = delete;
  KWinCastScreen& operator=(const KWinCastScreen&) = delete;

  int32_t ScreenWidth() const override { return m_output.Width; }
  int32_t ScreenHeight() const override { return m_output.Height; }
  CaptureResult Capture(int32_t left, int32_t top, int32_t width, int32_t height, uint8_t* bits,
                        int32_t lineBytes) override;
  std::string LostReason() const override { return m_lost ? m_problem : std::string(); }

  uint64_t DamageStamp() override;
  bool UnchangedSince(uint64_t stamp, int32_t left, int32_t top, int32_t width,
                      int32_t height) override;
  uint64_t GrabRows(int32_t left, int32_t top, int32_t width, int32_t height) override;
  bool ConvertGrabbedRows(uint64_t grab, int32_t first, int32_t last, int32_t left, int32_t count,
                          uint8_t* bits, int32_t lineBytes) override;
  const uint8_t* GrabbedRow32(uint64_t grab, int32_t row) override;
  KeptGrabGuard* KeptGrabs() override { return &m_guard; }

  // Why the last grab failed, in one line; empty after a good one.
  const std::string& Problem() const { return m_problem; }
  // The stream the grabs read, for measuring the bare frame copy.
  PipeWireFrames& Frames() { return *m_frames; }
  // How many grabs copied a picture, for tests and measurements.
  uint64_t PicturesCopied() const { return m_copies; }

 private:
  KWinCastScreen(const KWinOutput& output, std::unique_ptr<KWinScreenCast> cast,
                 std::unique_ptr<PipeWireFrames> frames);
  static std::unique_ptr<KWinCastScreen> Read(const KWinOutput& output,
                                              std::unique_ptr<KWinScreenCast> cast, uint32_t nodeId,
                                              std::string& error);
  CaptureResult Fail(CaptureResult result, std::string problem);
  // True once the cast has ended for good; sets the problem then.
  bool CastEnded();
  // True while the kept copy still holds the grab that GrabRows named.
  bool HoldsGrab(uint64_t grab) const;

  KWinOutput m_output;
  std::unique_ptr<KWinScreenCast> m_cast;  // null for a node of a test's own
  std::unique_ptr<PipeWireFrames> m_frames;
  KeptGrabGuard m_guard;
  std::string m_problem;
  bool m_lost = false;

  // The kept copy: rows of the rectangle at (m_keptLeft, m_keptTop), four
  // bytes a pixel, of the picture that the stream had delivered
  // m_keptPicture pictures when the copy began (0: none kept). The copy may
  // be of a newer picture than that count says, never of an older one.
  std::vector<uint8_t> m_kept;
  int32_t m_keptLeft = 0, m_keptTop = 0, m_keptWidth = 0, m_keptHeight = 0;
  uint64_t m_keptPicture = 0;
  uint64_t m_copies = 0;
  // Every grab counts one; m_rowsGrab names the one GrabRows left in the
  // kept copy, while it is still the latest, and where it lies in the copy.
  // Atomic because a search thread reads rows while this thread is idle.
  std::atomic<uint64_t> m_grabCount{0};
  uint64_t m_rowsGrab = 0;
  int32_t m_rowsLeft = 0, m_rowsTop = 0, m_rowsWidth = 0, m_rowsHeight = 0;
};

}  // namespace brellix::platform
