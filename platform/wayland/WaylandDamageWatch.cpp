#include "platform/wayland/WaylandDamageWatch.h"

#include <wayland-client.h>

#include "wlr-screencopy-unstable-v1-client-protocol.h"

namespace brellix::platform {

namespace {

// How long a question waits for the compositor's answer.
constexpr int kAnswerTimeoutMs = 2000;
// Failed copies in a row after which the watch gives up: every question
// would cost a failing copy and still answer "changed".
constexpr int kMaxFailures = 3;

WaylandDamageWatch* Watch(void* data) {
  return static_cast<WaylandDamageWatch*>(data);
}

const ::zwlr_screencopy_frame_v1_listener kWatchListener = {
    [](void* data, ::zwlr_screencopy_frame_v1*, uint32_t format, uint32_t width, uint32_t height,
       uint32_t stride) { Watch(data)->OnBuffer(format, width, height, stride); },
    [](void*, ::zwlr_screencopy_frame_v1*, uint32_t) {},
    [](void* data, ::zwlr_screencopy_frame_v1*, uint32_t, uint32_t, uint32_t) {
      Watch(data)->OnReady();
    },
    [](void* data, ::zwlr_screencopy_frame_v1*) { Watch(data)->OnFailed(); },
    [](void* data, ::zwlr_screencopy_frame_v1*, uint32_t x, uint32_t y, uint32_t width,
       uint32_t height) { Watch(data)->OnDamage(x, y, width, height); },
    [](void*, ::zwlr_screencopy_frame_v1*, uint32_t, uint32_t, uint32_t) {},
    [](void* data, ::zwlr_screencopy_frame_v1*) { Watch(data)->OnBuffersDone(); },
};

}  // namespace

WaylandDamageWatch::WaylandDamageWatch(std::shared_ptr<WaylandDisplay> display, uint32_t outputName)
    : m_display(std::move(display)),
      m_outputName(outputName),
      m_usable(m_display->Screencopy() != nullptr && m_display->ScreencopyVersion() >= 2),
      m_buffer(m_display->Shm()) {}

WaylandDamageWatch::~WaylandDamageWatch() {
  DropFrame();
}

void WaylandDamageWatch::DropFrame() {
  if (m_frame != nullptr) zwlr_screencopy_frame_v1_destroy(m_frame);
  m_frame = nullptr;
  m_state = State::Idle;
}

void WaylandDamageWatch::Doubt() {
  m_log.AddEverything();
  DropFrame();
}

bool WaylandDamageWatch::Update() {
  // Two passes: a copy that finished gives way to a new one.
  for (int pass = 0; pass < 2 && m_usable; ++pass) {
    if (m_display->Broken()) {
      m_usable = false;
      break;
    }
    const WaylandOutput* output = m_display->Primary();
    if (output == nullptr || output->Name != m_outputName) {
      // The output is gone or another one is primary: the screen's grabs
      // fail from now on, and nothing can be vouched for.
      DropFrame();
      m_log.Forget();
      return false;
    }
    if (m_state != State::Idle &&
        (output->ModeWidth != m_modeWidth || output->ModeHeight != m_modeHeight ||
         output->Transform != m_transform || output->Scale != m_scale)) {
      Doubt();
    }
    if (m_state == State::Idle) Ask(*output);
    if (!m_display->Roundtrip(kAnswerTimeoutMs)) {
      // No answer in time, or the connection broke: a doubt for now.
      Doubt();
      if (m_display->Broken()) m_usable = false;
      return false;
    }
    if (m_failures >= kMaxFailures) {
      DropFrame();
      m_usable = false;
    }
    if (m_state != State::Idle) return m_usable;
  }
  return m_usable;
}

void WaylandDamageWatch::Ask(const WaylandOutput& output) {
  m_modeWidth = output.ModeWidth;
  m_modeHeight = output.ModeHeight;
  m_transform = output.Transform;
  m_scale = output.Scale;
  m_offered = false;
  m_damage.clear();
  m_frame = zwlr_screencopy_manager_v1_capture_output(m_display->Screencopy(), 0, output.Proxy);
  zwlr_screencopy_frame_v1_add_listener(m_frame, &kWatchListener, this);
  m_state = State::Offered;
}

void WaylandDamageWatch::OnBuffer(uint32_t format, uint32_t width, uint32_t height,
                                  uint32_t stride) {
  if (!m_offered) {
    m_offer = {format, static_cast<int32_t>(width), static_cast<int32_t>(height),
               static_cast<int32_t>(stride)};
    m_offered = true;
  }
  // Before version 3 the one shared-memory offer is all there is.
  if (m_display->ScreencopyVersion() < 3) OnBuffersDone();
}

void WaylandDamageWatch::OnBuffersDone() {
  if (m_state != State::Offered) return;
  const bool sane = m_offered && m_offer.Width > 0 && m_offer.Height > 0 &&
                    m_offer.Width <= 1 << 15 && m_offer.Height <= 1 << 15 &&
                    m_offer.Stride >= m_offer.Width * 4 &&
                    m_offer.Stride <= m_offer.Width * 4 + 4096;
  if (!sane || !m_buffer.Prepare(m_offer.Format, m_offer.Width, m_offer.Height, m_offer.Stride)) {
    ++m_failures;
    Doubt();
    return;
  }
  zwlr_screencopy_frame_v1_copy_with_damage(m_frame, m_buffer.Buffer());
  m_state = State::Standing;
  ++m_standing;
}

void WaylandDamageWatch::OnDamage(uint32_t x, uint32_t y, uint32_t width, uint32_t height) {
  m_damage.push_back({x, y, width, height});
}

void WaylandDamageWatch::OnReady() {
  m_failures = 0;
  // Damage is told in the pixels of the output's buffer: on a turned
  // output they are not the screen's.
  if (m_damage.empty() || m_transform != 0) {
    Doubt();
    return;
  }
  m_log.Add(m_damage);
  DropFrame();
}

void WaylandDamageWatch::OnFailed() {
  ++m_failures;
  Doubt();
}

uint64_t WaylandDamageWatch::Stamp() const {
  return m_usable ? m_log.Stamp() : 0;
}

bool WaylandDamageWatch::UnchangedSince(uint64_t stamp, int32_t left, int32_t top, int32_t width,
                                        int32_t height) const {
  if (!m_usable || m_state != State::Standing || m_confirmed != m_standing) return false;
  return m_log.UnchangedSince(stamp, left, top, width, height);
}

uint64_t WaylandDamageWatch::BeforeCopy() const {
  return m_state == State::Standing ? m_standing : 0;
}

void WaylandDamageWatch::AfterCopy(uint64_t standing) {
  if (standing != 0 && m_state == State::Standing && m_standing == standing) {
    m_confirmed = standing;
  }
}

}  // namespace brellix::platform
