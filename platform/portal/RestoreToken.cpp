/*
 * Keeps one string in a file of the config folder from one run to the next. Load and Save apply
 * the same check to it, and a string that fails the check takes the kept file with it through
 * Drop. The path is the object's whole state, so each call works on the disk anew; an empty path
 * makes Load return nothing, Save fail and Drop do nothing.
 */
#include "platform/portal/RestoreToken.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>

namespace brellix::platform {

namespace {

constexpr const char* kFileName = "portal-restore-token";
constexpr size_t kMaxToken = 256;

}  // namespace

RestoreToken RestoreToken::InConfigFolder() {
  const std::string folder = PortalConfigFolder();
  // Without a folder the path stays empty; adding the name anyway would point at the root folder.
  return RestoreToken(folder.empty() ? std::string() : folder + "/" + kFileName);
}

bool RestoreToken::LooksLikeToken(const std::string& token) {
  if (token.empty() || token.size() > kMaxToken) return false;
  for (const char c : token) {
    if (c < 0x21 || c > 0x7e) return false;
  }
  return true;
}

std::string RestoreToken::Load() const {
  if (m_path.empty()) return {};
  const int fd = open(m_path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
  if (fd < 0) return {};
  // Room for 256 bytes, the newline and one byte more: a file of 258 bytes or longer fills it and
  // still leaves at least 257 after a newline is cut, which the check refuses.
  char buffer[kMaxToken + 2];
  size_t length = 0;
  ssize_t got = 0;
  while (length < sizeof buffer && (got = read(fd, buffer + length, sizeof buffer - length)) > 0) {
    length += static_cast<size_t>(got);
  }
  close(fd);
  std::string token(buffer, length);
  if (!token.empty() && token.back() == '\n') token.pop_back();
  if (got < 0 || !LooksLikeToken(token)) {
    // Damaged or foreign: the portal would only refuse it.
    Drop();
    return {};
  }
  return token;
}

bool RestoreToken::Save(const std::string& token, std::string& error) const {
  if (m_path.empty()) {
    error = "no config folder for the portal's restore token";
    return false;
  }
  if (!LooksLikeToken(token)) {
    error = "the portal gave a restore token that cannot be kept";
    Drop();
    return false;
  }
  std::error_code ignored;
  const std::filesystem::path path(m_path);
  std::filesystem::create_directories(path.parent_path(), ignored);
  // Made with its final mode at once (the umask can only take rights away),
  // so that no other user can read it at any moment, then renamed over the
  // old token.
  std::string temporary = m_path + ".XXXXXX";
  // mkostemp writes the chosen name into the string, which rename and unlink use below.
  const int fd = mkostemp(temporary.data(), O_CLOEXEC);
  if (fd < 0) {
    error = "the restore token cannot be kept in " + path.parent_path().string() + ": " +
            std::strerror(errno);
    return false;
  }
  const std::string line = token + "\n";
  const bool written = fchmod(fd, 0600) == 0 &&
                       write(fd, line.data(), line.size()) == static_cast<ssize_t>(line.size()) &&
                       fsync(fd) == 0;
  // close may change errno, so the reason is taken first.
  const int saved = errno;
  close(fd);
  if (!written || rename(temporary.c_str(), m_path.c_str()) != 0) {
    error =
        std::string("the restore token cannot be kept: ") + std::strerror(written ? errno : saved);
    unlink(temporary.c_str());
    return false;
  }
  return true;
}

void RestoreToken::Drop() const {
  if (!m_path.empty()) unlink(m_path.c_str());
}

}  // namespace brellix::platform
