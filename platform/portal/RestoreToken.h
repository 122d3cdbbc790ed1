#pragma once

#include <string>

namespace brellix::platform {

// The restore token of the desktop portal's remote-desktop session: what
// lets the next start share the screen again without asking the user. It is
// kept in one file, readable and writable by its owner alone (0600) from the
// moment it exists, and never printed: whoever holds it may drive the
// pointer without a question.
class RestoreToken {
 public:
  // The file in the program's config folder.
  static RestoreToken InConfigFolder();
  explicit RestoreToken(std::string path) : m_path(std::move(path)) {}

  // The kept token; empty when there is none, or the file holds something
  // that is no token (it is dropped then).
  std::string Load() const;
  // Replaces the kept token (written to a new private file, then renamed
  // over the old one); false with `error` when the folder cannot be written.
  bool Save(const std::string& token, std::string& error) const;
  // Forgets the kept token.
  void Drop() const;

  const std::string& Path() const { return m_path; }

  // A token as the portal gives them: printable ASCII, at most 256 bytes.
  static bool LooksLikeToken(const std::string& token);

 private:
  std::string m_path;
};

// The program's config folder (Qt's AppConfigLocation for Brellix), where
// the portal's token is kept; empty without a home.
std::string PortalConfigFolder();

}  // namespace brellix::platform
