#pragma once

#include <QString>
#include <QStringList>
#include <functional>
#include <optional>
#include <string>

#include "app/main_window_model.h"
#include "ui/completion_sound.h"
#include "ui/job_runner.h"

namespace brevane {

struct Services;
class QtMessages;

// How the window starts its writer: the program and its arguments.
struct WriterCommand {
  QString program;
  QStringList arguments;
  friend bool operator==(const WriterCommand&, const WriterCommand&) = default;
};

// `brevane-cli write --protocol` as the user's own child when the user is root or
// the target is an image file the user may write (`mayWriteTarget`); otherwise
// through pkexec, which matches the polkit action by the program's absolute path.
WriterCommand WriterCommandFor(const QString& writerProgram, bool userIsRoot, bool mayWriteTarget);

// brevane-cli beside this program: in the build tree and where both are installed
// (the same bin folder).
QString DefaultWriterProgram();

// Runs a confirmed write through the writer process while the progress window
// shows it: exports the configuration package into the scratch folder (removed
// afterwards), starts the writer, sends the request, turns the writer's lines into
// the window's operations and boxes (RemoteWriteJob) and the operator's answers and
// "stop" into lines for it. The writer's boxes do not hold up the progress window:
// an unowned one is a window of its own, an owned one is modal to the progress
// window only. A writer that dies or garbles ends the job with a box that says so.
class WriterJobRunner final : public JobRunner {
 public:
  using TargetOf = std::function<std::optional<MainWindowModel::WriteTarget>()>;
  struct Options {
    QString writerProgram;  // empty: DefaultWriterProgram()
    // Whether the user counts as root; empty: the effective user id says.
    std::optional<bool> userIsRoot{};
  };

  // `services.messages` shows the job's own boxes (the stop question, a writer
  // that failed); `boxes` shows the writer's.
  WriterJobRunner(Services& services, QtMessages& boxes, TargetOf target, Options options);
  ~WriterJobRunner() override;

  int run(AppState& state) override;

  static constexpr const char* kPackageName = "writer_request.zip";

 private:
  Services& services_;
  QtMessages& boxes_;
  TargetOf target_;
  Options options_;
  CompletionSound sound_;
};

}  // namespace brevane
