// The program's config folder in a build without Qt: the same folder as
// Qt's AppConfigLocation for Brellix, $XDG_CONFIG_HOME/Brellix.
#include <cstdlib>
#include <string>

#include "platform/portal/RestoreToken.h"

namespace brellix::platform {

std::string PortalConfigFolder() {
  const char* config = std::getenv("XDG_CONFIG_HOME");
  if (config != nullptr && config[0] == '/') return std::string(config) + "/Brellix";
  const char* home = std::getenv("HOME");
  if (home == nullptr || home[0] != '/') return {};
  return std::string(home) + "/.config/Brellix";
}

}  // namespace brellix::platform
