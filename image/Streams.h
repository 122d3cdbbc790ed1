#pragma once

#include <cstdint>
#include <vector>

namespace brellix {

// The byte stream the pixel buffer and the picture text work on: Read and
// Write at the current position, each answering how many bytes it moved.
class TStream {
 public:
  virtual ~TStream() = default;
  virtual int32_t Read(void* buffer, int32_t count) = 0;
  virtual int32_t Write(const void* buffer, int32_t count) = 0;
  virtual int64_t Position() const = 0;
  virtual void SetPosition(int64_t position) = 0;
  virtual int64_t Size() const = 0;
};

// A stream held in memory; it grows as it is written.
class TMemoryStream : public TStream {
 public:
  TMemoryStream() = default;
  explicit TMemoryStream(std::vector<uint8_t> bytes) : m_bytes(std::move(bytes)) {}

  int32_t Read(void* buffer, int32_t count) override;
  int32_t Write(const void* buffer, int32_t count) override;
  int64_t Position() const override { return m_position; }
  void SetPosition(int64_t position) override;
  int64_t Size() const override { return static_cast<int64_t>(m_bytes.size()); }

  const std::vector<uint8_t>& Bytes() const { return m_bytes; }

 private:
  std::vector<uint8_t> m_bytes;
  int64_t m_position = 0;
};

}  // namespace brellix
