#include "app/RemoteChannel.h"

#include <QDir>
#include <QLocalServer>
#include <QLocalSocket>
#include <QPointer>
#include <QRegularExpression>
#include <QTimer>

namespace brellix {

namespace {

// A request is a command word, perhaps a percent-encoded path, and a
// newline; an answer is "ok" or "error" with one line of message. Anything
// longer is not one.
constexpr qint64 kLongestLine = 16384;
// A connection that sends no complete line within this time is dropped.
constexpr int kConnectionTimeoutMs = 5000;

// Sends the one answer line. The caller closes the connection once it has
// read it (or the connection's time runs out): a Windows pipe that the server
// closes first drops whatever the caller has not read yet.
void Reply(QLocalSocket* socket, const QByteArray& line) {
  socket->write(line);
  socket->flush();
}

QString SafeFileName(QString text) {
  text.replace(QRegularExpression(QStringLiteral("[^A-Za-z0-9._-]")), QStringLiteral("_"));
  return text.left(48);
}

}  // namespace

QString DisplayKey(const QString& waylandDisplay, const QString& x11Display) {
  if (!waylandDisplay.isEmpty()) return SafeFileName(QStringLiteral("wayland-") + waylandDisplay);
  if (x11Display.isEmpty()) return QStringLiteral("no-display");
  // [host]:display[.screen]; "unix" as the host is the local display.
  QString host = x11Display.section(QLatin1Char(':'), 0, -2);
  QString number = x11Display.section(QLatin1Char(':'), -1).section(QLatin1Char('.'), 0, 0);
  if (host == QLatin1String("unix")) host.clear();
  return SafeFileName(QStringLiteral("x11-") +
                      (host.isEmpty() ? QString() : host + QLatin1Char('-')) + number);
}

bool TRemoteChannel::Locate(TRemoteChannel& channel, QString& error) {
  QString directory;
  if (!PrivateChannelDirectory(directory, error)) return false;
  const QString key =
      DisplayKey(qEnvironmentVariable("WAYLAND_DISPLAY"), qEnvironmentVariable("DISPLAY"));
  channel.SocketName = ChannelSocketName(directory, key);
  channel.LockPath = QDir(directory).filePath(key + QStringLiteral(".lock"));
  return true;
}

QByteArray RemoteRequestLine(RemoteCommand command, const QString& path) {
  QByteArray line(RemoteCommandWord(command));
  if (!path.isEmpty()) line += ' ' + path.toUtf8().toPercentEncoding("/");
  return line;
}

bool ReadRemoteRequestLine(const QByteArray& line, RemoteCommand& command, QString& path) {
  const qsizetype blank = line.indexOf(' ');
  const QByteArray word = blank < 0 ? line : line.left(blank);
  if (!RemoteCommandFromWord(word.toStdString(), command)) return false;
  path.clear();
  if (blank >= 0) {
    const QByteArray encoded = line.mid(blank + 1);
    if (encoded.isEmpty() || encoded.contains(' ')) return false;
    path = QString::fromUtf8(QByteArray::fromPercentEncoding(encoded));
  }
  // Open and Save always name a file; Start may; the others never do.
  const bool fileCommand = command == RemoteCommand::Open || command == RemoteCommand::Save;
  if (fileCommand && path.isEmpty()) return false;
  if (!fileCommand && command != RemoteCommand::Start && !path.isEmpty()) return false;
  return true;
}

SendResult SendRemoteRequest(const TRemoteChannel& channel, RemoteCommand command,
                             const QString& path, QString& message, int timeoutMs) {
  QLocalSocket socket;
  socket.connectToServer(channel.SocketName);
  if (!socket.waitForConnected(timeoutMs)) return SendResult::NoProgram;
  socket.write(RemoteRequestLine(command, path) + '\n');
  if (!socket.waitForBytesWritten(timeoutMs)) return SendResult::Refused;
  // The answer is one line; a server that closes without one refused.
  QByteArray answer;
  while (!answer.contains('\n') && answer.size() <= kLongestLine) {
    if (socket.bytesAvailable() == 0 && !socket.waitForReadyRead(timeoutMs)) {
      // A Windows pipe may hand over the last bytes together with the
      // server's close, which ends the wait as a failure: keep them.
      answer += socket.read(kLongestLine);
      break;
    }
    answer += socket.read(kLongestLine);
  }
  if (answer.startsWith("ok\n")) return SendResult::Done;
  if (answer.startsWith("error ") && answer.contains('\n')) {
    message = QString::fromUtf8(answer.mid(6, answer.indexOf('\n') - 6));
    return SendResult::Failed;
  }
  return answer.startsWith("refused\n") ? SendResult::Busy : SendResult::Refused;
}

SendResult SendRemoteCommand(const TRemoteChannel& channel, RemoteCommand command, int timeoutMs) {
  QString message;
  return SendRemoteRequest(channel, command, QString(), message, timeoutMs);
}

TInstanceLock::TInstanceLock(const TRemoteChannel& channel) : m_lock(channel.LockPath) {
  // Only a dead holder makes a lock stale, never its age: a program may run
  // for weeks.
  m_lock.setStaleLockTime(0);
}

bool TInstanceLock::TryLock() {
  return m_lock.tryLock(0);
}

TRemoteServer::TRemoteServer(QObject* parent) : QObject(parent), m_server(new QLocalServer(this)) {
  m_server->setSocketOptions(QLocalServer::UserAccessOption);
  connect(m_server, &QLocalServer::newConnection, this, &TRemoteServer::Accept);
}

TRemoteServer::~TRemoteServer() = default;

bool TRemoteServer::Listen(const TRemoteChannel& channel, QString& error) {
  QLocalServer::removeServer(channel.SocketName);
  if (m_server->listen(channel.SocketName)) return true;
  error = m_server->errorString();
  return false;
}

void TRemoteServer::Accept() {
  while (QLocalSocket* socket = m_server->nextPendingConnection()) {
    connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
    if (!PeerIsThisUser(socket->socketDescriptor())) {
      // Another user's program reached the socket: it gets nothing.
      socket->abort();
      socket->deleteLater();
      continue;
    }
    connect(socket, &QLocalSocket::readyRead, this, [this, socket] { Read(socket); });
    QTimer::singleShot(kConnectionTimeoutMs, socket, [socket] { socket->abort(); });
    if (socket->bytesAvailable() > 0) Read(socket);
  }
}

void TRemoteServer::Read(QLocalSocket* socket) {
  if (!socket->canReadLine()) {
    if (socket->bytesAvailable() > kLongestLine) socket->abort();
    return;
  }
  const QByteArray line = socket->readLine(kLongestLine + 1).trimmed();
  disconnect(socket, &QLocalSocket::readyRead, this, nullptr);
  RemoteCommand command;
  QString path;
  if (!ReadRemoteRequestLine(line, command, path)) {
    Reply(socket, "unknown\n");
    return;
  }
  if (m_acceptor && !m_acceptor(command)) {
    Reply(socket, "refused\n");
    return;
  }
  if (!path.isEmpty()) {
    // Carried out from the event loop, then answered.
    QPointer<QLocalSocket> guarded(socket);
    QMetaObject::invokeMethod(
        this, [this, guarded, command, path] { Answer(guarded, command, path); },
        Qt::QueuedConnection);
    return;
  }
  // Answer first, and act once the caller has read the answer and gone: a
  // command such as quit ends the program, and with it the pipe.
  connect(
      socket, &QLocalSocket::disconnected, this, [this, command] { emit CommandReceived(command); },
      Qt::QueuedConnection);
  Reply(socket, "ok\n");
}

void TRemoteServer::Answer(const QPointer<QLocalSocket>& socket, RemoteCommand command,
                           const QString& path) {
  QString message =
      m_fileHandler ? m_fileHandler(command, path) : QStringLiteral("this Brellix takes no files");
  if (socket.isNull()) return;  // the caller has gone
  QByteArray answer("ok\n");
  if (!message.isEmpty()) {
    message.replace(QLatin1Char('\n'), QLatin1Char(' '));
    answer = "error " + message.toUtf8().left(kLongestLine - 16) + '\n';
  }
  Reply(socket, answer);
}

}  // namespace brellix
