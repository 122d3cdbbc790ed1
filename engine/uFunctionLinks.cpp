#include "engine/uFunctionLinks.h"

#include <QCoreApplication>
#include <QDesktopServices>
#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QUrl>

#include "engine/ProductInfo.h"

namespace brellix {

namespace {

#if defined(Q_OS_UNIX) && !defined(Q_OS_MACOS)
// On X11 desktops the handler is xdg-open, as Qt itself would pick it. Qt
// starts it detached and so never learns that it found no browser or mail
// client; here it runs as a child whose exit status is watched. The call
// still returns at once: the answer comes through the event loop.
bool StartXdgOpen(const QUrl& url, const std::function<void()>& report) {
  const QString opener = QStandardPaths::findExecutable(QStringLiteral("xdg-open"));
  QCoreApplication* app = QCoreApplication::instance();
  if (opener.isEmpty() || app == nullptr) return false;
  auto* process = new QProcess(app);
  process->setProcessChannelMode(QProcess::ForwardedChannels);
  QObject::connect(process, &QProcess::finished, process,
                   [process, report](int code, QProcess::ExitStatus status) {
                     if (status != QProcess::NormalExit || code != 0) report();
                     process->deleteLater();
                   });
  QObject::connect(process, &QProcess::errorOccurred, process,
                   [process, report](QProcess::ProcessError error) {
                     if (error != QProcess::FailedToStart) return;
                     report();
                     process->deleteLater();
                   });
  // On a plain X desktop xdg-open may keep running as long as the browser
  // it started. When the program ends first, it is left alone (and so is
  // the browser) and no report is made any more.
  QObject::connect(app, &QCoreApplication::aboutToQuit, process, [process] {
    process->disconnect();
    process->setParent(nullptr);
  });
  process->start(opener, {url.toString(QUrl::FullyEncoded)});
  return true;
}
#endif

// Hands `address` to the desktop's handler for its kind; `shown` is what a
// failure report names.
bool OpenAddress(const QString& address, const QString& shown, const LinkFailed& failed) {
  const auto report = [failed, shown] {
    if (failed) failed(shown);
  };
  const QUrl url = address.startsWith(QLatin1Char('/')) || QDir::isAbsolutePath(address)
                       ? QUrl::fromLocalFile(address)
                       : QUrl(address, QUrl::StrictMode);
  if (url.isValid()) {
#if defined(Q_OS_UNIX) && !defined(Q_OS_MACOS)
    if (StartXdgOpen(url, report)) return true;
#endif
    // Elsewhere (and where no xdg-open is installed) Qt's own route: the
    // shell on Windows, a browser Qt finds itself on X11, or a handler the
    // program registered. It answers whether the handler started.
    if (QDesktopServices::openUrl(url)) return true;
  }
  report();
  return false;
}

}  // namespace

bool OpenWebPage(const LinkFailed& failed) {
  const QString address = QString::fromLatin1(ProductInfo::kWebPageAddress);
  return OpenAddress(address, address, failed);
}

bool OpenMailMessage(const LinkFailed& failed) {
  const QString address = QString::fromLatin1(ProductInfo::kSupportMailAddress);
  return OpenAddress(QStringLiteral("mailto:") + address, address, failed);
}

QString HelpPagePath() {
  const QString installed = QDir::cleanPath(QCoreApplication::applicationDirPath() +
                                            QStringLiteral("/../share/doc/brellix/index.html"));
  if (QFileInfo::exists(installed)) return installed;
#ifdef BRELLIX_SOURCE_HELP_PAGE
  const QString source = QStringLiteral(BRELLIX_SOURCE_HELP_PAGE);
  if (QFileInfo::exists(source)) return source;
#endif
  return installed;
}

bool OpenHelpPage(const LinkFailed& failed) {
  const QString page = HelpPagePath();
  if (!QFileInfo::exists(page)) {
    if (failed) failed(page);
    return false;
  }
  return OpenAddress(page, page, failed);
}

}  // namespace brellix
