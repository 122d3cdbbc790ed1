/*
 * Offers a PipeWire video stream and fills one buffer per requested picture. Start and Send run on
 * the test's thread, while the stream's callbacks run on the thread loop's own thread; both sides
 * share the members under the loop's lock. Start connects the stream and waits for its node id.
 * Send waits for a linked reader, leaves the pixel function in m_pending and triggers cycles until
 * OnProcess has taken it.
 */
#include "tests/kde/PipeWireSource.h"

#include <pipewire/pipewire.h>
#include <spa/buffer/meta.h>
#include <spa/param/video/format-utils.h>
#include <spa/pod/builder.h>

#include <cerrno>
#include <cstring>
#include <ctime>

namespace brellix::test {

namespace {

// Bounds each wait by itself: Send may spend this long waiting for a reader and about as long
// again for a free buffer.
constexpr int kWaitMs = 5000;
constexpr int kRetryMs = 20;

class Locked {
 public:
  explicit Locked(pw_thread_loop* loop) : m_loop(loop) { pw_thread_loop_lock(m_loop); }
  ~Locked() { pw_thread_loop_unlock(m_loop); }
  Locked(const Locked&) = delete;
  Locked& operator=(const Locked&) = delete;

 private:
  pw_thread_loop* m_loop;
};

}  // namespace

// Stands outside the unnamed namespace because the header names it as a friend, which lets these
// callbacks reach the private handlers.
struct PipeWireSourceEvents {
  static void State(void* data, pw_stream_state, pw_stream_state state, const char*) {
    static_cast<PipeWireSource*>(data)->OnState(static_cast<int>(state));
  }
  static void Param(void* data, uint32_t id, const spa_pod* param) {
    if (id == SPA_PARAM_Format && param != nullptr) static_cast<PipeWireSource*>(data)->OnFormat();
  }
  static void Process(void* data) { static_cast<PipeWireSource*>(data)->OnProcess(); }
  static pw_stream_events Make() {
    pw_stream_events events{};
    events.version = PW_VERSION_STREAM_EVENTS;
    events.state_changed = State;
    events.param_changed = Param;
    events.process = Process;
    return events;
  }
};

namespace {
const pw_stream_events kEvents = PipeWireSourceEvents::Make();
}  // namespace

std::unique_ptr<PipeWireSource> PipeWireSource::Start(int32_t width, int32_t height,
                                                      std::string& error) {
  pw_init(nullptr, nullptr);
  std::unique_ptr<PipeWireSource> source(new PipeWireSource());
  source->m_width = width;
  source->m_height = height;
  source->m_loop = pw_thread_loop_new("brellix-test-source", nullptr);
  source->m_context = pw_context_new(pw_thread_loop_get_loop(source->m_loop), nullptr, 0);
  if (source->m_context == nullptr || pw_thread_loop_start(source->m_loop) < 0) {
    error = "no PipeWire loop";
    return nullptr;
  }
  // Declared after `source`, so an early return unlocks before the source is destroyed. Its
  // destructor stops the loop, which waits for the loop's thread and would hang if the lock were
  // still held.
  Locked lock(source->m_loop);
  source->m_core = pw_context_connect(source->m_context, nullptr, 0);
  if (source->m_core == nullptr) {
    error = "PipeWire does not answer";
    return nullptr;
  }
  source->m_stream =
      pw_stream_new(source->m_core, "brellix-test-source",
                    pw_properties_new(PW_KEY_MEDIA_TYPE, "Video", PW_KEY_MEDIA_CATEGORY, "Source",
                                      PW_KEY_MEDIA_ROLE, "Screen", nullptr));
  // PipeWire links this hook into the stream's listener list, so it must outlive the stream; the
  // destructor deletes it last.
  auto* listener = new spa_hook{};
  source->m_listener = listener;
  pw_stream_add_listener(source->m_stream, listener, &kEvents, source.get());
  uint8_t buffer[1024];
  spa_pod_builder builder = SPA_POD_BUILDER_INIT(buffer, sizeof buffer);
  const spa_rectangle size =
      SPA_RECTANGLE(static_cast<uint32_t>(width), static_cast<uint32_t>(height));
  // A rate of 0/1 means a variable frame rate: pictures come when triggered, not at a fixed pace.
  const spa_fraction rate = SPA_FRACTION(0, 1);
  const spa_pod* params[1] = {static_cast<const spa_pod*>(spa_pod_builder_add_object(
      &builder, SPA_TYPE_OBJECT_Format, SPA_PARAM_EnumFormat, SPA_FORMAT_mediaType,
      SPA_POD_Id(SPA_MEDIA_TYPE_video), SPA_FORMAT_mediaSubtype, SPA_POD_Id(SPA_MEDIA_SUBTYPE_raw),
      SPA_FORMAT_VIDEO_format, SPA_POD_Id(SPA_VIDEO_FORMAT_BGRx), SPA_FORMAT_VIDEO_size,
      SPA_POD_Rectangle(&size), SPA_FORMAT_VIDEO_framerate, SPA_POD_Fraction(&rate)))};
  // DRIVER lets pw_stream_trigger_process start a cycle, and MAP_BUFFERS fills in the data pointer
  // OnProcess writes through. Without RT_PROCESS, the process callback runs on the thread loop
  // with its lock held, which is what guards m_pending.
  if (pw_stream_connect(
          source->m_stream, PW_DIRECTION_OUTPUT, PW_ID_ANY,
          static_cast<pw_stream_flags>(PW_STREAM_FLAG_DRIVER | PW_STREAM_FLAG_MAP_BUFFERS), params,
          1) < 0) {
    error = "the test stream cannot be offered";
    return nullptr;
  }
  // The deadline is absolute, so wake-ups for other state changes do not lengthen the wait.
  // Waiting releases the lock, which lets OnState run.
  timespec deadline{};
  pw_thread_loop_get_time(source->m_loop, &deadline, int64_t{kWaitMs} * SPA_NSEC_PER_MSEC);
  while (!source->m_failed &&
         (source->m_node = pw_stream_get_node_id(source->m_stream)) == SPA_ID_INVALID) {
    if (pw_thread_loop_timed_wait_full(source->m_loop, &deadline) == -ETIMEDOUT) break;
  }
  if (source->m_failed || source->m_node == SPA_ID_INVALID) {
    error = "the test stream gets no PipeWire node";
    return nullptr;
  }
  return source;
}

PipeWireSource::~PipeWireSource() {
  if (m_loop != nullptr) {
    {
      Locked lock(m_loop);
      if (m_stream != nullptr) pw_stream_destroy(m_stream);
      if (m_core != nullptr) pw_core_disconnect(m_core);
    }
    pw_thread_loop_stop(m_loop);
  }
  if (m_context != nullptr) pw_context_destroy(m_context);
  if (m_loop != nullptr) pw_thread_loop_destroy(m_loop);
  delete static_cast<spa_hook*>(m_listener);
}

void PipeWireSource::OnState(int state) {
  m_streaming = state == PW_STREAM_STATE_STREAMING;
  if (state == PW_STREAM_STATE_ERROR) m_failed = true;
  pw_thread_loop_signal(m_loop, false);
}

void PipeWireSource::OnFormat() {
  uint8_t buffer[1024];
  spa_pod_builder builder = SPA_POD_BUILDER_INIT(buffer, sizeof buffer);
  // Four bytes a pixel without padding: 160 by 90 gives a stride of 640 and a buffer of 57600
  // bytes.
  const int32_t stride = m_width * 4;
  const spa_pod* params[2] = {
      static_cast<const spa_pod*>(spa_pod_builder_add_object(
          &builder, SPA_TYPE_OBJECT_ParamBuffers, SPA_PARAM_Buffers, SPA_PARAM_BUFFERS_buffers,
          SPA_POD_CHOICE_RANGE_Int(8, 2, 16), SPA_PARAM_BUFFERS_blocks, SPA_POD_Int(1),
          SPA_PARAM_BUFFERS_size, SPA_POD_Int(stride * m_height), SPA_PARAM_BUFFERS_stride,
          SPA_POD_Int(stride), SPA_PARAM_BUFFERS_dataType,
          SPA_POD_CHOICE_FLAGS_Int((1 << SPA_DATA_MemFd) | (1 << SPA_DATA_MemPtr)))),
      static_cast<const spa_pod*>(spa_pod_builder_add_object(
          &builder, SPA_TYPE_OBJECT_ParamMeta, SPA_PARAM_Meta, SPA_PARAM_META_type,
          SPA_POD_Id(SPA_META_Header), SPA_PARAM_META_size, SPA_POD_Int(sizeof(spa_meta_header))))};
  pw_stream_update_params(m_stream, params, 2);
}

void PipeWireSource::OnProcess() {
  if (m_pending == nullptr) return;
  pw_buffer* buffer = pw_stream_dequeue_buffer(m_stream);
  // m_pending stays set here, so Send triggers another cycle.
  if (buffer == nullptr) return;
  spa_data& data = buffer->buffer->datas[0];
  const int32_t stride = m_width * 4;
  auto* bytes = static_cast<uint8_t*>(data.data);
  // An unmapped or too small buffer goes back unfilled; m_sent stays false and Send reports the
  // failure.
  if (bytes != nullptr && data.maxsize >= static_cast<uint32_t>(stride * m_height)) {
    for (int32_t y = 0; y < m_height; ++y) {
      auto* row = reinterpret_cast<uint32_t*>(bytes + int64_t{y} * stride);
      // On a little-endian machine 0x123456 is stored as the bytes 56 34 12 00, the blue, green,
      // red, unused order of BGRx.
      for (int32_t x = 0; x < m_width; ++x) row[x] = (*m_pending)(x, y);
    }
    data.chunk->offset = 0;
    data.chunk->size = static_cast<uint32_t>(stride * m_height);
    data.chunk->stride = stride;
    data.chunk->flags = 0;
    m_sent = true;
  }
  pw_stream_queue_buffer(m_stream, buffer);
  m_pending = nullptr;
  pw_thread_loop_signal(m_loop, false);
}

bool PipeWireSource::Send(const std::function<uint32_t(int32_t, int32_t)>& pixel) {
  Locked lock(m_loop);
  timespec deadline{};
  pw_thread_loop_get_time(m_loop, &deadline, int64_t{kWaitMs} * SPA_NSEC_PER_MSEC);
  while (!m_streaming && !m_failed) {
    if (pw_thread_loop_timed_wait_full(m_loop, &deadline) == -ETIMEDOUT) return false;
  }
  if (m_failed) return false;
  // Points at the caller's function, which is valid only during this call, so each way out from
  // here leaves m_pending null.
  m_pending = &pixel;
  m_sent = false;
  // A cycle may find no free buffer yet (the reader still holds them): the
  // next one is asked for a moment later.
  for (int tries = 0; m_pending != nullptr; ++tries) {
    // Gives up at try 251, since 251 * 20 = 5020 exceeds 5000; that is about five seconds when no
    // signal cuts a wait short.
    if (tries * kRetryMs > kWaitMs) {
      m_pending = nullptr;
      return false;
    }
    pw_stream_trigger_process(m_stream);
    timespec retry{};
    pw_thread_loop_get_time(m_loop, &retry, int64_t{kRetryMs} * SPA_NSEC_PER_MSEC);
    pw_thread_loop_timed_wait_full(m_loop, &retry);
  }
  // The buffer filled in one cycle leaves for the reader in the next.
  if (m_sent) pw_stream_trigger_process(m_stream);
  return m_sent;
}

}  // namespace brellix::test
