#pragma once

#include <QLockFile>
#include <QObject>
#include <QPointer>
#include <QString>
#include <functional>
#include <memory>

#include "app/CommandLine.h"

class QLocalServer;
class QLocalSocket;

namespace brellix {

// Where two starts of the program by one user on one display meet: a local
// socket in a directory only that user can enter, and a lock file beside it
// that the running program holds for its whole life.
struct TRemoteChannel {
  QString SocketName;  // the server name handed to QLocalServer/QLocalSocket
  QString LockPath;

  // The channel of this user on this display. False, with the reason in
  // `error`, when no private place for it can be had.
  static bool Locate(TRemoteChannel& channel, QString& error);
};

// The display the program would show on, as a name fit for a file: the
// Wayland display when one is set, else the X display without its screen
// number, so ":0" and ":0.0" name the same display.
QString DisplayKey(const QString& waylandDisplay, const QString& x11Display);

enum class SendResult {
  Done,       // the running program took the command
  NoProgram,  // nothing answers on the channel
  Refused,    // something answered but did not take the command
  Failed,     // the program took it, but could not carry it out (a file)
  Busy,       // the program refused the command in its present state
};

// Hands one command to the program running on `channel` and waits for its
// answer. Needs a QCoreApplication.
SendResult SendRemoteCommand(const TRemoteChannel& channel, RemoteCommand command,
                             int timeoutMs = 5000);
// The same with a file's absolute path, which the program uses before it
// answers; a failure's message comes back in `message`.
SendResult SendRemoteRequest(const TRemoteChannel& channel, RemoteCommand command,
                             const QString& path, QString& message, int timeoutMs = 5000);

// A request as it travels: the command's word, then, for a file, a blank
// and the path's UTF-8 in percent-encoding, so that the line holds no blank
// or line break of its own. False for a line that is not a request.
QByteArray RemoteRequestLine(RemoteCommand command, const QString& path);
bool ReadRemoteRequestLine(const QByteArray& line, RemoteCommand& command, QString& path);

// Held by the one running program of a user on a display. A lock left by a
// program that crashed is taken over.
class TInstanceLock {
 public:
  explicit TInstanceLock(const TRemoteChannel& channel);
  // False while another live program holds the lock.
  bool TryLock();

 private:
  QLockFile m_lock;
};

// The running program's end of the channel: takes one command per
// connection, from this user only, answers "ok" and then reports it, or
// "refused" when the program cannot take it now. A command with a file is
// carried out first, by the file handler, and answered "ok" or "error" with
// the handler's message.
class TRemoteServer : public QObject {
  Q_OBJECT
 public:
  // Carries out a command with a file; an empty text when done, else the
  // message for the caller.
  using FileHandler = std::function<QString(RemoteCommand command, const QString& path)>;
  void SetFileHandler(FileHandler handler) { m_fileHandler = std::move(handler); }

  explicit TRemoteServer(QObject* parent = nullptr);
  ~TRemoteServer() override;

  // Listens on the channel, first removing a socket that a crashed program
  // left behind; call it only while holding the instance lock.
  bool Listen(const TRemoteChannel& channel, QString& error);

  // Asked before a command is answered: false answers "refused" and the
  // command is dropped. Without one every command is taken.
  using Acceptor = std::function<bool(RemoteCommand command)>;
  void SetAcceptor(Acceptor acceptor) { m_acceptor = std::move(acceptor); }

 signals:
  // Emitted once the answer is on its way, from the event loop.
  void CommandReceived(brellix::RemoteCommand command);

 private:
  void Accept();
  void Read(QLocalSocket* socket);

  void Answer(const QPointer<QLocalSocket>& socket, RemoteCommand command, const QString& path);

  QLocalServer* m_server;
  FileHandler m_fileHandler;
  Acceptor m_acceptor;
};

// Platform parts: the private directory for the channel, the socket name in
// it, and whether the program at the other end of a connection runs as the
// same user.
bool PrivateChannelDirectory(QString& directory, QString& error);
QString ChannelSocketName(const QString& directory, const QString& key);
bool PeerIsThisUser(qintptr socketDescriptor);

}  // namespace brellix
