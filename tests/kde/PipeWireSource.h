#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

struct pw_context;
struct pw_core;
struct pw_stream;
struct pw_thread_loop;

namespace brellix::test {

// A PipeWire video node of its own for the tests of a screen that reads a
// screen-cast stream: pictures of a fixed size, bytes blue, green, red and
// one unused, sent only when a test says so, as a compositor sends a picture
// only when something was drawn. The node drives itself, so no other
// program's timing decides when a picture arrives.
class PipeWireSource {
 public:
  // Empty, with a one-line `error`, when PipeWire cannot be reached or the
  // node does not come up.
  static std::unique_ptr<PipeWireSource> Start(int32_t width, int32_t height, std::string& error);
  ~PipeWireSource();
  PipeWireSource(const PipeWireSource&) = delete;
  PipeWireSource& operator=(const PipeWireSource&) = delete;

  uint32_t NodeId() const { return m_node; }
  // Sends one picture whose pixel (x, y) is pixel(x, y) as 0xRRGGBB; waits
  // until a reader is linked and the picture has left. False when it could
  // not be sent.
  bool Send(const std::function<uint32_t(int32_t, int32_t)>& pixel);

 private:
  PipeWireSource() = default;
  friend struct PipeWireSourceEvents;
  void OnState(int state);
  void OnFormat();
  void OnProcess();

  int32_t m_width = 0;
  int32_t m_height = 0;
  pw_thread_loop* m_loop = nullptr;
  pw_context* m_context = nullptr;
  pw_core* m_core = nullptr;
  pw_stream* m_stream = nullptr;
  void* m_listener = nullptr;
  uint32_t m_node = 0;
  // Guarded by the loop's lock.
  bool m_streaming = false;
  bool m_failed = false;
  const std::function<uint32_t(int32_t, int32_t)>* m_pending = nullptr;
  bool m_sent = false;
};

}  // namespace brellix::test
