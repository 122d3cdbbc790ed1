#pragma once

#include <cstdint>
#include <string>

struct _GDBusConnection;
struct _GMainContext;
struct _GVariant;

namespace brellix::platform {

// One call of the desktop portal that answers later, through a Request
// object: the caller names the request with a handle_token, so that the
// Response signal on the request's path
// (/org/freedesktop/portal/desktop/request/SENDER/TOKEN) is watched before
// the call is made and no answer can slip by.
class PortalRequest {
 public:
  // The portal's answers: 0 granted, 1 cancelled by the user, 2 otherwise ended.
  static constexpr uint32_t kGranted = 0;
  static constexpr uint32_t kCancelled = 1;

  PortalRequest(_GDBusConnection* connection, _GMainContext* context);
  ~PortalRequest();
  PortalRequest(const PortalRequest&) = delete;
  PortalRequest& operator=(const PortalRequest&) = delete;

  // The token to pass as the call's "handle_token".
  const std::string& Token() const { return m_token; }

  // Makes the call (its options must carry Token()) and waits up to
  // `timeoutMs` for the Response. False with `error` when the call failed
  // or no answer came; else the answer's code and results (owned by this).
  bool Call(const char* interface, const char* method, _GVariant* parameters, int timeoutMs,
            std::string& error);
  uint32_t Code() const { return m_code; }
  _GVariant* Results() const { return m_results; }

  // A fresh token for any handle_token option ("brellix_" and a number).
  static std::string NewToken();

 private:
  _GDBusConnection* m_connection;
  _GMainContext* m_context;
  std::string m_token;
  std::string m_path;
  unsigned m_watch = 0;
  bool m_answered = false;
  uint32_t m_code = 2;
  _GVariant* m_results = nullptr;
};

}  // namespace brellix::platform
