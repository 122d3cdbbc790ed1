#pragma once

#include <cstddef>
#include <cstdint>

struct wl_shm;
struct wl_shm_pool;
struct wl_buffer;

namespace brellix::platform {

// One shared-memory buffer handed to the compositor for it to copy a frame
// into: a memory file mapped here and shared as a pool, with one buffer of
// the last requested format and size. The file grows only; the buffer is
// made anew only when its format or size changes.
class WaylandShmBuffer {
 public:
  explicit WaylandShmBuffer(::wl_shm* shm) : m_shm(shm) {}
  ~WaylandShmBuffer() { Release(); }
  WaylandShmBuffer(const WaylandShmBuffer&) = delete;
  WaylandShmBuffer& operator=(const WaylandShmBuffer&) = delete;

  // A buffer of this wl_shm format and size; false when no shared memory
  // can be had (then there is no buffer).
  bool Prepare(uint32_t format, int32_t width, int32_t height, int32_t stride);
  ::wl_buffer* Buffer() const { return m_buffer; }
  const uint8_t* Memory() const { return m_memory; }
  void Release();

 private:
  ::wl_shm* m_shm;
  int m_fd = -1;
  uint8_t* m_memory = nullptr;
  size_t m_memoryBytes = 0;
  ::wl_shm_pool* m_pool = nullptr;
  ::wl_buffer* m_buffer = nullptr;
  uint32_t m_format = 0;
  int32_t m_width = 0;
  int32_t m_height = 0;
  int32_t m_stride = 0;
};

}  // namespace brellix::platform
