/*
 * Runs the targets of one write command. hold() reserves each named device or image file before
 * the question, tooSmall() and print() serve the confirmation, and run() starts one job per target
 * and waits for all of them. With several targets each job gets its own boxes, prefixed with its
 * target under a shared lock, and its own view. On a terminal all views share one TargetLines
 * block that the tick hook redraws.
 */
#include "cli/target_runs.h"

#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <mutex>
#include <optional>

#include "app/app_state.h"
#include "app/capacity_check.h"
#include "app/completion_model.h"
#include "app/job_run.h"
#include "app/main_window_model.h"
#include "app/write_job_assembly.h"
#include "base/format_size.h"
#include "cli/cli.h"
#include "cli/terminal_job_view.h"
#include "cli/write_target.h"
#include "platform/messages.h"
#include "platform/process.h"
#include "platform/services.h"

namespace brevane {

namespace {

// Columns of the terminal on standard output; 0 when it is not a terminal or the query fails,
// which TargetLines takes as no limit.
std::size_t TerminalWidth() {
  struct winsize size {};
  return ioctl(STDOUT_FILENO, TIOCGWINSZ, &size) == 0 ? size.ws_col : 0;
}

// The boxes of one job among several, which all go to one terminal: each names
// its target, one box at a time.
class TargetMessages final : public Messages {
 public:
  TargetMessages(Messages& inner, std::string target, std::mutex& lock, TargetLines* lines)
      : inner_(inner), target_(std::move(target)), lock_(lock), lines_(lines) {}
  // On a terminal the lock is the TargetLines lock, so a box never lands in the middle of a
  // redraw; blockBroken then makes the next draw start below the box instead of over it.
  MessageAnswer ask(const Message& message) override {
    Message named = message;
    named.text = target_ + ": " + message.text;
    std::lock_guard guard(lock_);
    const MessageAnswer answer = inner_.ask(named);
    if (lines_) lines_->blockBroken();
    return answer;
  }

 private:
  Messages& inner_;
  std::string target_;
  std::mutex& lock_;
  TargetLines* lines_;
};

}  // namespace

// Links and relative paths share a lock path, another node of the same device
// shares its device number, a hard link its inode.
bool SameTarget(const std::string& a, const std::string& b) {
  if (TargetLockPath(a) == TargetLockPath(b)) return true;
  struct stat sa {};
  struct stat sb {};
  if (::stat(a.c_str(), &sa) != 0 || ::stat(b.c_str(), &sb) != 0) return false;
  // Two block nodes are compared by the device they stand for (st_rdev), not by the inode of the
  // node itself.
  if (S_ISBLK(sa.st_mode) && S_ISBLK(sb.st_mode)) return sa.st_rdev == sb.st_rdev;
  return sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}

// A target and, once the write is confirmed, its own job: its shared fields, its
// boxes, its view and its result.
struct WriteTargets::Run {
  TargetName name;
  HeldTarget held;
  JobState state;
  std::unique_ptr<TargetMessages> messages;
  std::unique_ptr<Services> services;
  std::unique_ptr<TerminalJobView> view;
  std::unique_ptr<AssembledWriteJob> job;
  std::string failure;  // why the target was not written
};

WriteTargets::WriteTargets(CliContext& context) : context_(context) {}

WriteTargets::~WriteTargets() = default;

int WriteTargets::hold(const std::vector<TargetName>& names, std::uint64_t imageSize, const SystemPaths& paths,
                       std::string& why) {
  for (const TargetName& name : names) {
    auto run = std::make_unique<Run>();
    run->name = name;
    // Only image files get a size. The run is kept even when holding fails, so the cleanup below
    // also reaches the image of the failing name.
    const int held = HoldWriteTarget(name.root, name.imageFile, name.imageFile ? imageSize : 0, paths, run->held, why);
    runs_.push_back(std::move(run));
    if (held != 0) {
      removeCreatedImages();
      return 1;
    }
  }
  return 0;
}

// Valid only after hold() succeeded with at least one name: front() of an empty list is undefined.
const DriveRecord& WriteTargets::first() const {
  return runs_.front()->held.record;
}

std::string WriteTargets::tooSmall(const AppState& state) const {
  // No TargetLines exist yet, so a local mutex serves the prefixing boxes; the first target that
  // fails the check stops the loop and is returned.
  std::mutex lock;
  for (const auto& run : runs_) {
    TargetMessages named(context_.services.messages, run->name.root, lock, nullptr);
    if (!CheckCapacity(state, named, context_.services.resources, run->held.record.partitionSize)) {
      return run->name.root;
    }
  }
  return {};
}

void WriteTargets::print() const {
  context_.out << "The write goes to " << runs_.size() << " targets at once:\n";
  for (const auto& run : runs_) {
    const DriveRecord& record = run->held.record;
    context_.out << "  " << DriveComboText(record) << ", " << FormatSize(record.diskSize) << '\n';
  }
}

void WriteTargets::removeCreatedImages() {
  for (const auto& run : runs_) RemoveCreatedImage(run->held);
}

int WriteTargets::run(const AppState& state, const JobPlan& plan, const WriteJobOptions& options,
                      MainWindowModel& model) {
  const bool several = runs_.size() > 1;
  const bool interactive = isatty(STDOUT_FILENO) == 1;
  const CompletionModel completion(JobStage::Done, state.iso.kind, state.bootOption);
  std::optional<TargetLines> lines;
  if (several && interactive) lines.emplace(context_.out, TerminalWidth());
  std::mutex plainLock;
  // Every TargetMessages needs a lock to keep boxes apart; without a line block a plain local
  // mutex does that.
  std::mutex& lock = lines ? lines->lock() : plainLock;

  std::vector<AssembledWriteJob*> jobs;
  std::vector<Run*> started;
  for (const auto& owned : runs_) {
    Run& run = *owned;
    const std::string& root = run.name.root;
    Services* services = &context_.services;
    if (several) {
      run.messages =
          std::make_unique<TargetMessages>(context_.services.messages, root, lock, lines ? &*lines : nullptr);
      const Services& shared = context_.services;
      run.services = std::make_unique<Services>(
          Services{*run.messages, shared.clock, shared.resources, shared.scratch, shared.scratchDir});
      services = run.services.get();
      run.view = std::make_unique<TerminalJobView>(context_.out,
                                                   TerminalJobView::OneOfSeveral{root, lines ? &*lines : nullptr});
    } else {
      run.view = std::make_unique<TerminalJobView>(context_.out, interactive, completion.warningShown());
    }
    // With several targets, one that cannot be taken ends only its own run: its view prints
    // Failed, its failure string marks it in the summary, and it gets no job.
    if (TakeWriteTarget(run.held, run.failure) != 0) {
      RemoveCreatedImage(run.held);
      if (!several) {
        context_.err << "brevane-cli: " << run.failure << '\n';
        return 1;
      }
      run.view->endWindow(1);
      continue;
    }
    WorkerParams params = DescribeJob(state);
    params.targetRoot = root;
    PayloadContent payload = DescribePayload(state);
    payload.targetRoot = root;
    // The job takes the held target itself; params and payload carry the root so each job writes
    // its own target.
    run.job = std::make_unique<AssembledWriteJob>(run.state, plan, std::move(params), std::move(payload), *services,
                                                  *run.view, options, std::move(run.held.target));
    jobs.push_back(run.job.get());
    started.push_back(&run);
  }

  TickHooks hooks;
  if (lines) hooks.ticked = [&lines] { lines->draw(); };
  const JobsRun ran = RunJobsToEnd(jobs, hooks);
  std::size_t written = 0;
  // ends follows the order of jobs, which is that of started, not of runs_: with three targets
  // where the second could not be taken, ends[1] belongs to the third.
  for (std::size_t i = 0; i < started.size(); ++i) {
    const JobEnd& end = ran.ends[i];
    model.jobFinished(end.result);
    if (end.result == 0) {
      ++written;
    } else {
      started[i]->failure = end.failure;
    }
  }
  int code = written == runs_.size() ? 0 : 1;
  if (several) code = summarize(written, completion.warningShown());
  if (!ran.workersIdle) {
    // A worker still inside a platform call would use the parts that go now.
    context_.out.flush();
    // _Exit runs no destructors and flushes no streams, so output is flushed by hand first.
    std::_Exit(code);
  }
  return code;
}

int WriteTargets::summarize(std::size_t written, bool completionWarning) const {
  // The completion message is printed once for all targets here, since the views of several jobs
  // leave it out.
  if (written > 0) {
    context_.out << completion_text::kText << '\n';
    if (completionWarning) context_.out << completion_text::kWarning << '\n';
  }
  context_.out << written << " of " << runs_.size() << " targets written:\n";
  std::string failed;
  for (const auto& run : runs_) {
    context_.out << "  " << run->name.root << ": " << (run->failure.empty() ? "written" : "FAILED: " + run->failure)
                 << '\n';
    if (!run->failure.empty()) failed += (failed.empty() ? "" : ", ") + run->name.root;
  }
  context_.out << std::flush;
  if (failed.empty()) return 0;
  // With three targets and /dev/sdc failed this reads "1 of 3 targets failed: /dev/sdc".
  context_.err << "brevane-cli: " << runs_.size() - written << " of " << runs_.size() << " targets failed: " << failed
               << '\n';
  return 1;
}

}  // namespace brevane
