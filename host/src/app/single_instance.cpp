/*
 * Keeps one process per profile folder by combining a lock file inside that folder with a local
 * server whose name comes from the folder's path. Each start calls handOver first. When it gets
 * the lock it is the first process and should then call listen. Otherwise it sends its files to
 * the holder as one compact JSON line and ends. The listener answers each line with "ok" and
 * passes the listed files to its callback. filesFromArguments supplies those files from the
 * command line.
 */
#include "single_instance.hpp"

#include <QCryptographicHash>
#include <QDeadlineTimer>
#include <QDir>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLocalServer>
#include <QLocalSocket>
#include <QThread>
#include <cstdio>

namespace norvan {
namespace {

// Total time handOver keeps trying to either take the lock or reach the holder before it gives up.
constexpr int kHandOverMs = 10'000;
// A client that sends more than 1 MiB without a newline is cut off, so one connection cannot make
// the listener buffer without bound.
constexpr qint64 kMaxMessageBytes = 1 << 20;

}  // namespace

// The server name is "norvan-" plus the first 24 hex digits of the SHA-256 of the absolute path,
// so two spellings of the same folder meet at one server and different profiles never share one.
SingleInstance::SingleInstance(const QString& profileFolder, QObject* parent)
    : QObject(parent),
      folder_(profileFolder),
      serverName_("norvan-" + QCryptographicHash::hash(QDir(profileFolder).absolutePath().toUtf8(),
                                                       QCryptographicHash::Sha256)
                                  .toHex()
                                  .left(24)),
      lock_(profileFolder + "/instance.lock") {
  // A lock left by a process that died is taken over at once.
  lock_.setStaleLockTime(0);
}

bool SingleInstance::handOver(const QStringList& files) {
  // The lock file lives inside the folder, so the folder has to exist before tryLock can create
  // the file.
  QDir().mkpath(folder_);
  const QByteArray message =
      QJsonDocument(QJsonObject{{"files", QJsonArray::fromStringList(files)}})
          .toJson(QJsonDocument::Compact) +
      '\n';
  // The running process may be starting (lock taken, not yet listening) or
  // ending (about to release the lock): try both until one works.
  const QDeadlineTimer deadline(kHandOverMs);
  while (!deadline.hasExpired()) {
    // Returns at once. Success means no live process holds the profile, and lock_ stays held for
    // this object's lifetime.
    if (lock_.tryLock(0)) return false;
    QLocalSocket socket;
    socket.connectToServer(serverName_);
    // A refused connection returns at once, so most rounds cost only the 100 ms sleep below.
    if (socket.waitForConnected(500)) {
      socket.write(message);
      socket.waitForBytesWritten(2000);
      // The answer tells the files were taken; without it this start still ends.
      socket.waitForReadyRead(3000);
      return true;
    }
    QThread::msleep(100);
  }
  // True even after the deadline, so this start still ends instead of opening the profile
  // alongside the holder.
  std::fprintf(stderr, "norvan: another Norvan is running for this user and does not answer\n");
  return true;
}

void SingleInstance::listen(std::function<void(const QStringList&)> onStart) {
  server_ = new QLocalServer(this);
  // Only the same user can connect to the socket.
  server_->setSocketOptions(QLocalServer::UserAccessOption);
  QLocalServer::removeServer(serverName_);  // ours now: the lock is held
  if (!server_->listen(serverName_)) {
    qWarning("[Norvan Desktop] cannot listen for later starts: %s",
             qPrintable(server_->errorString()));
    // Without a listener, later starts cannot take the lock or connect, so each waits the full
    // kHandOverMs and then exits.
    return;
  }
  connect(server_, &QLocalServer::newConnection, this, [this, onStart] {
    // One newConnection signal may stand for several pending sockets.
    while (QLocalSocket* socket = server_->nextPendingConnection()) {
      connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
      connect(socket, &QLocalSocket::readyRead, this, [socket, onStart] {
        // A partial line waits for more data, and only an oversized one is dropped.
        if (!socket->canReadLine()) {
          if (socket->bytesAvailable() > kMaxMessageBytes) socket->abort();
          return;
        }
        // Malformed JSON gives an empty object, so onStart still runs, with an empty list.
        const QJsonObject request = QJsonDocument::fromJson(socket->readLine()).object();
        // The reply goes out before onStart runs, so the waiting process is released even if
        // onStart takes long.
        socket->write("ok\n");
        socket->disconnectFromServer();
        QStringList files;
        for (const auto& f : request.value("files").toArray()) files << f.toString();
        onStart(files);
      });
    }
  });
}

QStringList filesFromArguments(const QStringList& arguments) {
  QStringList files;
  for (const auto& arg : arguments.mid(1)) {
    if (arg.startsWith('-')) continue;
    const QFileInfo info(arg);
    if (info.isFile()) files << info.absoluteFilePath();
  }
  return files;
}

}  // namespace norvan
