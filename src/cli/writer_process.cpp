#include "cli/writer_process.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <csignal>
#include <cstdlib>
#include <istream>
#include <limits>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <ostream>
#include <set>
#include <string>
#include <thread>

#include "app/app_state.h"
#include "app/capacity_check.h"
#include "app/job_run.h"
#include "app/main_window_model.h"
#include "app/warn_dialog_model.h"
#include "app/write_job_assembly.h"
#include "app/writer_protocol.h"
#include "autoconf/config_package.h"
#include "cli/cli.h"
#include "cli/target_runs.h"
#include "cli/write_target.h"
#include "iso/boot_options.h"
#include "iso/release_detection.h"
#include "platform/linux/caller.h"
#include "platform/linux/system_paths.h"
#include "platform/messages.h"
#include "platform/services.h"
#include "writer/write_job.h"

namespace brevane {

namespace {

using protocol::EventKind;
using protocol::WriterEvent;

// The writer's standard output: one line per event, whole lines only, from the
// tick thread and the workers alike. Once a line cannot be written the window is
// gone.
class EventChannel {
 public:
  explicit EventChannel(std::ostream& out) : out_(out) {}
  void send(const WriterEvent& event) {
    const std::string line = protocol::EncodeEvent(event);
    std::lock_guard lock(mutex_);
    out_ << line << '\n' << std::flush;
    if (!out_) gone_ = true;
  }
  bool gone() const {
    std::lock_guard lock(mutex_);
    return gone_;
  }

 private:
  mutable std::mutex mutex_;
  std::ostream& out_;
  bool gone_ = false;
};

// One line of the window's input into `line`, holding at most kMaxLine bytes of
// it: a longer line is read to its end and dropped, and `tooLong` says so. False
// at the end of the input.
bool ReadLine(std::istream& in, std::string& line, bool& tooLong) {
  tooLong = false;
  line.resize(protocol::kMaxLine + 2);  // the line, its line feed's room, and one byte more
  in.getline(line.data(), static_cast<std::streamsize>(line.size()));
  const auto got = static_cast<std::size_t>(in.gcount());
  if (in.bad() || (got == 0 && in.eof())) {
    line.clear();
    return false;
  }
  if (in.fail() && !in.eof()) {  // the buffer filled before the line ended
    in.clear();
    in.ignore(std::numeric_limits<std::streamsize>::max(), '\n');
    line.clear();
    tooLong = true;
    return true;
  }
  // gcount counts the line feed that getline took; a last line without one ends
  // at the end of the input instead.
  line.resize(in.eof() ? got : got - 1);
  return true;
}

// What the window has said since the request: answers to the boxes that are open,
// "stop", and whether its input has ended. An answer to no open box is dropped,
// so the window cannot fill the writer's memory with them.
struct Inbox {
  std::mutex mutex;
  std::condition_variable changed;
  int lastBox = 0;  // box ids count up across every job of the write
  std::set<int> open;
  std::map<int, MessageAnswer> answers;
  bool stop = false;
  bool ended = false;
};

// Reads the window's lines on a thread of its own, so that a box raised on any
// thread gets its answer while the job goes on ticking.
class CommandReader {
 public:
  CommandReader(std::istream& in, std::shared_ptr<EventChannel> events) : inbox_(std::make_shared<Inbox>()) {
    thread_ = std::thread([inbox = inbox_, &in, events] {
      std::string line;
      bool tooLong = false;
      while (ReadLine(in, line, tooLong)) {
        protocol::WindowCommand command;
        std::string error;
        if (tooLong) {
          events->send({.kind = EventKind::Error,
                        .text = "a line longer than " + std::to_string(protocol::kMaxLine) + " bytes was dropped"});
          continue;
        }
        if (!protocol::DecodeCommand(line, command, error)) {
          events->send({.kind = EventKind::Error, .text = error});
          continue;
        }
        std::lock_guard lock(inbox->mutex);
        if (command.kind == protocol::CommandKind::Stop) {
          inbox->stop = true;
        } else if (inbox->open.count(command.id) > 0) {
          inbox->answers[command.id] = command.answer;
        } else {
          events->send({.kind = EventKind::Error, .text = "no box " + std::to_string(command.id) + " is open"});
          continue;
        }
        inbox->changed.notify_all();
      }
      std::lock_guard lock(inbox->mutex);
      inbox->ended = true;
      inbox->changed.notify_all();
    });
  }
  // A reader still blocked on a window that keeps its input open is left to the
  // process's end; it shares nothing that goes away before then.
  ~CommandReader() {
    std::unique_lock lock(inbox_->mutex);
    const bool ended = inbox_->changed.wait_for(lock, std::chrono::milliseconds(100), [&] { return inbox_->ended; });
    lock.unlock();
    if (ended) {
      thread_.join();
    } else {
      thread_.detach();
    }
  }
  CommandReader(const CommandReader&) = delete;
  CommandReader& operator=(const CommandReader&) = delete;

  // A box is about to be shown: its new id, whose answer will be kept.
  int openBox() {
    std::lock_guard lock(inbox_->mutex);
    const int id = ++inbox_->lastBox;
    inbox_->open.insert(id);
    return id;
  }
  // Waits for the window's answer to box `id`; a window that has gone answers with
  // the box's default.
  MessageAnswer waitAnswer(int id, MessageAnswer fallback) {
    std::unique_lock lock(inbox_->mutex);
    inbox_->changed.wait(lock, [&] { return inbox_->answers.count(id) > 0 || inbox_->ended; });
    inbox_->open.erase(id);
    const auto it = inbox_->answers.find(id);
    if (it == inbox_->answers.end()) return fallback;
    const MessageAnswer answer = it->second;
    inbox_->answers.erase(it);
    return answer;
  }
  // True when the window asked to stop or has gone; waits up to `wait` for either.
  bool stopWanted(std::chrono::milliseconds wait) {
    std::unique_lock lock(inbox_->mutex);
    return inbox_->changed.wait_for(lock, wait, [&] { return inbox_->stop || inbox_->ended; });
  }

 private:
  std::shared_ptr<Inbox> inbox_;
  std::thread thread_;
};

// Every box of a job, shown by the window; a box of one job among several names
// its target.
class RemoteMessages final : public Messages {
 public:
  RemoteMessages(EventChannel& events, CommandReader& reader, int target = protocol::kNoTarget)
      : events_(events), reader_(reader), target_(target) {}
  MessageAnswer ask(const Message& message) override {
    const int id = reader_.openBox();
    events_.send({.kind = EventKind::Message, .target = target_, .id = id, .message = message});
    if (events_.gone()) return message.defaultAnswer;
    return reader_.waitAnswer(id, message.defaultAnswer);
  }

 private:
  EventChannel& events_;
  CommandReader& reader_;
  int target_;
};

// A job's step rows, in the window's progress window; the rows of one job among
// several name its target.
class StepRowEvents : public WriteJobView {
 public:
  StepRowEvents(EventChannel& events, int target) : events_(events), target_(target) {}
  int addStepRow(int number, const std::string& text) override {
    events_.send({.kind = EventKind::AddStepRow, .target = target_, .number = number, .text = text});
    return rows_++;
  }
  void setStepRow(int row, const std::string& progress, const std::string& remaining) override {
    events_.send(
        {.kind = EventKind::SetStepRow, .target = target_, .row = row, .progress = progress, .remaining = remaining});
  }
  void markRowCompleted(int row) override {
    events_.send({.kind = EventKind::MarkRowCompleted, .target = target_, .row = row});
  }
  void repaint() override {}

 protected:
  EventChannel& events_;
  const int target_;

 private:
  int rows_ = 0;
};

// The progress window, in the window's process.
class RemoteJobView final : public StepRowEvents {
 public:
  explicit RemoteJobView(EventChannel& events) : StepRowEvents(events, protocol::kNoTarget) {}
  void setStepsText(const std::string& text) override { events_.send({.kind = EventKind::StepsText, .text = text}); }
  void setOverallBar(int position) override {
    if (position == bar_) return;  // the tick repeats it every 50 ms
    bar_ = position;
    events_.send({.kind = EventKind::OverallBar, .position = position});
  }
  void setElapsedText(const std::string& text) override {
    if (text == elapsed_) return;
    elapsed_ = text;
    events_.send({.kind = EventKind::Elapsed, .text = text});
  }
  void stopTimer() override { events_.send({.kind = EventKind::StopTimer}); }
  void bringToForeground() override { events_.send({.kind = EventKind::BringToForeground}); }
  void playCompletionSound() override { events_.send({.kind = EventKind::CompletionSound}); }
  void showCompletionDialog() override { events_.send({.kind = EventKind::CompletionDialog}); }
  void endWindow(int result) override { events_.send({.kind = EventKind::End, .result = result}); }

 private:
  int bar_ = -1;
  std::string elapsed_;
};

// The one progress window of a write to several targets. Its bar and steps text
// follow the slowest target still writing (one that failed no longer holds them
// back), its elapsed time the longest; the timer stops and the completion plays
// once, when every job has ended, and the completion only when one was written.
// Every call comes from the tick thread.
class WholeWrite {
 public:
  WholeWrite(EventChannel& events, std::size_t targets) : events_(events), targets_(targets) {}

  void bar(int target, int position) {
    at(target).bar = position;
    update();
  }
  void stepsText(int target, const std::string& text) {
    at(target).steps = text;
    update();
  }
  void elapsed(const std::string& text) {
    // The jobs started a moment apart: the later one's time must not turn the clock back.
    if (std::pair(text.size(), text) <= std::pair(elapsed_.size(), elapsed_)) return;
    elapsed_ = text;
    events_.send({.kind = EventKind::Elapsed, .text = text});
  }
  void failed(int target) {
    at(target).failed = true;
    update();
  }
  void timerStopped() { timerStopped_ = true; }
  void completed() { completed_ = true; }

  // Every job has ended: what the window's progress window does at the end of one.
  void finish(int result) {
    if (timerStopped_) events_.send({.kind = EventKind::StopTimer});
    if (completed_) {
      events_.send({.kind = EventKind::BringToForeground});
      events_.send({.kind = EventKind::CompletionSound});
      events_.send({.kind = EventKind::CompletionDialog});
    }
    events_.send({.kind = EventKind::End, .result = result});
  }

 private:
  struct Target {
    int bar = 0;
    std::string steps;  // "N out of M steps have completed successfully"; "" before its job starts
    bool failed = false;
  };
  Target& at(int target) { return targets_.at(static_cast<std::size_t>(target)); }

  // The steps a steps text counts as done: its leading number.
  static int StepsDone(const std::string& text) {
    int done = 0;
    for (std::size_t i = 0; i < text.size() && text[i] >= '0' && text[i] <= '9' && done < 1000; ++i) {
      done = done * 10 + (text[i] - '0');
    }
    return done;
  }

  void update() {
    const Target* slowestBar = nullptr;
    const Target* slowestSteps = nullptr;
    for (const Target& t : targets_) {
      if (t.failed) continue;
      if (!slowestBar || t.bar < slowestBar->bar) slowestBar = &t;
      if (!t.steps.empty() && (!slowestSteps || StepsDone(t.steps) < StepsDone(slowestSteps->steps))) {
        slowestSteps = &t;
      }
    }
    if (slowestBar && slowestBar->bar != bar_) {
      bar_ = slowestBar->bar;
      events_.send({.kind = EventKind::OverallBar, .position = bar_});
    }
    if (slowestSteps && slowestSteps->steps != steps_) {
      steps_ = slowestSteps->steps;
      events_.send({.kind = EventKind::StepsText, .text = steps_});
    }
  }

  EventChannel& events_;
  std::vector<Target> targets_;
  int bar_ = -1;
  std::string steps_;
  std::string elapsed_;
  bool timerStopped_ = false;
  bool completed_ = false;
};

// The view of one job among several: its rows are its own, the rest goes to the
// whole write's progress.
class TargetJobView final : public StepRowEvents {
 public:
  TargetJobView(EventChannel& events, int target, WholeWrite& whole) : StepRowEvents(events, target), whole_(whole) {}
  void setStepsText(const std::string& text) override { whole_.stepsText(target_, text); }
  void setOverallBar(int position) override { whole_.bar(target_, position); }
  void setElapsedText(const std::string& text) override { whole_.elapsed(text); }
  void stopTimer() override { whole_.timerStopped(); }
  void bringToForeground() override {}
  void playCompletionSound() override {}
  void showCompletionDialog() override { whole_.completed(); }
  // The target's own end goes out with its reason once the round is over.
  void endWindow(int result) override {
    if (result != 0) whole_.failed(target_);
  }

 private:
  WholeWrite& whole_;
};

// The chosen target must be the one the window showed: a stick swapped for another
// under the same name is not written.
std::string IdentityChange(const DeviceIdentity& shown, const DeviceIdentity& now) {
  std::string change;
  for (const IdentityDifference& d : IdentityDifferences(shown, now)) {
    if (!change.empty()) change += ", ";
    if (d.what == "size") {
      change += "size " + d.now + " bytes";
    } else {
      change += std::string(d.what) + " \"" + std::string(WithoutPadding(d.now)) + "\"";
    }
  }
  return change;
}

// Takes the choices every target shares into the state (the ISO, its level and
// boot entry, the configuration, the hotfixes), checking what matters for the
// write; the reason of a refusal goes to `why` (or was shown as a box when it is
// empty).
bool PrepareChoices(const protocol::WriteRequest& request, AppState& state, Services& services, int& bootOption,
                    std::string& why) {
  state.iso = DetectRelease(services.scratch, state.readPaths.of(request.isoPath));
  state.iso.isoPath = request.isoPath;  // read through its descriptor, named as chosen
  if (!state.iso.usable()) {
    const IsoStatusRow& row = IsoStatusTable()[static_cast<std::size_t>(std::max(0, state.iso.statusRow()))];
    why = "The ISO " + request.isoPath + " cannot be written: " + IsoStatusMessage(row, state.iso.releaseName);
    return false;
  }
  Configuration& config = state.config;
  config.level = state.iso.flags.autoConfigVersion;
  config.enabled = state.iso.flags.autoConfig;
  if (config.level != request.level) {
    why = "The ISO " + request.isoPath + " has changed since it was chosen (auto-configuration level " +
          std::to_string(config.level) + ", not " + std::to_string(request.level) + ")";
    return false;
  }
  // The diagnostics image is extracted, not booted through a menu: any entry is
  // moot there, and windows of earlier versions sent the last one chosen.
  bootOption = state.iso.diagnostics() ? 1 : request.bootOption;
  if (bootOption > LastBootEntry(state.iso)) {
    why = "The boot menu of this ISO has no entry " + std::to_string(bootOption);
    return false;
  }
  config.appliances = {DefaultRecord(config.level)};
  config.committedAppliances = config.appliances;
  if (!request.configurationPackage.empty() &&
      !ImportConfigurationPackage(services, config, nullptr, state.readPaths.of(request.configurationPackage))) {
    return false;  // the import has shown why
  }
  config.hotfixes = request.hotfixes;
  return true;
}

// Holds a target, which must be the one the window showed: a stick swapped for
// another under the same name is not written.
bool HoldShownTarget(const protocol::RequestTarget& shown, const SystemPaths& paths, HeldTarget& held,
                     std::string& why) {
  const DeviceIdentity& identity = shown.identity;
  if (HoldWriteTarget(identity.path, shown.imageFile, identity.size, paths, held, why) != 0) return false;
  if (!shown.imageFile) {
    if (std::string change = IdentityChange(identity, held.identity); !change.empty()) {
      why = identity.path + " is no longer the device that was chosen (now " + change + "); nothing was written";
      return false;
    }
  }
  return true;
}

// The rest of the operator's choices, once every check has passed.
void TakeRequestedChoices(const protocol::WriteRequest& request, int bootOption, AppState& state) {
  state.bootOption = bootOption;
  state.confirmBeforeInstall = request.confirmBeforeInstall;
  state.debugMode = request.debug;
  state.writeCount = request.writeCount;
  for (const UsageEvent& e : request.genericEvents) state.usage.addGeneric(e);
  for (const UsageEvent& e : request.specificEvents) state.usage.addSpecific(e);
}

// Takes the request into the state as the window's choices, checking what matters
// for safety and for the write; the reason of a refusal goes to `why` (or was shown
// as a box when it is empty).
bool Prepare(const protocol::WriteRequest& request, const SystemPaths& paths, AppState& state, Services& services,
             HeldTarget& held, JobPlan& plan, std::string& why) {
  int bootOption = 1;
  if (!PrepareChoices(request, state, services, bootOption, why)) return false;
  if (!HoldShownTarget({request.target, request.imageFile}, paths, held, why)) return false;
  std::optional<JobPlan> checked = PrepareTarget(state, held.record, services.messages, services.resources);
  if (!checked) return false;
  plan = std::move(*checked);
  TakeRequestedChoices(request, bootOption, state);
  return true;
}

// The request's files, opened before anything else is looked at: as the caller
// when there is one, so that root reads nothing the caller could not. From here on
// the job reads them only through these descriptors.
bool OpenRequestFiles(const protocol::WriteRequest& request, const Caller* caller, std::vector<UniqueFd>& files,
                      ReadPaths& readPaths, std::string& why) {
  std::vector<std::string> paths{request.isoPath};
  paths.insert(paths.end(), request.hotfixes.begin(), request.hotfixes.end());
  if (!request.configurationPackage.empty()) paths.push_back(request.configurationPackage);
  for (const std::string& path : paths) {
    if (!path.starts_with('/')) {
      why = "Cannot read " + path + ": the window names every file by its absolute path";
      return false;
    }
  }
  if (OpenForReading(caller, paths, files, why) != 0) return false;
  readPaths = ReadPaths{};
  for (std::size_t i = 0; i < paths.size(); ++i) readPaths.add(paths[i], DescriptorPath(files[i].get()));
  readPaths.onlyThese();
  return true;
}

// How a write ended: the writer's exit code, and whether a worker still runs.
struct WriteEnd {
  int code = 1;
  bool workersIdle = true;
};

// One target of a write to several and, once it is taken, its own job.
struct TargetRun {
  HeldTarget held;
  JobState state;
  std::unique_ptr<RemoteMessages> messages;
  std::unique_ptr<Services> services;
  std::unique_ptr<TargetJobView> view;
  std::unique_ptr<AssembledWriteJob> job;
  bool ended = false;  // its end has been sent
};

// Writes several targets at once, one job per target as `write` with several
// --device does. Every target is held and checked before anything is written, and
// the refusal of one refuses them all; once the jobs run, one that fails leaves the
// others running, and each target ends with its own result and reason.
WriteEnd RunSeveralTargets(const protocol::WriteRequest& request, const SystemPaths& paths, AppState& state,
                           Services& services, CommandReader& reader, EventChannel& events) {
  const std::vector<protocol::RequestTarget> targets = request.targets();
  std::vector<std::unique_ptr<TargetRun>> runs;
  const auto refuse = [&](const std::string& why) {
    for (const auto& run : runs) RemoveCreatedImage(run->held);
    events.send({.kind = EventKind::Refused, .text = why});
    return WriteEnd{};
  };
  int bootOption = 1;
  std::string why;
  if (!PrepareChoices(request, state, services, bootOption, why)) return refuse(why);
  for (std::size_t i = 0; i < targets.size(); ++i) {
    auto run = std::make_unique<TargetRun>();
    run->messages = std::make_unique<RemoteMessages>(events, reader, static_cast<int>(i));
    run->services = std::make_unique<Services>(
        Services{*run->messages, services.clock, services.resources, services.scratch, services.scratchDir});
    const bool held = HoldShownTarget(targets[i], paths, run->held, why);
    runs.push_back(std::move(run));
    if (!held) return refuse(why);
  }
  // Every target must hold the write, or none is written: the box names the one
  // that cannot. The first one's plan serves them all, as it does for the terminal.
  const std::optional<JobPlan> plan =
      PrepareTarget(state, runs.front()->held.record, *runs.front()->messages, services.resources);
  if (!plan) return refuse({});
  for (std::size_t i = 1; i < runs.size(); ++i) {
    if (!CheckCapacity(state, *runs[i]->messages, services.resources, runs[i]->held.record.partitionSize)) {
      return refuse({});
    }
  }
  TakeRequestedChoices(request, bootOption, state);

  WholeWrite whole(events, runs.size());
  bool failed = false;
  std::size_t written = 0;
  const auto ended = [&](std::size_t i, int result, bool wasWritten, const std::string& reason) {
    runs[i]->ended = true;
    failed = failed || result != 0;
    if (wasWritten) ++written;
    events.send({.kind = EventKind::TargetEnd,
                 .target = static_cast<int>(i),
                 .result = result,
                 .written = wasWritten,
                 .text = reason});
  };
  std::vector<AssembledWriteJob*> jobs;
  for (std::size_t i = 0; i < runs.size(); ++i) {
    TargetRun& run = *runs[i];
    const int target = static_cast<int>(i);
    run.view = std::make_unique<TargetJobView>(events, target, whole);
    // A stick that cannot be taken now (it went, or was mounted meanwhile) fails
    // alone, as one that fails while written does.
    if (TakeWriteTarget(run.held, why) != 0) {
      RemoveCreatedImage(run.held);
      whole.failed(target);
      ended(i, 1, false, why);
      continue;
    }
    WorkerParams params = DescribeJob(state);
    params.targetRoot = targets[i].identity.path;
    PayloadContent payload = DescribePayload(state);
    payload.targetRoot = targets[i].identity.path;
    run.job = std::make_unique<AssembledWriteJob>(
        run.state, *plan, std::move(params), std::move(payload), *run.services, *run.view,
        WriteJobOptions{request.fullFormat, false, request.verify}, std::move(run.held.target));
    jobs.push_back(run.job.get());
  }

  bool finished = false;
  TickHooks hooks{.wait = [&](std::chrono::milliseconds period) { return reader.stopWanted(period) || events.gone(); }};
  // After each round: the jobs that ended in it, then, once all have, the end of
  // the whole write.
  hooks.ticked = [&] {
    for (std::size_t i = 0; i < runs.size(); ++i) {
      if (runs[i]->ended || !runs[i]->job->job().ended()) continue;
      const WriteJob& job = runs[i]->job->job();
      ended(i, job.result(), job.result() == 0 && !job.stopped(), job.failure());
    }
    if (finished || std::any_of(runs.begin(), runs.end(), [](const auto& run) { return !run->ended; })) return;
    finished = true;
    whole.finish(failed ? 1 : 0);
  };
  const JobsRun run = RunJobsToEnd(jobs, hooks);
  return {written == runs.size() ? 0 : 1, run.workersIdle};
}

}  // namespace

int RunWriterProtocol(CliContext& context, const SystemPaths& paths) {
  // A window that has gone makes writes to it fail rather than end the writer in
  // the middle of a job.
  std::signal(SIGPIPE, SIG_IGN);
  auto events = std::make_shared<EventChannel>(context.out);
  events->send({.kind = EventKind::Hello, .version = protocol::kVersion, .newest = protocol::kNewestVersion});

  std::string line;
  protocol::WriteRequest request;
  std::string error;
  bool tooLong = false;
  if (!ReadLine(context.in, line, tooLong)) {
    error = "no request";
  } else if (tooLong) {
    error = "bad request: longer than " + std::to_string(protocol::kMaxLine) + " bytes";
  }
  if (!error.empty() || !protocol::DecodeRequest(line, request, error)) {
    events->send({.kind = EventKind::Refused, .text = error});
    return 2;
  }
  line = std::string();

  AppState& state = context.state;
  std::vector<UniqueFd> files;
  std::string why;
  if (!OpenRequestFiles(request, context.caller, files, state.readPaths, why)) {
    events->send({.kind = EventKind::Refused, .text = why + "; nothing was written"});
    return 1;
  }
  const std::vector<protocol::RequestTarget> targets = request.targets();
  for (std::size_t i = 0; i < targets.size(); ++i) {
    // Working for a caller, the writer erases nothing but a stick: a file of any
    // kind is refused before it is locked, made, grown or truncated.
    if (context.caller && !IsDriveName(targets[i].identity.path, targets[i].imageFile, why)) {
      events->send({.kind = EventKind::Refused, .text = why});
      return 1;
    }
    // Checked before any is held: the lock would refuse the second name too, but
    // as if another writer held it.
    for (std::size_t j = 0; j < i; ++j) {
      if (SameTarget(targets[j].identity.path, targets[i].identity.path)) {
        events->send({.kind = EventKind::Refused,
                      .text = targets[j].identity.path + " and " + targets[i].identity.path +
                              " are the same target; nothing was written"});
        return 1;
      }
    }
  }

  CommandReader reader(context.in, events);
  RemoteMessages messages(*events, reader);
  Services services{messages, context.services.clock, context.services.resources, context.services.scratch,
                    context.services.scratchDir};
  WriteEnd end;
  if (targets.size() > 1) {
    end = RunSeveralTargets(request, paths, state, services, reader, *events);
  } else {
    HeldTarget held;
    JobPlan plan;
    if (!Prepare(request, paths, state, services, held, plan, why)) {
      RemoveCreatedImage(held);
      events->send({.kind = EventKind::Refused, .text = why});
      return 1;
    }

    // The window asked the operator to confirm the erase: the stick's own partitions
    // are unmounted now and the device held until the end.
    if (TakeWriteTarget(held, why) != 0) {
      RemoveCreatedImage(held);
      events->send({.kind = EventKind::Refused, .text = why});
      return 1;
    }
    RemoteJobView view(*events);
    AssembledWriteJob assembled(state.job, plan, DescribeJob(state), DescribePayload(state), services, view,
                                {request.fullFormat, false, request.verify}, std::move(held.target));
    AssembledWriteJob* const jobs[] = {&assembled};
    // The window asked to stop (it asked the operator the stop question first), or
    // has gone: the job stops as the Stop button's Yes stops it.
    const JobsRun run = RunJobsToEnd(
        jobs, {.wait = [&](std::chrono::milliseconds period) { return reader.stopWanted(period) || events->gone(); }});
    end = {run.ends.front().written ? 0 : 1, run.workersIdle};
  }
  // A worker that never returns is ended with the process, as a killed writer
  // would be: the target is left as a stopped job leaves it.
  if (!end.workersIdle) {
    context.out.flush();
    std::_Exit(end.code);
  }
  return end.code;
}

}  // namespace brevane
