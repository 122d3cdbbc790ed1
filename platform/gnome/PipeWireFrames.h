#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "platform/CaptureRows.h"
#include "platform/DamageLog.h"
#include "platform/wayland/WaylandPixels.h"

struct pw_buffer;
struct pw_context;
struct pw_core;
struct pw_stream;
struct pw_thread_loop;
struct spa_pod;

namespace brellix::platform {

// The frames of one PipeWire video node (a screen-cast stream), read on
// PipeWire's own thread. The stream keeps the newest frame it delivered and
// gives every other buffer straight back, so that a reader always sees the
// latest picture of the screen without a copy per frame.
//
// A stream that stops, fails, or changes its format holds no frame until the
// next one of the new format arrives: a reader then waits a while or fails,
// and never reads a buffer that is gone.
class PipeWireFrames {
 public:
  // Empty, with a one-line `error`, when PipeWire cannot be reached.
  static std::unique_ptr<PipeWireFrames> Connect(uint32_t nodeId, std::string& error);
  // The same through a PipeWire remote that another service opened (the
  // desktop portal's OpenPipeWireRemote), which shows only the nodes it
  // allows; takes `remoteFd` over, also on failure.
  static std::unique_ptr<PipeWireFrames> ConnectOnRemote(int remoteFd, uint32_t nodeId,
                                                         std::string& error);
  ~PipeWireFrames();
  PipeWireFrames(const PipeWireFrames&) = delete;
  PipeWireFrames& operator=(const PipeWireFrames&) = delete;

  // Calls `read` with the latest frame, while the stream keeps it. Waits up
  // to `timeoutMs` for a first frame (or the first of a new format). False,
  // with `problem` saying why, when no frame came, or what `read` answered.
  bool ReadLatest(int timeoutMs, const std::function<bool(const ShmFrame&)>& read,
                  std::string& problem);

  // How ReadLatestRect went: read, no frame came (`problem` says why), or
  // the newest frame is not the screen the caller measured or cannot be read.
  enum class RectRead { Read, NoFrame, WrongSize, Unreadable };
  // The grab of a cast screen: waits as ReadLatest, then writes the part
  // `clip` of the newest frame, which must be screenWidth x screenHeight,
  // into 24-bit rows that hold the caller's rectangle starting at left, top
  // (`height` rows of `lineBytes` bytes at `bits`).
  RectRead ReadLatestRect(int timeoutMs, int32_t screenWidth, int32_t screenHeight,
                          const ClippedRect& clip, int32_t left, int32_t top, int32_t height,
                          uint8_t* bits, int32_t lineBytes, std::string& problem);

  // True once the stream has ended or failed: it delivers no more frames.
  bool Ended() const;

  // How many frames the stream has delivered so far.
  uint64_t FramesDelivered() const;

  // The newest frame kept for a reader on another thread: the stream does
  // not take its buffer back until the next KeepLatest or ReleaseKept (or
  // until the stream itself takes every buffer back, see SetKeptGone).
  // Waits as ReadLatest; false, with `problem` saying why, when no frame came.
  bool KeepLatest(int timeoutMs, ShmFrame& frame, std::string& problem);
  // Gives the kept frame back to the stream.
  void ReleaseKept();
  // Called on PipeWire's thread right before the kept frame's buffer goes
  // away (the stream changes its format or ends); when it returns, nothing
  // reads the frame any more. It must not wait for a call of this object.
  void SetKeptGone(std::function<void()> gone);

  // What changed between frames, from the damage each buffer carries
  // (SPA_META_VideoDamage) or, without it, the whole frame: the stream
  // delivers frames only when something changed. A stamp taken before a
  // read vouches for the rectangle while no later frame changed it. A
  // buffer that cannot be read, a new format, a stream that stopped: any
  // doubt is a change of everything. 0 when the stream has failed.
  uint64_t DamageStamp() const;
  bool UnchangedSince(uint64_t stamp, int32_t left, int32_t top, int32_t width,
                      int32_t height) const;

 private:
  PipeWireFrames() = default;
  bool Open(uint32_t nodeId, std::string& error);
  bool Usable(const pw_buffer* buffer) const;
  // With the loop locked: waits for a frame; false with `problem` when none.
  bool AwaitLatest(int timeoutMs, std::string& problem);
  void ReleaseKeptLocked();
  // Logs what a buffer the stream delivered changed.
  void LogDamage(const pw_buffer* buffer, bool usable);
  ShmFrame FrameOf(const pw_buffer* buffer) const;
  void OnFormat(const spa_pod* param);
  void OnProcess();
  void OnState(int state, const char* error);
  void OnRemoveBuffer(pw_buffer* buffer);
  void Drop();

  friend struct PipeWireFramesEvents;

  int m_remoteFd = -1;  // the remote to connect on, else PipeWire's own
  pw_thread_loop* m_loop = nullptr;
  pw_context* m_context = nullptr;
  pw_core* m_core = nullptr;
  pw_stream* m_stream = nullptr;
  void* m_listener = nullptr;  // the stream's spa_hook

  // Guarded by the loop's lock.
  pw_buffer* m_latest = nullptr;
  bool m_formatKnown = false;  // negotiated, in a layout the grab reads
  uint32_t m_format = 0;       // the buffers' wl_shm format
  int32_t m_width = 0;
  int32_t m_height = 0;
  bool m_failed = false;
  std::string m_failure;
  uint64_t m_delivered = 0;
  pw_buffer* m_kept = nullptr;
  std::function<void()> m_keptGone;
  DamageLog m_damage;
};

}  // namespace brellix::platform
