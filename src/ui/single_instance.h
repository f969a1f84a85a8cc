#pragma once

#include <QByteArray>
#include <QLocalSocket>
#include <QObject>
#include <QString>
#include <functional>
#include <memory>
#include <optional>

class QLocalServer;
class QLockFile;

namespace brevane {

// One running window per user. The first start listens on a local socket
// "_BrevaneSingleAppMutex" in the user's runtime folder; a later start connects to
// it, hands over its ISO argument and the activation token it was started with, and
// ends. A socket left by a crashed instance is replaced; the lock file beside it
// makes sure that only one starting instance does that.
class SingleInstance final : public QObject {
  Q_OBJECT
 public:
  static constexpr const char* kName = "_BrevaneSingleAppMutex";
  // The socket's path in $XDG_RUNTIME_DIR, else in the program's private temporary
  // folder.
  static QString DefaultSocketPath();

  explicit SingleInstance(QString socketPath, QObject* parent = nullptr);
  ~SingleInstance() override;

  enum class Start {
    First,      // this is the running instance now
    Running,    // another instance runs (or is starting and holds the lock)
    Unguarded,  // nobody else runs, but the socket could not be made
  };
  Start start();
  // The running instance ends: later starts become the first again.
  void release();

  // A later start: hands the ISO (empty for none) and the activation token to the
  // running instance and returns its reply, a line about what it did (empty when it
  // had nothing to say). Nothing when no instance answered.
  std::optional<QString> handOver(const QString& iso, const QByteArray& activationToken, int timeoutMs = 10000);

  // What the running instance does with a hand-over; returns its reply.
  using Handler = std::function<QString(const QString& iso, const QByteArray& activationToken)>;
  void setHandler(Handler handler) { handler_ = std::move(handler); }

  const QString& socketPath() const { return path_; }

 private:
  bool connectToRunning(int timeoutMs);
  void onNewConnection();
  void onReadable(QLocalSocket* socket);

  QString path_;
  std::unique_ptr<QLockFile> lock_;
  QLocalServer* server_ = nullptr;
  QLocalSocket client_;
  Handler handler_;
};

}  // namespace brevane
