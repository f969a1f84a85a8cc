#include "ui/single_instance.h"

#include <QDataStream>
#include <QFile>
#include <QLocalServer>
#include <QLockFile>

#include "platform/process.h"

namespace brevane {

namespace {

// Every hand-over starts with this, so that a stray connection is told apart.
constexpr quint32 kMagic = 0x42525631;  // "BRV1"
constexpr int kConnectMs = 1000;
// The running instance's start-up (until it listens) may take this long.
constexpr int kLockWaitMs = 3000;

void SetVersion(QDataStream& stream) {
  stream.setVersion(QDataStream::Qt_6_0);
}

}  // namespace

QString SingleInstance::DefaultSocketPath() {
  return QFile::decodeName(QByteArray::fromStdString(RuntimeDir())) + QLatin1Char('/') + QLatin1String(kName);
}

SingleInstance::SingleInstance(QString socketPath, QObject* parent) : QObject(parent), path_(std::move(socketPath)) {}

SingleInstance::~SingleInstance() {
  release();
}

void SingleInstance::release() {
  if (server_) server_->close();  // removes the socket
  lock_.reset();                  // and the lock file
}

bool SingleInstance::connectToRunning(int timeoutMs) {
  client_.abort();
  client_.connectToServer(path_);
  return client_.waitForConnected(timeoutMs);
}

SingleInstance::Start SingleInstance::start() {
  if (connectToRunning(kConnectMs)) return Start::Running;

  lock_ = std::make_unique<QLockFile>(path_ + QStringLiteral(".lock"));
  // The lock is held for the whole run: it must never count as stale while its
  // holder lives, however long that is; a dead holder's lock is taken over.
  lock_->setStaleLockTime(0);
  if (!lock_->tryLock(kLockWaitMs)) {
    // Another instance holds it and is starting up; the hand-over waits for it.
    lock_.reset();
    return Start::Running;
  }
  // Holding the lock, nobody else serves the socket: what is there is stale.
  QLocalServer::removeServer(path_);
  server_ = new QLocalServer(this);
  server_->setSocketOptions(QLocalServer::UserAccessOption);
  connect(server_, &QLocalServer::newConnection, this, &SingleInstance::onNewConnection);
  if (!server_->listen(path_)) return Start::Unguarded;
  return Start::First;
}

std::optional<QString> SingleInstance::handOver(const QString& iso, const QByteArray& activationToken, int timeoutMs) {
  if (client_.state() != QLocalSocket::ConnectedState && !connectToRunning(kConnectMs)) return std::nullopt;
  QDataStream out(&client_);
  SetVersion(out);
  out << kMagic << iso << activationToken;
  client_.flush();
  QDataStream in(&client_);
  SetVersion(in);
  for (;;) {
    in.startTransaction();
    QString reply;
    in >> reply;
    if (in.commitTransaction()) {
      client_.disconnectFromServer();
      return reply;
    }
    if (!client_.waitForReadyRead(timeoutMs)) return std::nullopt;
  }
}

void SingleInstance::onNewConnection() {
  while (QLocalSocket* socket = server_->nextPendingConnection()) {
    connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
    connect(socket, &QLocalSocket::readyRead, this, [this, socket] { onReadable(socket); });
  }
}

void SingleInstance::onReadable(QLocalSocket* socket) {
  QDataStream in(socket);
  SetVersion(in);
  in.startTransaction();
  quint32 magic = 0;
  QString iso;
  QByteArray token;
  in >> magic >> iso >> token;
  if (!in.commitTransaction()) {
    if (magic != 0 && magic != kMagic) socket->abort();
    return;  // the rest is still on its way
  }
  if (magic != kMagic) {
    socket->abort();
    return;
  }
  const QString reply = handler_ ? handler_(iso, token) : QString();
  QDataStream out(socket);
  SetVersion(out);
  out << reply;
  socket->flush();
  socket->disconnectFromServer();
}

}  // namespace brevane
