#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/writer_protocol.h"
#include "platform/drive_list.h"

namespace brevane {

struct AppState;
struct Services;
class WriteJobView;

// The request for the writer from the window's state once the write is confirmed.
// The configuration travels as a package exported into the scratch folder (as
// `packageName`) when the ISO takes one; false when that export failed (it has
// shown why).
bool MakeWriteRequest(AppState& state, Services& services, const DriveRecord& target, bool imageFile,
                      const std::string& packageName, protocol::WriteRequest& request);

// How the window starts its writer: as its own child when the user is root or the
// target is an image file the user may write, else through pkexec. An image file
// is never written through pkexec, since root would write where the user may not:
// one the user may not write is refused with `refusal`, the operator's message.
enum class WriterStart { AsChild, ThroughPkexec, Refused };
WriterStart HowToStartWriter(bool userIsRoot, bool imageFile, const std::string& target, std::string& refusal);

// 0 when this user may write the image file at `path` (or create it, when it does
// not exist), else the errno value that says why not.
int ImageFileAccess(const std::string& path);

// One step row of a target's job, as the writer has told it.
struct RemoteStepRow {
  int number = 0;
  std::string text{};
  std::string progress{};
  std::string remaining{};
  bool completed = false;
  friend bool operator==(const RemoteStepRow&, const RemoteStepRow&) = default;
};

// One target of a write to several, as the writer has told it so far: its step
// rows (the last one is its current step) and, once its job has ended, how.
struct RemoteTarget {
  std::string path{};  // as the request named it
  std::vector<RemoteStepRow> rows{};
  bool ended = false;
  int result = 1;        // once ended: 0 written or stopped, 1 failed
  bool written = false;  // written to its end
  std::string reason{};  // why it failed, in one line
  friend bool operator==(const RemoteTarget&, const RemoteTarget&) = default;
};

// The window's side of a write that the writer process runs: the writer's lines
// become the progress window's operations and message boxes, the operator's answers
// and "stop" become lines for the writer. The transport (the process and its pipes)
// is the window's: it feeds each line the writer prints and tells when the writer
// has ended. A writer that ends without saying so, or says something that is not
// the protocol, ends the job as failed with a box naming what happened.
// A write to several targets keeps each target's rows and end in targets(); the
// progress window gets the whole write's bar, steps text, time and end, and each
// box the writer raises for one target names it.
class RemoteWriteJob {
 public:
  using SendLine = std::function<void(const std::string& line)>;
  // A box the writer raised; the window shows it (without blocking the progress
  // window when it is not owned) and calls answer() with the same id.
  using ShowMessage = std::function<void(int id, const Message& message)>;

  RemoteWriteJob(WriteJobView& view, Messages& messages, SendLine send, ShowMessage showMessage);

  // The writer is running: the request goes first.
  void start(const protocol::WriteRequest& request);
  // One line of the writer's output, without its line feed.
  void feed(std::string_view line);
  // The writer's output has ended; `exitStatus` is its status, or -1 when a signal
  // ended it.
  void writerEnded(int exitStatus);
  // The writer could not be started at all (`why`: the system's reason).
  void writerNotStarted(const std::string& why);
  // The operator answered box `id`.
  void answer(int id, MessageAnswer answer);
  // The operator confirmed stopping (the progress window asked).
  void stop();

  bool ended() const { return ended_; }
  // The progress window's result: 0 done or stopped, 1 failed or refused.
  int result() const { return result_; }
  // Why the writer refused, when it did: nothing was written.
  const std::optional<std::string>& refusal() const { return refusal_; }
  // Each target of a write to several, in the request's order; empty for a write
  // to one target, which the progress window's own rows show.
  const std::vector<RemoteTarget>& targets() const { return targets_; }

 private:
  void fail(const std::string& why);
  void apply(const protocol::WriterEvent& event);
  // An event of one target among several: false when it names none that it may.
  bool applyToTarget(const protocol::WriterEvent& event);

  WriteJobView& view_;
  Messages& messages_;
  SendLine send_;
  ShowMessage showMessage_;
  bool greeted_ = false;
  bool ended_ = false;
  bool inputClosed_ = false;
  int rows_ = 0;
  int result_ = 1;
  std::optional<std::string> refusal_;
  std::vector<RemoteTarget> targets_;
};

}  // namespace brevane
