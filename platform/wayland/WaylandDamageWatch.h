#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "platform/DamageLog.h"
#include "platform/wayland/WaylandDisplay.h"
#include "platform/wayland/WaylandShmBuffer.h"

struct zwlr_screencopy_frame_v1;

namespace brellix::platform {

// Tells when the primary output of a wlroots compositor changes, through a
// standing "copy with damage" of the screen-capture protocol: the compositor
// finishes such a copy only at the first frame that has changes since this
// client's last one, and then names the changed part. While the copy stands
// unfinished, nothing has changed; once it is finished its damage is logged
// and another copy is asked for. A still screen thus costs the compositor
// nothing and a question one round trip.
//
// The compositor looks for changes only when it makes a frame, so a copy
// just asked for vouches for nothing until a frame has passed it: a plain
// copy sent after it and finished while it still stands proves that (see
// BeforeCopy). Any doubt is logged as a change of everything: the first
// copy, a failed one, one without damage, a turned output (its damage is in
// the unturned buffer's pixels), the output changed or replaced.
class WaylandDamageWatch {
 public:
  WaylandDamageWatch(std::shared_ptr<WaylandDisplay> display, uint32_t outputName);
  ~WaylandDamageWatch();
  WaylandDamageWatch(const WaylandDamageWatch&) = delete;
  WaylandDamageWatch& operator=(const WaylandDamageWatch&) = delete;

  // Hears everything the compositor has sent until now (a round trip) and
  // keeps a copy standing. False when the watch can tell nothing: the
  // compositor offers no copy with damage, it failed too often, the
  // connection is broken.
  bool Update();
  // The log's current stamp, 0 when the watch tells nothing.
  uint64_t Stamp() const;
  // True only when the standing copy vouches that the rectangle (in screen
  // pixels) has kept its pixels since `stamp`.
  bool UnchangedSince(uint64_t stamp, int32_t left, int32_t top, int32_t width,
                      int32_t height) const;

  // Around a plain copy of the output: BeforeCopy right before the copy is
  // asked for names the standing copy (0 for none); AfterCopy, once that
  // copy is finished, confirms the standing copy if it still stands: a
  // frame has passed it without changes.
  uint64_t BeforeCopy() const;
  void AfterCopy(uint64_t standing);

  // The frame's events; public only for the listener table.
  void OnBuffer(uint32_t format, uint32_t width, uint32_t height, uint32_t stride);
  void OnBuffersDone();
  void OnDamage(uint32_t x, uint32_t y, uint32_t width, uint32_t height);
  void OnReady();
  void OnFailed();

 private:
  enum class State { Idle, Offered, Standing };

  // Asks for a new standing copy of the output.
  void Ask(const WaylandOutput& output);
  void DropFrame();
  // The standing copy ended without telling what changed.
  void Doubt();

  std::shared_ptr<WaylandDisplay> m_display;
  uint32_t m_outputName;
  bool m_usable = false;
  int m_failures = 0;
  WaylandShmBuffer m_buffer;
  DamageLog m_log;

  ::zwlr_screencopy_frame_v1* m_frame = nullptr;
  State m_state = State::Idle;
  struct Offer {
    uint32_t Format = 0;
    int32_t Width = 0;
    int32_t Height = 0;
    int32_t Stride = 0;
  };
  bool m_offered = false;
  Offer m_offer;
  std::vector<DamageRect> m_damage;
  // Every copy asked for counts one; m_confirmed names the one a frame has
  // passed.
  uint64_t m_standing = 0;
  uint64_t m_confirmed = 0;
  // The output as the standing copy was asked for.
  int32_t m_modeWidth = 0;
  int32_t m_modeHeight = 0;
  int32_t m_transform = 0;
  int32_t m_scale = 1;
};

}  // namespace brellix::platform
