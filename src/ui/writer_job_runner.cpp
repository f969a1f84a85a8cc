#include "ui/writer_job_runner.h"

#include <unistd.h>

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QMessageBox>
#include <QPointer>
#include <QProcess>
#include <QTimer>
#include <filesystem>
#include <vector>

#include "app/app_state.h"
#include "app/completion_model.h"
#include "app/progress_window_model.h"
#include "app/remote_write_job.h"
#include "app/writer_protocol.h"
#include "platform/services.h"
#include "ui/progress_window.h"
#include "ui/qt_messages.h"

namespace brevane {

namespace {

// A writer still running when its window has ended was told to stop (or has
// finished and is waiting for its last worker, at most 30 seconds); one that is
// still there after this long is ended.
constexpr int kLingerMs = 60'000;

// One write: the writer process and what it says, for as long as the progress
// window runs.
class WriterSession final : public QObject {
 public:
  WriterSession(ProgressWindow& window, Messages& messages, QtMessages& boxes, const WriterCommand& command)
      : window_(window),
        boxes_(boxes),
        command_(command),
        process_(new QProcess(this)),
        job_(
            window, messages, [this](const std::string& line) { send(line); },
            [this](int id, const Message& message) { showBox(id, message); }) {
    // The writer's diagnostics go where the window's go, not into a buffer that
    // nobody reads.
    process_->setProcessChannelMode(QProcess::ForwardedErrorChannel);
    connect(process_, &QProcess::readyReadStandardOutput, this, &WriterSession::pump);
    connect(process_, &QProcess::finished, this, [this](int code, QProcess::ExitStatus status) {
      exit_ = status == QProcess::CrashExit ? -1 : code;
      pump();
    });
    connect(process_, &QProcess::errorOccurred, this, [this](QProcess::ProcessError error) {
      if (error != QProcess::FailedToStart || job_.ended()) return;
      job_.writerNotStarted(command_.program.toStdString() + ": " + process_->errorString().toStdString());
      window_.endWindow(job_.result());
    });
  }
  ~WriterSession() override { finish(); }
  WriterSession(const WriterSession&) = delete;
  WriterSession& operator=(const WriterSession&) = delete;

  RemoteWriteJob& job() { return job_; }

  void start(const protocol::WriteRequest& request) {
    process_->start(command_.program, command_.arguments);
    job_.start(request);
  }

  // The window has ended. The writer's boxes go; its input closes, so that a writer
  // still running knows the window has gone, and it is left to end on its own.
  void finish() {
    if (closing_) return;
    closing_ = true;
    for (const QPointer<QMessageBox>& box : openBoxes_) delete box.data();
    disconnect(process_, nullptr, this, nullptr);
    if (process_->state() == QProcess::NotRunning) return;
    process_->closeWriteChannel();
    QProcess* writer = process_;
    writer->setParent(QCoreApplication::instance());
    // Whatever it still says is read and dropped, so that it cannot pile up here.
    connect(writer, &QProcess::readyReadStandardOutput, writer, [writer] { writer->readAllStandardOutput(); });
    connect(writer, &QProcess::finished, writer, &QObject::deleteLater);
    QTimer::singleShot(kLingerMs, writer, [writer] { writer->kill(); });
  }

 private:
  void send(const std::string& line) {
    if (closing_ || process_->state() == QProcess::NotRunning) return;
    process_->write(QByteArray::fromStdString(line + '\n'));
  }

  void showBox(int id, const Message& message) {
    openBoxes_.emplace_back(boxes_.open(message, &window_, [this, id](MessageAnswer answer) {
      if (!closing_ && !job_.ended()) job_.answer(id, answer);
    }));
  }

  // Feeds the writer's whole lines to the job. A line may open a window with a
  // loop of its own (the completion dialog, a failure's box): the lines that come
  // meanwhile wait for it, so that the job sees them in order and only after it.
  void pump() {
    if (pumping_) {
      pending_ = true;
      return;
    }
    pumping_ = true;
    do {
      pending_ = false;
      buffer_ += process_->readAllStandardOutput().toStdString();
      while (!job_.ended() && !pending_) {
        const std::size_t end = buffer_.find('\n');
        if (end == std::string::npos) break;
        const std::string line = buffer_.substr(0, end);
        buffer_.erase(0, end + 1);
        job_.feed(line);
      }
      if (job_.ended()) buffer_.clear();
      // No line is that long: the decoder refuses it without the rest being read.
      if (buffer_.size() > protocol::kMaxLine) {
        job_.feed(std::string_view(buffer_).substr(0, protocol::kMaxLine + 1));
        buffer_.clear();
      }
      if (exit_ && !pending_ && !exitTold_) {
        exitTold_ = true;
        if (!buffer_.empty() && !job_.ended()) job_.feed(buffer_);  // a last line without its line feed
        buffer_.clear();
        job_.writerEnded(*exit_);
      }
    } while (pending_);
    pumping_ = false;
    // A refusal or a dismissed prompt ends the job without the window being told.
    if (job_.ended()) window_.endWindow(job_.result());
  }

  ProgressWindow& window_;
  QtMessages& boxes_;
  WriterCommand command_;
  QProcess* process_;
  RemoteWriteJob job_;
  std::vector<QPointer<QMessageBox>> openBoxes_;
  std::string buffer_;
  std::optional<int> exit_;
  bool exitTold_ = false;
  bool pumping_ = false;
  bool pending_ = false;
  bool closing_ = false;
};

}  // namespace

WriterCommand WriterCommandFor(const QString& writerProgram, bool userIsRoot, bool mayWriteTarget) {
  const QStringList protocol{QStringLiteral("write"), QStringLiteral("--protocol")};
  if (userIsRoot || mayWriteTarget) return {writerProgram, protocol};
  const QFileInfo info(writerProgram);
  const QString canonical = info.canonicalFilePath();
  return {QStringLiteral("pkexec"), QStringList{canonical.isEmpty() ? info.absoluteFilePath() : canonical} + protocol};
}

QString DefaultWriterProgram() {
  return QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("brevane-cli"));
}

WriterJobRunner::WriterJobRunner(Services& services, QtMessages& boxes, TargetOf target, Options options)
    : services_(services), boxes_(boxes), target_(std::move(target)), options_(std::move(options)) {}

WriterJobRunner::~WriterJobRunner() = default;

int WriterJobRunner::run(AppState& state) {
  const std::optional<MainWindowModel::WriteTarget> target = target_();
  if (!target) return 1;
  // The package is the writer's to read before its job starts; it goes when the
  // window ends, whatever happened.
  struct RemovePackage {
    std::string path;
    ~RemovePackage() {
      std::error_code error;
      std::filesystem::remove(path, error);
    }
  } package{services_.scratchDir + "/" + kPackageName};
  protocol::WriteRequest request;
  if (!MakeWriteRequest(state, services_, target->record, target->imageFile, kPackageName, request)) return 1;

  const bool root = options_.userIsRoot.value_or(::geteuid() == 0);
  std::string refusal;
  const WriterStart start = HowToStartWriter(root, target->imageFile, request.target.path, refusal);
  if (start == WriterStart::Refused) {
    services_.messages.show(ErrorBox(refusal, kProgramCaption));
    return 1;
  }
  const QString writer = options_.writerProgram.isEmpty() ? DefaultWriterProgram() : options_.writerProgram;
  const WriterCommand command = WriterCommandFor(writer, root, start == WriterStart::AsChild);

  ProgressWindowModel model(services_.messages, state.iso.isoPath, target->plan.isoSizeText, state.targetRoot,
                            state.driveSizeText, state.config.hotfixes.size(), state.verify);
  ProgressWindow window(model, CompletionModel(JobStage::Done, state.iso.kind, state.bootOption), &sound_);
  WriterSession session(window, services_.messages, boxes_, command);
  window.setStopHandler([&session] { session.job().stop(); });
  // Shown before the writer starts, so that pkexec's prompt has the job behind it.
  window.show();
  session.start(request);
  window.run();
  session.finish();
  return session.job().result();
}

}  // namespace brevane
