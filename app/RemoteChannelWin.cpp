// The channel's private place on Windows: the lock in the user's own
// temporary directory and a named pipe whose name carries the user; the pipe
// itself is opened to this user only (QLocalServer::UserAccessOption).
#include <QDir>

#include "app/RemoteChannel.h"

namespace brellix {

bool PrivateChannelDirectory(QString& directory, QString& error) {
  directory = QDir(QDir::tempPath()).filePath(QStringLiteral("Brellix"));
  if (QDir().mkpath(directory)) return true;
  error = QStringLiteral("cannot create %1").arg(directory);
  return false;
}

QString ChannelSocketName(const QString&, const QString& key) {
  return QStringLiteral("org.example.Brellix-%1-%2").arg(qEnvironmentVariable("USERNAME"), key);
}

bool PeerIsThisUser(qintptr) {
  return true;  // the pipe's access list admits this user only
}

}  // namespace brellix
