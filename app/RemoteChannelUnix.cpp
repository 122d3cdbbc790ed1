// The channel's private place on Unix: a directory of the user's runtime
// directory (or of /tmp where there is none) that only the user can enter,
// and the peer's user id from the kernel for each connection.
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QDir>
#include <cerrno>
#include <cstring>

#include "app/RemoteChannel.h"

namespace brellix {

namespace {

// The directory exists as a real directory of this user that nobody else
// may enter; it is made so when missing.
bool MakePrivateDirectory(const QString& path, QString& error) {
  const QByteArray native = QFile::encodeName(path);
  if (::mkdir(native.constData(), 0700) != 0 && errno != EEXIST) {
    error = QStringLiteral("cannot create %1: %2")
                .arg(path, QString::fromLocal8Bit(std::strerror(errno)));
    return false;
  }
  struct stat info {};
  if (::lstat(native.constData(), &info) != 0 || !S_ISDIR(info.st_mode)) {
    error = QStringLiteral("%1 is not a directory").arg(path);
    return false;
  }
  if (info.st_uid != ::geteuid() || (info.st_mode & 077) != 0) {
    error = QStringLiteral("%1 is open to other users").arg(path);
    return false;
  }
  return true;
}

}  // namespace

bool PrivateChannelDirectory(QString& directory, QString& error) {
  const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
  directory = runtime.isEmpty()
                  ? QDir(QDir::tempPath()).filePath(QStringLiteral("brellix-%1").arg(::geteuid()))
                  : QDir(runtime).filePath(QStringLiteral("brellix"));
  return MakePrivateDirectory(directory, error);
}

QString ChannelSocketName(const QString& directory, const QString& key) {
  return QDir(directory).filePath(key + QStringLiteral(".socket"));
}

bool PeerIsThisUser(qintptr socketDescriptor) {
  struct ucred peer {};
  socklen_t size = sizeof(peer);
  if (::getsockopt(static_cast<int>(socketDescriptor), SOL_SOCKET, SO_PEERCRED, &peer, &size) != 0)
    return false;
  return peer.uid == ::geteuid();
}

}  // namespace brellix
