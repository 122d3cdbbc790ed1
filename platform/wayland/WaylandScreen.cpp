/*
 * Grabs rectangles of one output through the screencopy protocol and hands out their pixels.
 * Capture and GrabRows both take the kept-grab guard and then call GrabFrame, which negotiates a
 * buffer, waits for the copy and reports where the rectangle lies in the frame. Capture converts
 * the rows at once; GrabRows remembers the frame, and its number lets ConvertGrabbedRows and
 * GrabbedRow32 read it until another copy starts. That works because every GrabFrame raises the
 * grab count before it touches the shared memory. Output name and size are fixed at construction,
 * so a replaced or resized output makes grabs fail.
 */
#include "platform/wayland/WaylandScreen.h"

#include <wayland-client.h>

#include <algorithm>
#include <cstring>

#include "platform/CaptureRows.h"
#include "platform/wayland/WaylandPixels.h"
#include "wlr-screencopy-unstable-v1-client-protocol.h"

namespace brellix::platform {

namespace {

// How long a grab waits for the compositor: the offer comes at once, the
// copy with the output's next frame.
constexpr int kFrameTimeoutMs = 2000;
constexpr const char* kCompositorEnded = "the Wayland compositor has ended";

// What the compositor tells about one frame.
struct FrameState {
  // Kept unsigned as the protocol sends them; GrabFrame checks the sizes after turning them into
  // signed numbers.
  struct Buffer {
    uint32_t Format;
    uint32_t Width;
    uint32_t Height;
    uint32_t Stride;
  };
  std::vector<Buffer> Buffers;
  bool BuffersDone = false;
  // Stays 0, meaning top row first, unless the flags event says otherwise; read only once Ready is
  // set.
  uint32_t Flags = 0;
  bool Ready = false;
  bool Failed = false;
};

// The entries follow the protocol's event order: buffer, flags, ready, failed, damage,
// linux_dmabuf, buffer_done. The two empty ones have to stay, since libwayland aborts when an
// event arrives for a null entry.
const ::zwlr_screencopy_frame_v1_listener kFrameListener = {
    [](void* data, ::zwlr_screencopy_frame_v1*, uint32_t format, uint32_t width, uint32_t height,
       uint32_t stride) {
      static_cast<FrameState*>(data)->Buffers.push_back({format, width, height, stride});
    },
    [](void* data, ::zwlr_screencopy_frame_v1*, uint32_t flags) {
      static_cast<FrameState*>(data)->Flags = flags;
    },
    [](void* data, ::zwlr_screencopy_frame_v1*, uint32_t, uint32_t, uint32_t) {
      static_cast<FrameState*>(data)->Ready = true;
    },
    [](void* data, ::zwlr_screencopy_frame_v1*) { static_cast<FrameState*>(data)->Failed = true; },
    [](void*, ::zwlr_screencopy_frame_v1*, uint32_t, uint32_t, uint32_t, uint32_t) {},
    [](void*, ::zwlr_screencopy_frame_v1*, uint32_t, uint32_t, uint32_t) {},
    [](void* data, ::zwlr_screencopy_frame_v1*) {
      static_cast<FrameState*>(data)->BuffersDone = true;
    },
};

// Owns one frame object for the length of a grab.
struct FrameHandle {
  ::zwlr_screencopy_frame_v1* Frame = nullptr;
  // Runs on every way out of GrabFrame, so a grab that timed out or failed leaves no frame object
  // behind.
  ~FrameHandle() {
    if (Frame != nullptr) zwlr_screencopy_frame_v1_destroy(Frame);
  }
};

// Rounds toward minus infinity for a positive b, where plain division would cut toward zero:
// FloorDiv(-3, 2) is -((3 + 1) / 2) = -2.
int64_t FloorDiv(int64_t a, int64_t b) {
  return a >= 0 ? a / b : -((-a + b - 1) / b);
}

// Rounds up by way of the negated floor: CeilDiv(3, 2) is -FloorDiv(-3, 2) = 2.
int64_t CeilDiv(int64_t a, int64_t b) {
  return -FloorDiv(-a, b);
}

}  // namespace

// The buffer takes its wl_shm from m_display, not from the parameter, which has been moved from by
// then; this relies on m_display being declared before m_buffer. Without a primary output the size
// stays 0 x 0 and the name 0, so GrabRows and DamageStamp answer 0.
WaylandScreen::WaylandScreen(std::shared_ptr<WaylandDisplay> display)
    : m_display(std::move(display)), m_buffer(m_display->Shm()) {
  if (const WaylandOutput* primary = m_display->Primary()) {
    m_outputName = primary->Name;
    m_width = primary->PixelWidth();
    m_height = primary->PixelHeight();
  }
}

WaylandScreen::~WaylandScreen() {
  // Held while the memory goes away, because a kept grab's rows point straight into it.
  const KeptGrabGuard::Writing writing(m_guard);
  m_damage.reset();
  m_buffer.Release();
}

CaptureResult WaylandScreen::Fail(CaptureResult result, std::string problem) {
  m_problem = std::move(problem);
  return result;
}

// Sets m_lost for good, after which damage questions are answered with "don't know" without asking
// the watch.
CaptureResult WaylandScreen::Lost() {
  m_lost = true;
  return Fail(CaptureResult::DesktopLost, kCompositorEnded);
}

CaptureResult WaylandScreen::Capture(int32_t left, int32_t top, int32_t width, int32_t height,
                                     uint8_t* bits, int32_t lineBytes) {
  m_problem.clear();
  if (!RowsHoldRectangle(bits, width, height, lineBytes)) {
    return Fail(CaptureResult::CaptureFailed, "no room for the rectangle");
  }
  const KeptGrabGuard::Writing writing(m_guard);
  // The request clipped to the output; beyond it the rows are black.
  const ClippedRect clip =
      ClipAndClearRows(left, top, width, height, m_width, m_height, bits, lineBytes);
  // Nothing of the rectangle is on the output, so the black rows are the whole answer; no copy is
  // made and a kept grab stays valid.
  if (clip.Empty()) return CaptureResult::Ok;
  Grabbed grabbed;
  const CaptureResult result = GrabFrame(clip.X0, clip.Y0, clip.X1, clip.Y1, grabbed);
  if (result != CaptureResult::Ok) return result;
  // The column and row offsets put the clipped part back in its place: with left = -10, the clip
  // starts at X0 = 0 and its pixels land from column 10 on.
  if (!ConvertFrameToRows(grabbed.Frame, grabbed.Column, grabbed.Row, grabbed.Width, grabbed.Height,
                          bits, lineBytes, height, static_cast<int32_t>(clip.X0 - left),
                          static_cast<int32_t>(clip.Y0 - top))) {
    return Fail(CaptureResult::ExtractFailed, "the frame cannot be read");
  }
  return CaptureResult::Ok;
}

uint64_t WaylandScreen::GrabRows(int32_t left, int32_t top, int32_t width, int32_t height) {
  m_problem.clear();
  // Only a rectangle wholly on the output: Capture clips and fills the rest.
  if (width <= 0 || height <= 0 || left < 0 || top < 0 || int64_t{left} + width > m_width ||
      int64_t{top} + height > m_height) {
    return 0;
  }
  const KeptGrabGuard::Writing writing(m_guard);
  Grabbed grabbed;
  // A failed grab is told again by the Capture that follows.
  if (GrabFrame(left, top, int64_t{left} + width, int64_t{top} + height, grabbed) !=
      CaptureResult::Ok) {
    return 0;
  }
  m_kept = grabbed;
  // Read after GrabFrame, not predicted, since one call may count twice when it repeats itself
  // without a region. The count is at least 1 here, which leaves 0 free to mean "no grab".
  m_rowsGrab = m_grabCount.load(std::memory_order_relaxed);
  return m_rowsGrab;
}

// A grab number is good only while it names the kept rows and no later copy has begun; even a
// Capture in between, or a failed grab, makes it stale.
bool WaylandScreen::HoldsGrab(uint64_t grab) const {
  return grab != 0 && grab == m_rowsGrab && grab == m_grabCount.load(std::memory_order_acquire) &&
         m_kept.Frame.Data != nullptr;
}

// Fills rows first to last, both included, of a `bits` that is laid out for the whole grabbed
// rectangle. Each piece lands at its own place: first = 10 and last = 19 write 10 rows at row 10.
// The count is compared with Width - left so that no sum can overflow.
bool WaylandScreen::ConvertGrabbedRows(uint64_t grab, int32_t first, int32_t last, int32_t left,
                                       int32_t count, uint8_t* bits, int32_t lineBytes) {
  if (!HoldsGrab(grab) || first < 0 || last < first || last >= m_kept.Height || left < 0 ||
      count <= 0 || count > m_kept.Width - left ||
      !RowsHoldRectangle(bits, m_kept.Width, m_kept.Height, lineBytes)) {
    return false;
  }
  return ConvertFrameToRows(m_kept.Frame, m_kept.Column + left, m_kept.Row + first, count,
                            last - first + 1, bits, lineBytes, m_kept.Height, left, first);
}

const uint8_t* WaylandScreen::GrabbedRow32(uint64_t grab, int32_t row) {
  if (!HoldsGrab(grab) || row < 0 || row >= m_kept.Height) return nullptr;
  // Only an upright frame of blue, green, red, unused bytes is kept as such.
  const ShmFrame& frame = m_kept.Frame;
  if (frame.Transform != 0 ||
      (frame.Format != WL_SHM_FORMAT_XRGB8888 && frame.Format != WL_SHM_FORMAT_ARGB8888)) {
    return nullptr;
  }
  // Row counted from the top of the upright frame; an inverted frame stores it from the other end,
  // so row 0 of 1080 is found at memory row 1079.
  const int32_t v = m_kept.Row + row;
  const int32_t y = frame.YInvert ? frame.Height - 1 - v : v;
  // Points at the rectangle's first column, 4 bytes per pixel; the offset is computed in 64 bits.
  // The pointer holds only as long as the grab does.
  return frame.Data + static_cast<int64_t>(y) * frame.Stride + 4 * int64_t{m_kept.Column};
}

uint64_t WaylandScreen::DamageStamp() {
  if (m_lost || m_outputName == 0) return 0;
  // Made on the first question, so grabs before it do without the bookkeeping around the copy.
  if (!m_damage) m_damage = std::make_unique<WaylandDamageWatch>(m_display, m_outputName);
  return m_damage->Update() ? m_damage->Stamp() : 0;
}

bool WaylandScreen::UnchangedSince(uint64_t stamp, int32_t left, int32_t top, int32_t width,
                                   int32_t height) {
  // False means "may have changed": without a watch, a stamp or a working update, the caller has
  // to look at the pixels again.
  if (m_lost || !m_damage || stamp == 0 || !m_damage->Update()) return false;
  return m_damage->UnchangedSince(stamp, left, top, width, height);
}

// Asks for a frame, waits for the buffer offer, prepares matching memory, has it filled and then
// works out the rectangle's place in it. Callers hold the writing guard and pass a non-empty
// rectangle inside the output.
CaptureResult WaylandScreen::GrabFrame(int64_t x0, int64_t y0, int64_t x1, int64_t y1,
                                       Grabbed& grabbed) {
  // Whatever grab the shared memory held is gone from here on.
  m_grabCount.fetch_add(1, std::memory_order_acq_rel);
  // Hear what changed (an output removed, the connection lost) before asking.
  m_display->DispatchPending();
  if (m_display->Broken()) return Lost();
  const WaylandOutput* output = nullptr;
  // Compared by name, because the primary may by now be a different output than the one this
  // screen was made for.
  if (const WaylandOutput* primary = m_display->Primary();
      primary != nullptr && primary->Name == m_outputName) {
    output = primary;
  }
  if (output == nullptr) return Fail(CaptureResult::CaptureFailed, "the output is gone");
  if (output->PixelWidth() != m_width || output->PixelHeight() != m_height) {
    return Fail(CaptureResult::CaptureFailed, "the output changed its size");
  }

  // The region in the output's logical pixels, covering the rectangle.
  const int64_t scale = std::max(1, output->Scale);
  const int64_t logicalWidth = m_width / scale;
  const int64_t logicalHeight = m_height / scale;
  int64_t lx = FloorDiv(x0, scale);
  int64_t ly = FloorDiv(y0, scale);
  // Example at scale 2: x0 = 101 and x1 = 200 give lx = 50 and lw = 100 - 50 = 50, so buffer
  // columns 100 to 199 are captured. The minimum keeps rounding up from passing the output's edge.
  int64_t lw = std::min(CeilDiv(x1, scale), logicalWidth) - lx;
  int64_t lh = std::min(CeilDiv(y1, scale), logicalHeight) - ly;
  // Regions of a turned or flipped output did not come back where they were
  // asked on sway 1.7 (wlroots 0.15): there the whole output is taken and
  // cut, as on a fractional scale.
  const bool region = m_regionsUsable && output->Transform == 0 && lw > 0 && lh > 0 &&
                      (lw < logicalWidth || lh < logicalHeight);
  if (!region) {
    lx = 0;
    ly = 0;
    lw = logicalWidth;
    lh = logicalHeight;
  }

  FrameState state;
  // Declared after `state` so that it is destroyed first: the listener writes into `state` for as
  // long as the frame object lives.
  FrameHandle handle;
  if (region) {
    handle.Frame = zwlr_screencopy_manager_v1_capture_output_region(
        m_display->Screencopy(), 0, output->Proxy, static_cast<int32_t>(lx),
        static_cast<int32_t>(ly), static_cast<int32_t>(lw), static_cast<int32_t>(lh));
  } else {
    handle.Frame =
        zwlr_screencopy_manager_v1_capture_output(m_display->Screencopy(), 0, output->Proxy);
  }
  zwlr_screencopy_frame_v1_add_listener(handle.Frame, &kFrameListener, &state);
  // Version 3 lists every buffer type before buffer_done; the older ones
  // offer one shared-memory buffer.
  const bool listed = m_display->ScreencopyVersion() >= 3;
  if (!m_display->DispatchUntil(
          [&] { return state.Failed || (listed ? state.BuffersDone : !state.Buffers.empty()); },
          kFrameTimeoutMs)) {
    if (m_display->Broken()) return Lost();
    return Fail(CaptureResult::CaptureFailed, "the compositor offers no buffer in time");
  }
  if (state.Failed) return Fail(CaptureResult::CaptureFailed, "the compositor failed the capture");

  const FrameState::Buffer* chosen = nullptr;
  // The first readable format wins, in the order the compositor offers them.
  for (const auto& buffer : state.Buffers) {
    if (IsReadableShmFormat(buffer.Format)) {
      chosen = &buffer;
      break;
    }
  }
  if (chosen == nullptr) {
    std::string formats;
    for (const auto& buffer : state.Buffers) formats += " " + std::to_string(buffer.Format);
    return Fail(CaptureResult::ExtractFailed, "no readable buffer format among:" + formats);
  }
  const Offer offer{chosen->Format, static_cast<int32_t>(chosen->Width),
                    static_cast<int32_t>(chosen->Height), static_cast<int32_t>(chosen->Stride)};
  // Sides are limited to 32768 before Width * 4 is computed, and values too large for a signed
  // number show up as negative. The stride must hold a row of 32-bit pixels with at most 4096
  // bytes to spare: 7680 to 11776 for a width of 1920.
  if (offer.Width <= 0 || offer.Height <= 0 || offer.Width > 1 << 15 || offer.Height > 1 << 15 ||
      offer.Stride < offer.Width * 4 || offer.Stride > offer.Width * 4 + 4096) {
    return Fail(CaptureResult::ExtractFailed, "the offered buffer has an impossible size");
  }
  // May map the memory anew, so frame.Data is taken from the buffer only after this.
  if (!m_buffer.Prepare(offer.Format, offer.Width, offer.Height, offer.Stride)) {
    return Fail(CaptureResult::CaptureFailed, "no shared memory for the frame");
  }
  // A standing copy with damage that this copy finds still standing has
  // seen a frame without changes.
  const uint64_t standing = m_damage ? m_damage->BeforeCopy() : 0;
  zwlr_screencopy_frame_v1_copy(handle.Frame, m_buffer.Buffer());
  if (!m_display->DispatchUntil([&] { return state.Ready || state.Failed; }, kFrameTimeoutMs)) {
    if (m_display->Broken()) return Lost();
    return Fail(CaptureResult::CaptureFailed, "the compositor copies no frame in time");
  }
  if (state.Failed) return Fail(CaptureResult::CaptureFailed, "the compositor failed the capture");
  if (m_damage) m_damage->AfterCopy(standing);

  ShmFrame& frame = grabbed.Frame;
  frame.Format = offer.Format;
  frame.Data = m_buffer.Memory();
  frame.Width = offer.Width;
  frame.Height = offer.Height;
  frame.Stride = offer.Stride;
  frame.YInvert = (state.Flags & ZWLR_SCREENCOPY_FRAME_V1_FLAGS_Y_INVERT) != 0;
  frame.Transform = output->Transform;
  // The frame's pixels per logical pixel must be the output's scale; where
  // they are not (a fractional scale), regions cannot be placed exactly and
  // every later grab takes the whole output.
  if (frame.UprightWidth() != lw * scale || frame.UprightHeight() != lh * scale) {
    if (region) {
      m_regionsUsable = false;
      return GrabFrame(x0, y0, x1, y1, grabbed);
    }
    if (frame.UprightWidth() != m_width || frame.UprightHeight() != m_height) {
      return Fail(CaptureResult::ExtractFailed, "the frame does not have the output's size");
    }
  }
  // A region's frame starts at its rounded-down corner, so the rectangle may begin a little
  // inside: x0 = 101 with lx = 50 at scale 2 gives column 1.
  const int64_t originX = region ? lx * scale : 0;
  const int64_t originY = region ? ly * scale : 0;
  grabbed.Column = static_cast<int32_t>(x0 - originX);
  grabbed.Row = static_cast<int32_t>(y0 - originY);
  grabbed.Width = static_cast<int32_t>(x1 - x0);
  grabbed.Height = static_cast<int32_t>(y1 - y0);
  if (!IsReadableShmFormat(frame.Format)) {
    return Fail(CaptureResult::ExtractFailed, "the frame cannot be read");
  }
  return CaptureResult::Ok;
}

}  // namespace brellix::platform
