/*
 * Serves Wayland clients from a private thread and answers their screen captures with computed
 * pixels. A capture request makes a frame object and announces the buffer formats on offer; the
 * client's later copy request fills its shared-memory buffer and is answered with ready or failed.
 * The settings decide formats, row order and failure, and stay unchanged after construction. Once
 * the thread runs, the display belongs to it, so calls from outside go through a single task slot
 * that an eventfd wakes. Teardown stops and joins the thread before it touches the display again.
 */
#include "tests/wayland/FakeCompositor.h"

#include <sys/eventfd.h>
#include <unistd.h>
#include <wayland-server.h>

#include <chrono>
#include <cstring>

#include "wlr-screencopy-unstable-v1-server-protocol.h"
#include "wlr-virtual-pointer-unstable-v1-server-protocol.h"

namespace brellix::test {

// The request handlers below are free functions, which cannot reach the compositor's private
// members; the class names this struct its friend so that they get just the settings and the
// capture counter.
struct FakeCompositorAccess {
  static const FakeCompositor::Settings& Settings(FakeCompositor* c) { return c->m_settings; }
  static void Counted(FakeCompositor* c) { ++c->m_captures; }
};

namespace {

// Little-endian words of each format's channels, as the client reads them.
uint32_t Pack(uint32_t format, uint32_t rgb) {
  const uint32_t r = rgb >> 16 & 0xff;
  const uint32_t g = rgb >> 8 & 0xff;
  const uint32_t b = rgb & 0xff;
  // Widens 8 bits to 10 by repeating the top two bits at the bottom, so that both ends of the
  // range are kept: 0x00 gives 0, 0x80 gives 514 and 0xff gives 1023. A plain shift would end at
  // 1020.
  auto ten = [](uint32_t v) { return v << 2 | v >> 6; };
  // Alpha, or the unused bits in its place, is set to ones. The colour 0x112233 becomes 0xff112233
  // as ARGB8888, 0xff332211 as ABGR8888 and 0x112233ff as RGBA8888.
  switch (format) {
    case WL_SHM_FORMAT_ARGB8888:
    case WL_SHM_FORMAT_XRGB8888:
      return 0xffu << 24 | r << 16 | g << 8 | b;
    case WL_SHM_FORMAT_ABGR8888:
    case WL_SHM_FORMAT_XBGR8888:
      return 0xffu << 24 | b << 16 | g << 8 | r;
    case WL_SHM_FORMAT_RGBA8888:
    case WL_SHM_FORMAT_RGBX8888:
      return r << 24 | g << 16 | b << 8 | 0xff;
    case WL_SHM_FORMAT_BGRA8888:
    case WL_SHM_FORMAT_BGRX8888:
      return b << 24 | g << 16 | r << 8 | 0xff;
    case WL_SHM_FORMAT_ARGB2101010:
    case WL_SHM_FORMAT_XRGB2101010:
      return 3u << 30 | ten(r) << 20 | ten(g) << 10 | ten(b);
    case WL_SHM_FORMAT_ABGR2101010:
    case WL_SHM_FORMAT_XBGR2101010:
      return 3u << 30 | ten(b) << 20 | ten(g) << 10 | ten(r);
    case WL_SHM_FORMAT_RGBA1010102:
    case WL_SHM_FORMAT_RGBX1010102:
      return ten(r) << 22 | ten(g) << 12 | ten(b) << 2 | 3u;
    case WL_SHM_FORMAT_BGRA1010102:
    case WL_SHM_FORMAT_BGRX1010102:
      return ten(b) << 22 | ten(g) << 12 | ten(r) << 2 | 3u;
    default:
      return rgb;  // formats the client cannot read: any bits
  }
}

// What a copy needs to know about its capture request. It lives on the heap as the frame
// resource's user data and is freed by that resource's destructor.
struct Frame {
  FakeCompositor* Owner;
  int32_t Width;
  int32_t Height;
  int32_t Left;  // the region's origin on the output
  int32_t Top;
};

// Does the whole copy before it returns, so a client gets its answer in the same turn of the loop.
// A buffer that is not shared memory is answered with "failed", just as the FailCopies setting is.
void FrameCopy(wl_client*, wl_resource* resource, wl_resource* bufferResource) {
  auto* frame = static_cast<Frame*>(wl_resource_get_user_data(resource));
  const auto& settings = FakeCompositorAccess::Settings(frame->Owner);
  wl_shm_buffer* buffer = wl_shm_buffer_get(bufferResource);
  if (settings.FailCopies || buffer == nullptr) {
    zwlr_screencopy_frame_v1_send_failed(resource);
    return;
  }
  // Rows are placed by the client buffer's own stride, which need not be the one offered.
  const int32_t stride = wl_shm_buffer_get_stride(buffer);
  const uint32_t format = wl_shm_buffer_get_format(buffer);
  // Between begin and end, libwayland catches the fault that a client causes by shrinking its
  // memory pool, which would otherwise kill the test process.
  wl_shm_buffer_begin_access(buffer);
  auto* data = static_cast<uint8_t*>(wl_shm_buffer_get_data(buffer));
  for (int32_t y = 0; y < frame->Height; ++y) {
    // With 48 rows, an inverted frame puts picture row 0 into buffer row 47 and row 47 into buffer
    // row 0.
    const int32_t row = settings.YInvert ? frame->Height - 1 - y : y;
    for (int32_t x = 0; x < frame->Width; ++x) {
      // The colour depends on the place on the output, not in the region: the first pixel of a
      // region at (5, 7) is Pixel(5, 7).
      const uint32_t word = Pack(format, FakeCompositor::Pixel(frame->Left + x, frame->Top + y));
      std::memcpy(data + static_cast<size_t>(row) * stride + 4 * static_cast<size_t>(x), &word, 4);
    }
  }
  wl_shm_buffer_end_access(buffer);
  // The flags must go out before ready, which ends the frame; the client needs them to know the
  // row order.
  zwlr_screencopy_frame_v1_send_flags(
      resource, settings.YInvert ? ZWLR_SCREENCOPY_FRAME_V1_FLAGS_Y_INVERT : 0);
  zwlr_screencopy_frame_v1_send_ready(resource, 0, 0, 0);
}

void DestroyResource(wl_client*, wl_resource* resource) {
  wl_resource_destroy(resource);
}

// Answers at once like a plain copy; it neither waits for a change on the output nor reports
// damage.
void FrameCopyWithDamage(wl_client* client, wl_resource* resource, wl_resource* buffer) {
  FrameCopy(client, resource, buffer);
}

const struct zwlr_screencopy_frame_v1_interface kFrameImpl = {FrameCopy, DestroyResource,
                                                              FrameCopyWithDamage};

// Counts the request before anything else, so captures that later fail are counted too.
void StartFrame(wl_client* client, wl_resource* manager, uint32_t id, int32_t left, int32_t top,
                int32_t width, int32_t height) {
  auto* owner = static_cast<FakeCompositor*>(wl_resource_get_user_data(manager));
  FakeCompositorAccess::Counted(owner);
  const auto& settings = FakeCompositorAccess::Settings(owner);
  wl_resource* resource = wl_resource_create(client, &zwlr_screencopy_frame_v1_interface,
                                             wl_resource_get_version(manager), id);
  std::vector<uint32_t> formats = settings.Formats;
  if (formats.empty()) formats.push_back(WL_SHM_FORMAT_XRGB8888);
  auto* frame = new Frame{owner, width, height, left, top};
  // The resource owns the frame: this runs when the client destroys it and also when the client's
  // connection ends.
  wl_resource_set_implementation(resource, &kFrameImpl, frame, [](wl_resource* r) {
    delete static_cast<Frame*>(wl_resource_get_user_data(r));
  });
  // Every format is offered with four bytes a pixel, so a width of 64 gives a stride of 256 even
  // for a format that is narrower.
  for (uint32_t format : formats) {
    zwlr_screencopy_frame_v1_send_buffer(resource, format, static_cast<uint32_t>(width),
                                         static_cast<uint32_t>(height),
                                         static_cast<uint32_t>(width) * 4);
  }
  // The buffer_done event exists from version 3 on; an older client must not be sent it.
  if (wl_resource_get_version(resource) >= 3) zwlr_screencopy_frame_v1_send_buffer_done(resource);
}

// The cursor flag and the output argument are ignored, as there is just one output.
void CaptureOutput(wl_client* client, wl_resource* manager, uint32_t id, int32_t, wl_resource*) {
  const auto& settings = FakeCompositorAccess::Settings(
      static_cast<FakeCompositor*>(wl_resource_get_user_data(manager)));
  StartFrame(client, manager, id, 0, 0, settings.Width, settings.Height);
}

void CaptureRegion(wl_client* client, wl_resource* manager, uint32_t id, int32_t, wl_resource*,
                   int32_t x, int32_t y, int32_t width, int32_t height) {
  StartFrame(client, manager, id, x, y, width, height);
}

const struct zwlr_screencopy_manager_v1_interface kScreencopyImpl = {CaptureOutput, CaptureRegion,
                                                                     DestroyResource};

// The virtual pointer takes every request and does nothing with it.
const struct zwlr_virtual_pointer_v1_interface kPointerImpl = {
    [](wl_client*, wl_resource*, uint32_t, wl_fixed_t, wl_fixed_t) {},
    [](wl_client*, wl_resource*, uint32_t, uint32_t, uint32_t, uint32_t, uint32_t) {},
    [](wl_client*, wl_resource*, uint32_t, uint32_t, uint32_t) {},
    [](wl_client*, wl_resource*, uint32_t, uint32_t, wl_fixed_t) {},
    [](wl_client*, wl_resource*) {},
    [](wl_client*, wl_resource*, uint32_t) {},
    [](wl_client*, wl_resource*, uint32_t, uint32_t) {},
    [](wl_client*, wl_resource*, uint32_t, uint32_t, wl_fixed_t, int32_t) {},
    DestroyResource};

void MakePointer(wl_client* client, wl_resource* manager, uint32_t id) {
  wl_resource* resource = wl_resource_create(client, &zwlr_virtual_pointer_v1_interface,
                                             wl_resource_get_version(manager), id);
  wl_resource_set_implementation(resource, &kPointerImpl, nullptr, nullptr);
}

// The two ways to create a pointer differ in an output argument, which is dropped here. Entries
// stand in the protocol's request order.
const struct zwlr_virtual_pointer_manager_v1_interface kPointerManagerImpl = {
    [](wl_client* client, wl_resource* manager, wl_resource*, uint32_t id) {
      MakePointer(client, manager, id);
    },
    DestroyResource,
    [](wl_client* client, wl_resource* manager, wl_resource*, wl_resource*, uint32_t id) {
      MakePointer(client, manager, id);
    }};

const struct wl_output_interface kOutputImpl = {DestroyResource};

}  // namespace

// A pure function of the position, so a test can work out the expected colour by itself. Each
// channel wraps at 256; Pixel(9, 9) is 101, 121, 126, that is 0x65797e.
uint32_t FakeCompositor::Pixel(int x, int y) {
  return static_cast<uint32_t>((x * 7 + y * 3 + 11) & 0xff) << 16 |
         static_cast<uint32_t>((y * 9 + 40) & 0xff) << 8 |
         static_cast<uint32_t>((x * 13 + y) & 0xff);
}

FakeCompositor::FakeCompositor(Settings settings) : m_settings(std::move(settings)) {
  m_display = wl_display_create();
  const char* socket = wl_display_add_socket_auto(m_display);
  // Without a socket no thread, eventfd or event source is made; the destructor checks for each of
  // them.
  if (socket == nullptr) return;
  m_socket = socket;
  wl_display_init_shm(m_display);
  for (uint32_t format : m_settings.Formats) {
    // libwayland announces these two formats by itself once shared memory is set up; the others
    // have to be added.
    if (format != WL_SHM_FORMAT_ARGB8888 && format != WL_SHM_FORMAT_XRGB8888) {
      wl_display_add_shm_format(m_display, format);
    }
  }
  // Kept in a member, unlike the other globals, because RemoveOutput destroys it.
  m_output = wl_global_create(
      m_display, &wl_output_interface, 3, this,
      [](wl_client* client, void* data, uint32_t version, uint32_t id) {
        auto* self = static_cast<FakeCompositor*>(data);
        wl_resource* resource =
            wl_resource_create(client, &wl_output_interface, static_cast<int>(version), id);
        wl_resource_set_implementation(resource, &kOutputImpl, self, nullptr);
        wl_output_send_geometry(resource, 0, 0, 300, 200, WL_OUTPUT_SUBPIXEL_UNKNOWN, "Brellix",
                                "Fake", WL_OUTPUT_TRANSFORM_NORMAL);
        wl_output_send_mode(resource, WL_OUTPUT_MODE_CURRENT, self->m_settings.Width,
                            self->m_settings.Height, 60000);
        wl_output_send_scale(resource, 1);
        // Done closes the batch, so the client takes size and scale together.
        wl_output_send_done(resource);
      });
  wl_global_create(m_display, &zwlr_screencopy_manager_v1_interface, 3, this,
                   [](wl_client* client, void* data, uint32_t version, uint32_t id) {
                     wl_resource* resource =
                         wl_resource_create(client, &zwlr_screencopy_manager_v1_interface,
                                            static_cast<int>(version), id);
                     // The compositor goes in as the manager's user data, where the capture
                     // handlers look for it.
                     wl_resource_set_implementation(resource, &kScreencopyImpl, data, nullptr);
                   });
  wl_global_create(m_display, &zwlr_virtual_pointer_manager_v1_interface, 2, this,
                   [](wl_client* client, void* data, uint32_t version, uint32_t id) {
                     wl_resource* resource =
                         wl_resource_create(client, &zwlr_virtual_pointer_manager_v1_interface,
                                            static_cast<int>(version), id);
                     wl_resource_set_implementation(resource, &kPointerManagerImpl, data, nullptr);
                   });
  m_wakeFd = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
  m_wakeSource = wl_event_loop_add_fd(
      wl_display_get_event_loop(m_display), m_wakeFd, WL_EVENT_READABLE,
      [](int fd, uint32_t, void* data) {
        // Reading sets the eventfd's count back to zero; left unread, it would stay readable and
        // wake the loop again and again.
        uint64_t count;
        (void)read(fd, &count, sizeof count);
        auto* self = static_cast<FakeCompositor*>(data);
        // The lock is held while the task runs, so a task must not call RunInLoop itself.
        std::lock_guard lock(self->m_taskMutex);
        if (self->m_task != nullptr) {
          self->m_task(self);
          self->m_task = nullptr;
          self->m_taskDone = true;
        }
        return 0;
      },
      this);
  // Started last, when everything the loop uses is in place.
  m_thread = std::thread([this] { Run(); });
}

FakeCompositor::~FakeCompositor() {
  if (m_thread.joinable()) {
    // Setting the flag from a task also wakes the loop, which would otherwise sleep for up to 100
    // ms.
    RunInLoop([](FakeCompositor* self) { self->m_stop = true; });
    m_thread.join();
  }
  // The source goes before the display, which owns the event loop, and before its descriptor is
  // closed.
  if (m_wakeSource != nullptr) wl_event_source_remove(m_wakeSource);
  if (m_display != nullptr) {
    // Destroying the display does not disconnect clients, so they are ended first; this is what a
    // client sees as the compositor ending.
    wl_display_destroy_clients(m_display);
    wl_display_destroy(m_display);
  }
  if (m_wakeFd >= 0) close(m_wakeFd);
}

void FakeCompositor::Run() {
  wl_event_loop* loop = wl_display_get_event_loop(m_display);
  while (!m_stop) {
    // Sends what the last round's handlers queued before the loop sleeps again; otherwise a client
    // would wait for its answer.
    wl_display_flush_clients(m_display);
    wl_event_loop_dispatch(loop, 100);
  }
}

// Hands a task to the loop's thread and waits for it, for about a second at most (500 waits of 2
// ms). There is one slot, so calls must not overlap, and a task is a plain function pointer that
// can capture nothing.
void FakeCompositor::RunInLoop(void (*task)(FakeCompositor*)) {
  {
    std::lock_guard lock(m_taskMutex);
    // The task is stored before the wake-up is written, so the handler finds it there.
    m_task = task;
    m_taskDone = false;
  }
  const uint64_t one = 1;
  (void)write(m_wakeFd, &one, sizeof one);
  for (int i = 0; i < 500; ++i) {
    {
      std::lock_guard lock(m_taskMutex);
      if (m_taskDone) return;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
}

void FakeCompositor::RemoveOutput() {
  RunInLoop([](FakeCompositor* self) {
    // Clients are told that the global is gone. A capture asked for after this would still be
    // served and counted, since the handlers do not look at m_output. A second call finds null and
    // does nothing.
    if (self->m_output != nullptr) wl_global_destroy(self->m_output);
    self->m_output = nullptr;
    // Flushed within the task, so the news is sent before the caller goes on.
    wl_display_flush_clients(self->m_display);
  });
}

}  // namespace brellix::test
