/*
 * Receives a screen-cast stream on a PipeWire loop thread and holds its newest usable buffer for
 * readers. Open offers the pixel layouts, OnFormat answers the agreed one with buffer and metadata
 * needs, and OnProcess then puts each new frame in m_latest and wakes AwaitLatest. Callbacks run
 * with the loop's lock held and the public methods take the same lock, which guards the buffers,
 * the format and the damage log. A dequeued buffer goes back to the stream through OnProcess, Drop
 * or ReleaseKeptLocked, unless PipeWire removes it first. KeepLatest lends a buffer out beyond the
 * lock.
 */
#include "platform/gnome/PipeWireFrames.h"

#include <pipewire/pipewire.h>
#include <spa/buffer/meta.h>
#include <spa/param/video/format-utils.h>
#include <spa/pod/builder.h>
#include <wayland-client-protocol.h>

#include <unistd.h>

#include <cerrno>
#include <ctime>
#include <mutex>
#include <utility>
#include <vector>

namespace brellix::platform {

namespace {

// Changed rectangles a frame may tell.
constexpr size_t kDamageRegions = 16;

// The 32-bit layouts the grab reads, as wl_shm formats (the same byte
// order: SPA names bytes in memory order, wl_shm a little-endian word);
// false for any other layout.
bool ShmFormatOf(uint32_t videoFormat, uint32_t& shmFormat) {
  // For example, BGRx lies in memory as B, G, R, x; read as a little-endian word that is x in the
  // top byte, then R, G, B, which wl_shm calls XRGB8888.
  switch (videoFormat) {
    case SPA_VIDEO_FORMAT_BGRx:
      shmFormat = WL_SHM_FORMAT_XRGB8888;
      return true;
    case SPA_VIDEO_FORMAT_BGRA:
      shmFormat = WL_SHM_FORMAT_ARGB8888;
      return true;
    case SPA_VIDEO_FORMAT_RGBx:
      shmFormat = WL_SHM_FORMAT_XBGR8888;
      return true;
    case SPA_VIDEO_FORMAT_RGBA:
      shmFormat = WL_SHM_FORMAT_ABGR8888;
      return true;
    default:
      return false;
  }
}

// Several streams may be opened, also from different threads: the first call initializes the
// library and the others wait for it to finish.
void EnsurePipeWire() {
  static std::once_flag once;
  std::call_once(once, [] { pw_init(nullptr, nullptr); });
}

// Unlocks the loop on leaving a scope.
class LoopLock {
 public:
  // The loop's thread holds this same lock while it runs callbacks, so no stream event can
  // interfere as long as a LoopLock lives.
  explicit LoopLock(pw_thread_loop* loop) : m_loop(loop) { pw_thread_loop_lock(m_loop); }
  ~LoopLock() { pw_thread_loop_unlock(m_loop); }
  LoopLock(const LoopLock&) = delete;
  LoopLock& operator=(const LoopLock&) = delete;

 private:
  pw_thread_loop* m_loop;
};

}  // namespace

// Bridges PipeWire's C callbacks to the member functions. `data` is the `this` that Open
// registered with the listener.
struct PipeWireFramesEvents {
  static void StateChanged(void* data, pw_stream_state, pw_stream_state state, const char* error) {
    static_cast<PipeWireFrames*>(data)->OnState(static_cast<int>(state), error);
  }
  static void ParamChanged(void* data, uint32_t id, const spa_pod* param) {
    // A null `param` is passed on too: it means that the format was withdrawn.
    if (id == SPA_PARAM_Format) static_cast<PipeWireFrames*>(data)->OnFormat(param);
  }
  static void RemoveBuffer(void* data, pw_buffer* buffer) {
    static_cast<PipeWireFrames*>(data)->OnRemoveBuffer(buffer);
  }
  static void Process(void* data) { static_cast<PipeWireFrames*>(data)->OnProcess(); }

  static pw_stream_events Make() {
    // Zeroed first, so that callbacks not set below stay null and PipeWire skips them.
    pw_stream_events events{};
    events.version = PW_VERSION_STREAM_EVENTS;
    events.state_changed = StateChanged;
    events.param_changed = ParamChanged;
    events.remove_buffer = RemoveBuffer;
    events.process = Process;
    return events;
  }
};

namespace {
// PipeWire keeps a pointer to this table instead of copying it, so it has to outlive every stream.
const pw_stream_events kStreamEvents = PipeWireFramesEvents::Make();
}  // namespace

// After a failure the partly opened object is destroyed here; the destructor copes with handles
// that were never made.
std::unique_ptr<PipeWireFrames> PipeWireFrames::Connect(uint32_t nodeId, std::string& error) {
  std::unique_ptr<PipeWireFrames> frames(new PipeWireFrames());
  if (!frames->Open(nodeId, error)) return nullptr;
  error.clear();
  return frames;
}

// Takes over `remoteFd` whatever the outcome. Open swaps m_remoteFd for -1 when it passes the
// descriptor to PipeWire; if it fails before that, the descriptor is still here and gets closed.
std::unique_ptr<PipeWireFrames> PipeWireFrames::ConnectOnRemote(int remoteFd, uint32_t nodeId,
                                                                std::string& error) {
  std::unique_ptr<PipeWireFrames> frames(new PipeWireFrames());
  frames->m_remoteFd = remoteFd;
  const bool opened = frames->Open(nodeId, error);
  if (frames->m_remoteFd >= 0) close(frames->m_remoteFd);  // never reached PipeWire
  if (!opened) return nullptr;
  error.clear();
  return frames;
}

bool PipeWireFrames::Open(uint32_t nodeId, std::string& error) {
  EnsurePipeWire();
  m_loop = pw_thread_loop_new("brellix-frames", nullptr);
  if (m_loop == nullptr) {
    error = "no PipeWire loop";
    return false;
  }
  m_context = pw_context_new(pw_thread_loop_get_loop(m_loop), nullptr, 0);
  if (m_context == nullptr || pw_thread_loop_start(m_loop) < 0) {
    error = "no PipeWire context";
    return false;
  }
  // The loop's thread is already running, so the rest is done under its lock. On an early return
  // the lock is released before the caller destroys the object, whose destructor takes it again.
  LoopLock lock(m_loop);
  // PipeWire owns a given remote from here on, also when it fails.
  m_core = m_remoteFd >= 0
               ? pw_context_connect_fd(m_context, std::exchange(m_remoteFd, -1), nullptr, 0)
               : pw_context_connect(m_context, nullptr, 0);
  if (m_core == nullptr) {
    error = "PipeWire does not answer";
    return false;
  }
  m_stream = pw_stream_new(m_core, "Brellix screen",
                           pw_properties_new(PW_KEY_MEDIA_TYPE, "Video", PW_KEY_MEDIA_CATEGORY,
                                             "Capture", PW_KEY_MEDIA_ROLE, "Screen", nullptr));
  if (m_stream == nullptr) {
    error = "no PipeWire stream";
    return false;
  }
  // The hook is linked into the stream's listener list, so it must stay at one address until the
  // stream is destroyed; the destructor frees it. It is added before connecting so that no early
  // event is lost.
  auto* listener = new spa_hook{};
  m_listener = listener;
  pw_stream_add_listener(m_stream, listener, &kStreamEvents, this);

  uint8_t buffer[1024];
  spa_pod_builder builder = SPA_POD_BUILDER_INIT(buffer, sizeof buffer);
  const spa_rectangle defaultSize = SPA_RECTANGLE(1920, 1080);
  const spa_rectangle minSize = SPA_RECTANGLE(1, 1);
  const spa_rectangle maxSize = SPA_RECTANGLE(1 << 15, 1 << 15);
  // A rate of 0/1 stands for a variable rate: frames come when there is something new, not at a
  // fixed pace.
  const spa_fraction defaultRate = SPA_FRACTION(0, 1);
  const spa_fraction minRate = SPA_FRACTION(0, 1);
  const spa_fraction maxRate = SPA_FRACTION(1000, 1);
  const spa_pod* params[1];
  // The first id in the choice is the default and the rest are the alternatives, hence BGRx twice.
  // The four layouts must match those ShmFormatOf accepts.
  params[0] = static_cast<const spa_pod*>(spa_pod_builder_add_object(
      &builder, SPA_TYPE_OBJECT_Format, SPA_PARAM_EnumFormat, SPA_FORMAT_mediaType,
      SPA_POD_Id(SPA_MEDIA_TYPE_video), SPA_FORMAT_mediaSubtype, SPA_POD_Id(SPA_MEDIA_SUBTYPE_raw),
      SPA_FORMAT_VIDEO_format,
      SPA_POD_CHOICE_ENUM_Id(5, SPA_VIDEO_FORMAT_BGRx, SPA_VIDEO_FORMAT_BGRx, SPA_VIDEO_FORMAT_BGRA,
                             SPA_VIDEO_FORMAT_RGBx, SPA_VIDEO_FORMAT_RGBA),
      SPA_FORMAT_VIDEO_size, SPA_POD_CHOICE_RANGE_Rectangle(&defaultSize, &minSize, &maxSize),
      SPA_FORMAT_VIDEO_framerate, SPA_POD_CHOICE_RANGE_Fraction(&defaultRate, &minRate, &maxRate)));
  // MAP_BUFFERS gives the buffers the data pointers that Usable and FrameOf need.
  // PW_STREAM_FLAG_RT_PROCESS is left out on purpose of the locking: with it OnProcess would run
  // on a realtime thread that does not hold the loop's lock. Success here means that the request
  // was made; later failures arrive through OnState.
  const int connected = pw_stream_connect(
      m_stream, PW_DIRECTION_INPUT, nodeId,
      static_cast<pw_stream_flags>(PW_STREAM_FLAG_AUTOCONNECT | PW_STREAM_FLAG_MAP_BUFFERS), params,
      1);
  if (connected < 0) {
    error = "the screen-cast stream cannot be reached through PipeWire";
    return false;
  }
  return true;
}

PipeWireFrames::~PipeWireFrames() {
  if (m_loop != nullptr) {
    {
      LoopLock lock(m_loop);
      // Cleared first, because disconnecting removes the buffers and OnRemoveBuffer would
      // otherwise call into an owner that may be going away itself.
      m_keptGone = nullptr;
      if (m_stream != nullptr) {
        // A buffer that is both kept and latest goes back once: the first call only clears m_kept,
        // then Drop queues it.
        ReleaseKeptLocked();
        Drop();
        pw_stream_disconnect(m_stream);
        pw_stream_destroy(m_stream);
      }
      if (m_core != nullptr) pw_core_disconnect(m_core);
    }
    // Must come after the lock is released: stopping waits for the loop's thread, which may need
    // the lock to finish.
    pw_thread_loop_stop(m_loop);
  }
  if (m_context != nullptr) pw_context_destroy(m_context);
  if (m_loop != nullptr) pw_thread_loop_destroy(m_loop);
  delete static_cast<spa_hook*>(m_listener);
}

// Needs the loop's lock, and does nothing when there is no latest frame.
void PipeWireFrames::Drop() {
  // A kept frame stays out of the stream until it is released.
  if (m_latest != nullptr && m_latest != m_kept) pw_stream_queue_buffer(m_stream, m_latest);
  m_latest = nullptr;
}

// Needs the loop's lock. With A kept and B latest, A goes back to the stream; with A as both, only
// the mark is removed and A stays readable as the latest.
void PipeWireFrames::ReleaseKeptLocked() {
  // The newest frame stays the stream's latest.
  if (m_kept != nullptr && m_kept != m_latest) pw_stream_queue_buffer(m_stream, m_kept);
  m_kept = nullptr;
}

void PipeWireFrames::OnState(int state, const char* error) {
  // A stream that pauses or ends may have missed changes.
  if (state != PW_STREAM_STATE_STREAMING) m_damage.AddEverything();
  if (state == PW_STREAM_STATE_ERROR || state == PW_STREAM_STATE_UNCONNECTED) {
    // The failure is final: nothing sets m_failed back, so a new connection is needed to read
    // frames again.
    Drop();
    m_failed = true;
    m_failure = state == PW_STREAM_STATE_ERROR
                    ? std::string("the screen-cast stream failed: ") + (error ? error : "")
                    : std::string("the screen-cast stream has ended");
  }
  // Wakes a grab waiting in AwaitLatest, which checks its conditions again and returns at once if
  // the stream has failed.
  pw_thread_loop_signal(m_loop, false);
}

void PipeWireFrames::OnFormat(const spa_pod* param) {
  // Buffers of the old format are no longer frames of this stream.
  Drop();
  m_damage.AddEverything();
  // Stays false on each early return below, so that Usable refuses all buffers until a format is
  // understood.
  m_formatKnown = false;
  if (param == nullptr) return;
  uint32_t mediaType = 0;
  uint32_t mediaSubtype = 0;
  spa_video_info_raw info{};
  if (spa_format_parse(param, &mediaType, &mediaSubtype) < 0 || mediaType != SPA_MEDIA_TYPE_video ||
      mediaSubtype != SPA_MEDIA_SUBTYPE_raw || spa_format_video_raw_parse(param, &info) < 0) {
    return;
  }
  m_formatKnown = ShmFormatOf(info.format, m_format);
  m_width = static_cast<int32_t>(info.size.width);
  m_height = static_cast<int32_t>(info.size.height);

  // Buffers the grab can read in place: memory, never GPU buffers.
  uint8_t buffer[1024];
  spa_pod_builder builder = SPA_POD_BUILDER_INIT(buffer, sizeof buffer);
  const spa_pod* params[3];
  params[0] = static_cast<const spa_pod*>(spa_pod_builder_add_object(
      &builder, SPA_TYPE_OBJECT_ParamBuffers, SPA_PARAM_Buffers, SPA_PARAM_BUFFERS_dataType,
      SPA_POD_CHOICE_FLAGS_Int((1 << SPA_DATA_MemFd) | (1 << SPA_DATA_MemPtr))));
  // The header carries the corrupted flag that Usable looks at.
  params[1] = static_cast<const spa_pod*>(spa_pod_builder_add_object(
      &builder, SPA_TYPE_OBJECT_ParamMeta, SPA_PARAM_Meta, SPA_PARAM_META_type,
      SPA_POD_Id(SPA_META_Header), SPA_PARAM_META_size, SPA_POD_Int(sizeof(spa_meta_header))));
  // Room for the changed rectangles of a frame; a compositor that has more
  // says the whole frame changed.
  params[2] = static_cast<const spa_pod*>(spa_pod_builder_add_object(
      &builder, SPA_TYPE_OBJECT_ParamMeta, SPA_PARAM_Meta, SPA_PARAM_META_type,
      SPA_POD_Id(SPA_META_VideoDamage), SPA_PARAM_META_size,
      SPA_POD_CHOICE_RANGE_Int(sizeof(spa_meta_region) * kDamageRegions, sizeof(spa_meta_region),
                               sizeof(spa_meta_region) * kDamageRegions)));
  pw_stream_update_params(m_stream, params, 3);
}

// PipeWire is about to take the buffer's memory away, so it is forgotten, not queued. The callback
// runs first, while the memory can still be read, on the loop's thread and under its lock; it must
// not wait for a thread that needs that lock. One buffer can be both kept and latest, so both are
// checked.
void PipeWireFrames::OnRemoveBuffer(pw_buffer* buffer) {
  if (buffer == m_kept) {
    if (m_keptGone) m_keptGone();
    m_kept = nullptr;
  }
  if (buffer == m_latest) m_latest = nullptr;
}

bool PipeWireFrames::Usable(const pw_buffer* buffer) const {
  if (!m_formatKnown || buffer->buffer == nullptr || buffer->buffer->n_datas < 1) return false;
  // The accepted layouts are packed, with all channels in a single plane, so the first data block
  // holds the whole picture.
  const spa_data& data = buffer->buffer->datas[0];
  if (data.data == nullptr || data.chunk == nullptr || data.chunk->size == 0) return false;
  if ((data.chunk->flags & SPA_CHUNK_FLAG_CORRUPTED) != 0) return false;
  const auto* header = static_cast<const spa_meta_header*>(
      spa_buffer_find_meta_data(buffer->buffer, SPA_META_Header, sizeof(spa_meta_header)));
  if (header != nullptr && (header->flags & SPA_META_HEADER_FLAG_CORRUPTED) != 0) return false;
  const int64_t stride = data.chunk->stride;
  // Four bytes a pixel: a width of 1920 needs a stride of at least 7680. Negative strides are
  // refused as well.
  if (m_width <= 0 || m_height <= 0 || stride < int64_t{m_width} * 4) return false;
  // FrameOf relies on this bound. For 1920x1080 at stride 7680 and offset 0, the block must hold
  // 8294400 bytes; the sum is 64-bit so that it cannot wrap.
  return int64_t{data.chunk->offset} + stride * m_height <= int64_t{data.maxsize};
}

// Empties the queue and keeps the newest usable buffer: of A, B and C waiting, A and B go straight
// back and C becomes the latest. If none is usable, the previous latest stays.
void PipeWireFrames::OnProcess() {
  pw_buffer* newest = nullptr;
  while (pw_buffer* buffer = pw_stream_dequeue_buffer(m_stream)) {
    const bool usable = Usable(buffer);
    // Skipped buffers are logged too. A frame's damage is relative to the one before it, so the
    // changes of a frame nobody reads would otherwise be lost.
    LogDamage(buffer, usable);
    if (!usable) {
      pw_stream_queue_buffer(m_stream, buffer);
      continue;
    }
    if (newest != nullptr) pw_stream_queue_buffer(m_stream, newest);
    newest = buffer;
  }
  if (newest == nullptr) return;
  Drop();
  m_latest = newest;
  ++m_delivered;
  pw_thread_loop_signal(m_loop, false);
}

void PipeWireFrames::LogDamage(const pw_buffer* buffer, bool usable) {
  const spa_meta* meta = usable && buffer->buffer != nullptr
                             ? spa_buffer_find_meta(buffer->buffer, SPA_META_VideoDamage)
                             : nullptr;
  std::vector<DamageRect> rects;
  if (meta != nullptr) {
    spa_meta_region* region = nullptr;
    spa_meta_for_each(region, meta) {
      // The first invalid region, one without width or height, ends the list.
      if (!spa_meta_region_is_valid(region)) break;
      rects.push_back({region->region.position.x, region->region.position.y,
                       region->region.size.width, region->region.size.height});
    }
  }
  // No rectangles (no damage told, a buffer that cannot be read): the whole
  // frame may have changed.
  if (rects.empty()) {
    m_damage.AddEverything();
  } else {
    m_damage.Add(rects);
  }
}

// Needs the loop's lock, which the wait gives up while sleeping so that the callbacks can run. The
// deadline is an absolute time, so wake-ups without a frame do not lengthen the wait.
bool PipeWireFrames::AwaitLatest(int timeoutMs, std::string& problem) {
  timespec deadline{};
  pw_thread_loop_get_time(m_loop, &deadline, int64_t{timeoutMs} * SPA_NSEC_PER_MSEC);
  while (m_latest == nullptr && !m_failed) {
    if (pw_thread_loop_timed_wait_full(m_loop, &deadline) == -ETIMEDOUT) break;
  }
  // Looks at the frame and not at how the wait ended, so one that arrives just at the timeout
  // still counts.
  if (m_latest == nullptr) {
    problem = m_failed ? m_failure : "the screen-cast stream delivers no frame";
    return false;
  }
  return true;
}

// Copies no pixels: Data points into the mapped buffer and holds good only while that buffer stays
// out of the stream. The buffer must have passed Usable under the current format.
ShmFrame PipeWireFrames::FrameOf(const pw_buffer* buffer) const {
  const spa_data& data = buffer->buffer->datas[0];
  ShmFrame frame;
  frame.Format = m_format;
  frame.Data = static_cast<const uint8_t*>(data.data) + data.chunk->offset;
  frame.Width = m_width;
  frame.Height = m_height;
  frame.Stride = data.chunk->stride;
  return frame;
}

// `read` runs under the loop's lock, so it holds up the stream's callbacks and must not use the
// frame's data after returning.
bool PipeWireFrames::ReadLatest(int timeoutMs, const std::function<bool(const ShmFrame&)>& read,
                                std::string& problem) {
  LoopLock lock(m_loop);
  if (!AwaitLatest(timeoutMs, problem)) return false;
  return read(FrameOf(m_latest));
}

PipeWireFrames::RectRead PipeWireFrames::ReadLatestRect(int timeoutMs, int32_t screenWidth,
                                                        int32_t screenHeight,
                                                        const ClippedRect& clip, int32_t left,
                                                        int32_t top, int32_t height, uint8_t* bits,
                                                        int32_t lineBytes, std::string& problem) {
  // Stands if no frame comes, since the reader below is then never called.
  RectRead result = RectRead::NoFrame;
  ReadLatest(
      timeoutMs,
      [&](const ShmFrame& frame) {
        if (frame.Width != screenWidth || frame.Height != screenHeight) {
          result = RectRead::WrongSize;
        } else if (!ConvertFrameToRows(
                       frame, static_cast<int32_t>(clip.X0), static_cast<int32_t>(clip.Y0),
                       static_cast<int32_t>(clip.X1 - clip.X0),
                       static_cast<int32_t>(clip.Y1 - clip.Y0), bits, lineBytes, height,
                       static_cast<int32_t>(clip.X0 - left), static_cast<int32_t>(clip.Y0 - top))) {
          result = RectRead::Unreadable;
        } else {
          result = RectRead::Read;
        }
        return result == RectRead::Read;
      },
      problem);
  return result;
}

// The previous kept frame is released first, so its pointers are dead after this call even when it
// fails. The new one stays the latest too, until OnProcess replaces it; Drop then leaves it out of
// the stream.
bool PipeWireFrames::KeepLatest(int timeoutMs, ShmFrame& frame, std::string& problem) {
  LoopLock lock(m_loop);
  ReleaseKeptLocked();
  if (!AwaitLatest(timeoutMs, problem)) return false;
  m_kept = m_latest;
  frame = FrameOf(m_kept);
  return true;
}

void PipeWireFrames::ReleaseKept() {
  LoopLock lock(m_loop);
  ReleaseKeptLocked();
}

// Set under the lock, so the callback cannot be swapped while OnRemoveBuffer is running it.
void PipeWireFrames::SetKeptGone(std::function<void()> gone) {
  LoopLock lock(m_loop);
  m_keptGone = std::move(gone);
}

// An ended stream gives 0 instead of a stamp of the log.
uint64_t PipeWireFrames::DamageStamp() const {
  LoopLock lock(m_loop);
  return m_failed ? 0 : m_damage.Stamp();
}

bool PipeWireFrames::UnchangedSince(uint64_t stamp, int32_t left, int32_t top, int32_t width,
                                    int32_t height) const {
  LoopLock lock(m_loop);
  // An ended stream logs no more damage, and that silence must not pass for an unchanged screen.
  return !m_failed && m_damage.UnchangedSince(stamp, left, top, width, height);
}

bool PipeWireFrames::Ended() const {
  LoopLock lock(m_loop);
  return m_failed;
}

// Counts the times OnProcess replaced the latest frame; buffers it skipped on the way are not
// included.
uint64_t PipeWireFrames::FramesDelivered() const {
  LoopLock lock(m_loop);
  return m_delivered;
}

}  // namespace brellix::platform
