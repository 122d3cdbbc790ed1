#include "platform/kde/KWinCastScreen.h"

#include <wayland-client-protocol.h>

#include <cstring>

#include "platform/CaptureRows.h"
#include "platform/PixelRows.h"

namespace brellix::platform {

namespace {

// How long a grab waits for a picture: the first after the cast changed its
// format.
constexpr int kPictureWaitMs = 2000;
// How long the start waits for the first picture, which KWin draws anew for
// the cast as soon as it streams. KWin 5.27's virtual outputs never deliver
// one: the start then costs this wait before the screenshots take over.
constexpr int kFirstPictureWaitMs = 2000;

// Pixels kept as they come: bytes blue, green, red and one unused.
bool BlueGreenRedBytes(uint32_t format) {
  return format == WL_SHM_FORMAT_XRGB8888 || format == WL_SHM_FORMAT_ARGB8888;
}

}  // namespace

std::unique_ptr<KWinCastScreen> KWinCastScreen::Create(const KWinOutput& output,
                                                       std::string& error) {
  auto cast = KWinScreenCast::Start(output, error);
  if (!cast) return nullptr;
  const uint32_t node = cast->NodeId();
  return Read(output, std::move(cast), node, error);
}

std::unique_ptr<KWinCastScreen> KWinCastScreen::ReadNode(const KWinOutput& output, uint32_t nodeId,
                                                         std::string& error) {
  return Read(output, nullptr, nodeId, error);
}

std::unique_ptr<KWinCastScreen> KWinCastScreen::Read(const KWinOutput& output,
                                                     std::unique_ptr<KWinScreenCast> cast,
                                                     uint32_t nodeId, std::string& error) {
  auto frames = PipeWireFrames::Connect(nodeId, error);
  if (!frames) return nullptr;
  int32_t width = 0, height = 0;
  std::string problem;
  const bool read = frames->ReadLatest(
      kFirstPictureWaitMs,
      [&](const ShmFrame& frame) {
        width = frame.Width;
        height = frame.Height;
        return true;
      },
      problem);
  if (!read) {
    error = "KWin's screen cast delivers no picture (" + problem + ")";
    return nullptr;
  }
  // The output's own pixels, neither scaled nor turned.
  if (width != output.Width || height != output.Height) {
    error = "KWin's screen cast of the primary output is " + std::to_string(width) + "x" +
            std::to_string(height) + ", not its " + std::to_string(output.Width) + "x" +
            std::to_string(output.Height) + " device pixels";
    return nullptr;
  }
  error.clear();
  return std::unique_ptr<KWinCastScreen>(
      new KWinCastScreen(output, std::move(cast), std::move(frames)));
}

KWinCastScreen::KWinCastScreen(const KWinOutput& output, std::unique_ptr<KWinScreenCast> cast,
                               std::unique_ptr<PipeWireFrames> frames)
    : m_output(output), m_cast(std::move(cast)), m_frames(std::move(frames)) {}

KWinCastScreen::~KWinCastScreen() {
  const KeptGrabGuard::Writing writing(m_guard);
  // The stream first, while KWin still serves its node.
  m_frames.reset();
  m_cast.reset();
}

CaptureResult KWinCastScreen::Fail(CaptureResult result, std::string problem) {
  m_problem = std::move(problem);
  return result;
}

bool KWinCastScreen::CastEnded() {
  if (m_lost) return true;
  if (m_frames->Ended() || (m_cast != nullptr && m_cast->Closed())) {
    m_lost = true;
    m_problem = "KWin has ended the screen cast";
  }
  return m_lost;
}

CaptureResult KWinCastScreen::Capture(int32_t left, int32_t top, int32_t width, int32_t height,
                                      uint8_t* bits, int32_t lineBytes) {
  m_problem.clear();
  if (!RowsHoldRectangle(bits, width, height, lineBytes)) {
    return Fail(CaptureResult::CaptureFailed, "no room for the rectangle");
  }
  const KeptGrabGuard::Writing writing(m_guard);
  m_grabCount.fetch_add(1, std::memory_order_acq_rel);
  const ClippedRect clip =
      ClipAndClearRows(left, top, width, height, m_output.Width, m_output.Height, bits, lineBytes);
  if (clip.Empty()) return CaptureResult::Ok;
  if (CastEnded()) return CaptureResult::DesktopLost;

  std::string problem;
  const PipeWireFrames::RectRead read =
      m_frames->ReadLatestRect(kPictureWaitMs, m_output.Width, m_output.Height, clip, left, top,
                               height, bits, lineBytes, problem);
  if (read == PipeWireFrames::RectRead::Read) return CaptureResult::Ok;
  // A picture of another size (the output changed) is not the screen the
  // caller measured.
  if (read == PipeWireFrames::RectRead::WrongSize) {
    problem = "KWin's screen-cast picture does not have the output's size";
  } else if (read == PipeWireFrames::RectRead::Unreadable) {
    problem = "KWin's screen-cast picture cannot be read";
  }
  if (CastEnded()) return CaptureResult::DesktopLost;
  return Fail(read == PipeWireFrames::RectRead::NoFrame ? CaptureResult::CaptureFailed
                                                        : CaptureResult::ExtractFailed,
              problem);
}

uint64_t KWinCastScreen::DamageStamp() {
  if (CastEnded()) return 0;
  // One past the pictures delivered so far: 0 stays "no stamp".
  return m_frames->FramesDelivered() + 1;
}

bool KWinCastScreen::UnchangedSince(uint64_t stamp, int32_t left, int32_t top, int32_t width,
                                    int32_t height) {
  if (stamp == 0 || width <= 0 || height <= 0 || CastEnded()) return false;
  // Only rectangles on the output: what lies beyond is black anyway, but a
  // caller asking about it has made a mistake worth a new grab.
  if (left < 0 || top < 0 || int64_t{left} + width > m_output.Width ||
      int64_t{top} + height > m_output.Height) {
    return false;
  }
  // No picture since the stamp: a grab now would read the very picture the
  // stamp's grab read, or a newer one it already read.
  return m_frames->FramesDelivered() + 1 == stamp;
}

uint64_t KWinCastScreen::GrabRows(int32_t left, int32_t top, int32_t width, int32_t height) {
  // Only a rectangle wholly on the output: Capture clips and fills the rest.
  if (width <= 0 || height <= 0 || left < 0 || top < 0 || int64_t{left} + width > m_output.Width ||
      int64_t{top} + height > m_output.Height) {
    return 0;
  }
  const KeptGrabGuard::Writing writing(m_guard);
  const uint64_t grab = m_grabCount.fetch_add(1, std::memory_order_acq_rel) + 1;
  m_problem.clear();
  if (CastEnded()) return 0;
  // Counted before the picture is read: the copy is of this picture or a
  // newer one, so a later count that still equals it means no newer one.
  const uint64_t picture = m_frames->FramesDelivered();
  const bool kept = m_keptPicture != 0 && m_keptPicture == picture && left >= m_keptLeft &&
                    top >= m_keptTop && left + width <= m_keptLeft + m_keptWidth &&
                    top + height <= m_keptTop + m_keptHeight;
  if (!kept) {
    m_keptPicture = 0;
    std::string problem;
    const bool read = m_frames->ReadLatest(
        kPictureWaitMs,
        [&](const ShmFrame& frame) {
          // Other layouts and sizes take Capture's conversion, and its
          // messages.
          if (frame.Width != m_output.Width || frame.Height != m_output.Height ||
              !BlueGreenRedBytes(frame.Format)) {
            return false;
          }
          const size_t rowBytes = size_t{4} * static_cast<size_t>(width);
          m_kept.resize(rowBytes * static_cast<size_t>(height));
          const uint8_t* from = frame.Data + int64_t{top} * frame.Stride + 4 * int64_t{left};
          for (int32_t y = 0; y < height; ++y) {
            std::memcpy(m_kept.data() + rowBytes * static_cast<size_t>(y),
                        from + int64_t{y} * frame.Stride, rowBytes);
          }
          return true;
        },
        problem);
    if (!read) return 0;
    m_keptLeft = left;
    m_keptTop = top;
    m_keptWidth = width;
    m_keptHeight = height;
    m_keptPicture = picture == 0 ? 1 : picture;
    ++m_copies;
  }
  m_rowsLeft = left;
  m_rowsTop = top;
  m_rowsWidth = width;
  m_rowsHeight = height;
  m_rowsGrab = grab;
  return grab;
}

bool KWinCastScreen::HoldsGrab(uint64_t grab) const {
  return grab != 0 && grab == m_rowsGrab && grab == m_grabCount.load(std::memory_order_acquire) &&
         m_keptPicture != 0;
}

const uint8_t* KWinCastScreen::GrabbedRow32(uint64_t grab, int32_t row) {
  if (!HoldsGrab(grab) || row < 0 || row >= m_rowsHeight) return nullptr;
  const int64_t keptRow = int64_t{m_rowsTop} - m_keptTop + row;
  return m_kept.data() + (keptRow * m_keptWidth + (int64_t{m_rowsLeft} - m_keptLeft)) * 4;
}

bool KWinCastScreen::ConvertGrabbedRows(uint64_t grab, int32_t first, int32_t last, int32_t left,
                                        int32_t count, uint8_t* bits, int32_t lineBytes) {
  if (!HoldsGrab(grab) || first < 0 || last < first || last >= m_rowsHeight || left < 0 ||
      count <= 0 || count > m_rowsWidth - left ||
      !RowsHoldRectangle(bits, m_rowsWidth, m_rowsHeight, lineBytes)) {
    return false;
  }
  const RowCopy copyRow = CopyRow32();
  for (int32_t y = first; y <= last; ++y) {
    copyRow(GrabbedRow32(grab, y) + 4 * int64_t{left},
            bits + static_cast<int64_t>(m_rowsHeight - 1 - y) * lineBytes + 3 * int64_t{left},
            count);
  }
  return true;
}

}  // namespace brellix::platform
