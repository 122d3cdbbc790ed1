#include "platform/gnome/CastScreen.h"

#include <wayland-client-protocol.h>

#include "platform/CaptureRows.h"

namespace brellix::platform {

namespace {

// How long a grab waits for a frame: the first of the stream, or the first
// after it changed its format.
constexpr int kFrameWaitMs = 2000;

}  // namespace

std::unique_ptr<CastScreen> CastScreen::Create(std::shared_ptr<ICastSession> session,
                                               std::string& error) {
  if (!session) {
    error = "no screen-cast session";
    return nullptr;
  }
  auto frames = session->OpenFrames(error);
  if (!frames) return nullptr;
  return std::unique_ptr<CastScreen>(new CastScreen(std::move(session), std::move(frames)));
}

CastScreen::CastScreen(std::shared_ptr<ICastSession> session,
                       std::unique_ptr<PipeWireFrames> frames)
    : m_session(std::move(session)),
      m_frames(std::move(frames)),
      m_width(m_session->Width()),
      m_height(m_session->Height()) {
  // The stream takes its buffers back on its own thread: whoever reads the
  // kept frame is stopped first. No Writing there: a grab that holds one
  // may be waiting for that thread.
  m_frames->SetKeptGone([this] {
    {
      const std::lock_guard lock(m_keptMutex);
      m_keptValid = false;
    }
    m_guard.StopReaders();
  });
}

CastScreen::~CastScreen() {
  const KeptGrabGuard::Writing writing(m_guard);
  m_frames->SetKeptGone(nullptr);
  EndKeptGrab();
}

void CastScreen::EndKeptGrab() {
  m_grabCount.fetch_add(1, std::memory_order_acq_rel);
  {
    const std::lock_guard lock(m_keptMutex);
    m_keptValid = false;
  }
  m_frames->ReleaseKept();
}

uint64_t CastScreen::GrabRows(int32_t left, int32_t top, int32_t width, int32_t height) {
  // Only a rectangle wholly on the screen: Capture clips and fills the rest.
  if (width <= 0 || height <= 0 || left < 0 || top < 0 || int64_t{left} + width > m_width ||
      int64_t{top} + height > m_height) {
    return 0;
  }
  const KeptGrabGuard::Writing writing(m_guard);
  m_problem.clear();
  EndKeptGrab();
  // A failed grab is told again by the Capture that follows.
  if (!m_session->Alive()) return 0;
  ShmFrame frame;
  std::string problem;
  if (!m_frames->KeepLatest(kFrameWaitMs, frame, problem)) return 0;
  if (frame.Width != m_width || frame.Height != m_height || !IsReadableShmFormat(frame.Format)) {
    m_frames->ReleaseKept();
    return 0;
  }
  {
    const std::lock_guard lock(m_keptMutex);
    m_kept = frame;
    m_keptLeft = left;
    m_keptTop = top;
    m_keptWidth = width;
    m_keptHeight = height;
    m_keptValid = true;
  }
  m_rowsGrab = m_grabCount.load(std::memory_order_relaxed);
  return m_rowsGrab;
}

bool CastScreen::HoldsGrab(uint64_t grab) const {
  return grab != 0 && grab == m_rowsGrab && grab == m_grabCount.load(std::memory_order_acquire) &&
         m_keptValid;
}

bool CastScreen::ConvertGrabbedRows(uint64_t grab, int32_t first, int32_t last, int32_t left,
                                    int32_t count, uint8_t* bits, int32_t lineBytes) {
  const std::lock_guard lock(m_keptMutex);
  if (!HoldsGrab(grab) || first < 0 || last < first || last >= m_keptHeight || left < 0 ||
      count <= 0 || count > m_keptWidth - left ||
      !RowsHoldRectangle(bits, m_keptWidth, m_keptHeight, lineBytes)) {
    return false;
  }
  return ConvertFrameToRows(m_kept, m_keptLeft + left, m_keptTop + first, count, last - first + 1,
                            bits, lineBytes, m_keptHeight, left, first);
}

const uint8_t* CastScreen::GrabbedRow32(uint64_t grab, int32_t row) {
  const std::lock_guard lock(m_keptMutex);
  if (!HoldsGrab(grab) || row < 0 || row >= m_keptHeight) return nullptr;
  // Only frames of blue, green, red, unused bytes are kept as such.
  if (m_kept.Format != WL_SHM_FORMAT_XRGB8888 && m_kept.Format != WL_SHM_FORMAT_ARGB8888) {
    return nullptr;
  }
  return m_kept.Data + static_cast<int64_t>(m_keptTop + row) * m_kept.Stride +
         4 * int64_t{m_keptLeft};
}

uint64_t CastScreen::DamageStamp() {
  if (m_lost || !m_session->Alive()) return 0;
  return m_frames->DamageStamp();
}

bool CastScreen::UnchangedSince(uint64_t stamp, int32_t left, int32_t top, int32_t width,
                                int32_t height) {
  if (m_lost || !m_session->Alive()) return false;
  return m_frames->UnchangedSince(stamp, left, top, width, height);
}

CaptureResult CastScreen::Fail(CaptureResult result, std::string problem) {
  m_problem = std::move(problem);
  return result;
}

CaptureResult CastScreen::Lost(std::string what) {
  m_lost = true;
  return Fail(CaptureResult::DesktopLost, std::move(what));
}

CaptureResult CastScreen::Capture(int32_t left, int32_t top, int32_t width, int32_t height,
                                  uint8_t* bits, int32_t lineBytes) {
  m_problem.clear();
  if (!RowsHoldRectangle(bits, width, height, lineBytes)) {
    return Fail(CaptureResult::CaptureFailed, "no room for the rectangle");
  }
  const KeptGrabGuard::Writing writing(m_guard);
  EndKeptGrab();
  const ClippedRect clip =
      ClipAndClearRows(left, top, width, height, m_width, m_height, bits, lineBytes);
  if (clip.Empty()) return CaptureResult::Ok;
  if (!m_session->Alive()) {
    return Lost(m_session->EndedMessage());
  }
  std::string problem;
  const PipeWireFrames::RectRead read = m_frames->ReadLatestRect(
      kFrameWaitMs, m_width, m_height, clip, left, top, height, bits, lineBytes, problem);
  if (read == PipeWireFrames::RectRead::Read) return CaptureResult::Ok;
  // A frame of another size than the monitor's (the monitor changed) is not
  // the screen the caller measured.
  if (read == PipeWireFrames::RectRead::WrongSize) {
    problem = "the screen-cast frame does not have the monitor's size";
  } else if (read == PipeWireFrames::RectRead::Unreadable) {
    problem = "the screen-cast frame cannot be read";
  }
  // A stream that has ended or failed never delivers again; nor does one of
  // a session that closed while the grab waited.
  if (m_frames->Ended()) return Lost(problem);
  if (!m_session->Alive()) {
    return Lost(m_session->EndedMessage());
  }
  return Fail(read == PipeWireFrames::RectRead::NoFrame ? CaptureResult::CaptureFailed
                                                        : CaptureResult::ExtractFailed,
              problem);
}

}  // namespace brellix::platform
