// The program's config folder through Qt: AppConfigLocation, for Brellix
// also where a process (brellix-find, a test) has set no application name.
#include <QCoreApplication>
#include <QStandardPaths>

#include "platform/portal/RestoreToken.h"

namespace brellix::platform {

std::string PortalConfigFolder() {
  QString folder = QStandardPaths::writableLocation(QStandardPaths::AppConfigLocation);
  if (folder.isEmpty()) return {};
  if (QCoreApplication::organizationName().isEmpty() &&
      QCoreApplication::applicationName().isEmpty()) {
    folder += QStringLiteral("/Brellix");
  }
  return folder.toStdString();
}

}  // namespace brellix::platform
