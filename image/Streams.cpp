#include "image/Streams.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <stdexcept>

namespace brellix {

int32_t TMemoryStream::Read(void* buffer, int32_t count) {
  const int64_t size = Size();
  if (count <= 0 || buffer == nullptr || m_position >= size) return 0;
  const int64_t available = size - m_position;
  const int32_t n = static_cast<int32_t>(std::min<int64_t>(count, available));
  std::memcpy(buffer, m_bytes.data() + m_position, static_cast<size_t>(n));
  m_position += n;
  return n;
}

int32_t TMemoryStream::Write(const void* buffer, int32_t count) {
  if (count <= 0 || buffer == nullptr) return 0;
  // A position beyond anything memory can hold takes nothing.
  if (m_position > static_cast<int64_t>(m_bytes.max_size()) - count) return 0;
  const int64_t end = m_position + count;
  if (end > Size()) {
    // Growing past the end: bytes between the old end and the position (after
    // a seek beyond the end) read as zero. A stream that cannot grow takes nothing.
    try {
      m_bytes.resize(static_cast<size_t>(end));
    } catch (const std::bad_alloc&) {
      return 0;
    } catch (const std::length_error&) {
      return 0;
    }
  }
  std::memcpy(m_bytes.data() + m_position, buffer, static_cast<size_t>(count));
  m_position = end;
  return count;
}

void TMemoryStream::SetPosition(int64_t position) {
  m_position = std::max<int64_t>(position, 0);
}

}  // namespace brellix
