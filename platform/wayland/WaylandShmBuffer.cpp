/*
 * Keeps one mapped memory file and its wl_shm pool for reuse, and cuts a single buffer from the
 * pool's start for the frame size asked for last.
 */
#include "platform/wayland/WaylandShmBuffer.h"

#include <sys/mman.h>
#include <unistd.h>
#include <wayland-client.h>

namespace brellix::platform {

bool WaylandShmBuffer::Prepare(uint32_t format, int32_t width, int32_t height, int32_t stride) {
  if (m_buffer != nullptr && format == m_format && width == m_width && height == m_height &&
      stride == m_stride) {
    return true;
  }
  if (m_buffer != nullptr) {
    wl_buffer_destroy(m_buffer);
    m_buffer = nullptr;
  }
  // Multiplied as size_t, beyond the range of the 32-bit factors. After a frame of 8294400 bytes,
  // one of 1920000 keeps the mapping and gets only a new wl_buffer.
  const size_t needed = static_cast<size_t>(stride) * static_cast<size_t>(height);
  if (needed > m_memoryBytes) {
    // A larger frame than any before: a new file of exactly its size.
    Release();
    m_fd = memfd_create("brellix-screen", MFD_CLOEXEC);
    if (m_fd < 0) return false;
    // A new memory file is empty; it needs its length before mapped pages can be touched.
    if (ftruncate(m_fd, static_cast<off_t>(needed)) != 0) {
      Release();
      return false;
    }
    void* memory = mmap(nullptr, needed, PROT_READ | PROT_WRITE, MAP_SHARED, m_fd, 0);
    if (memory == MAP_FAILED) {
      Release();
      return false;
    }
    m_memory = static_cast<uint8_t*>(memory);
    m_memoryBytes = needed;
    m_pool = wl_shm_create_pool(m_shm, m_fd, static_cast<int32_t>(needed));
  }
  m_buffer = wl_shm_pool_create_buffer(m_pool, 0, width, height, stride, format);
  m_format = format;
  m_width = width;
  m_height = height;
  m_stride = stride;
  return m_buffer != nullptr;
}

// Resets each handle it frees, so it can be called again or on a half-built state; the null buffer
// makes the next Prepare start anew.
void WaylandShmBuffer::Release() {
  if (m_buffer != nullptr) wl_buffer_destroy(m_buffer);
  m_buffer = nullptr;
  if (m_pool != nullptr) wl_shm_pool_destroy(m_pool);
  m_pool = nullptr;
  if (m_memory != nullptr) munmap(m_memory, m_memoryBytes);
  m_memory = nullptr;
  m_memoryBytes = 0;
  if (m_fd >= 0) close(m_fd);
  m_fd = -1;
}

}  // namespace brellix::platform
