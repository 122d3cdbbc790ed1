#include "engine/uFunctionLinks.h"

#include <QDesktopServices>
#include <QString>
#include <QUrl>

#include "engine/ProductInfo.h"

namespace brellix {

namespace {

// QDesktopServices starts the desktop's handler (xdg-open on X11, the shell
// on Windows) detached, so the call does not wait for it. Its answer is
// dropped on purpose: nothing is reported to the user.
void OpenAddress(const QString& address) {
  const QUrl url(address, QUrl::StrictMode);
  if (url.isValid()) QDesktopServices::openUrl(url);
}

}  // namespace

bool OpenWebPage() {
  OpenAddress(QString::fromLatin1(ProductInfo::kWebPageAddress));
  return true;
}

bool OpenMailMessage() {
  OpenAddress(QStringLiteral("mailto:") + QString::fromLatin1(ProductInfo::kSupportMailAddress));
  return true;
}

}  // namespace brellix
