#include "cli/writer_process.h"

#include <chrono>
#include <condition_variable>
#include <csignal>
#include <cstdlib>
#include <istream>
#include <limits>
#include <map>
#include <memory>
#include <mutex>
#include <ostream>
#include <set>
#include <string>
#include <thread>

#include "app/app_state.h"
#include "app/capacity_check.h"
#include "app/main_window_model.h"
#include "app/warn_dialog_model.h"
#include "app/write_job_assembly.h"
#include "app/writer_protocol.h"
#include "autoconf/config_package.h"
#include "base/format_size.h"
#include "cli/cli.h"
#include "cli/write_target.h"
#include "iso/boot_options.h"
#include "iso/release_detection.h"
#include "platform/linux/caller.h"
#include "platform/linux/system_paths.h"
#include "platform/messages.h"
#include "platform/services.h"
#include "writer/job_stage.h"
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

  // Box `id` is about to be shown: its answer will be kept.
  void opened(int id) {
    std::lock_guard lock(inbox_->mutex);
    inbox_->open.insert(id);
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

// Every box of the job, shown by the window.
class RemoteMessages final : public Messages {
 public:
  RemoteMessages(EventChannel& events, CommandReader& reader) : events_(events), reader_(reader) {}
  MessageAnswer ask(const Message& message) override {
    int id = 0;
    {
      std::lock_guard lock(mutex_);
      id = ++lastId_;
    }
    reader_.opened(id);
    events_.send({.kind = EventKind::Message, .id = id, .message = message});
    if (events_.gone()) return message.defaultAnswer;
    return reader_.waitAnswer(id, message.defaultAnswer);
  }

 private:
  EventChannel& events_;
  CommandReader& reader_;
  std::mutex mutex_;
  int lastId_ = 0;
};

// The progress window, in the window's process.
class RemoteJobView final : public WriteJobView {
 public:
  explicit RemoteJobView(EventChannel& events) : events_(events) {}
  int addStepRow(int number, const std::string& text) override {
    events_.send({.kind = EventKind::AddStepRow, .number = number, .text = text});
    return rows_++;
  }
  void setStepRow(int row, const std::string& progress, const std::string& remaining) override {
    events_.send({.kind = EventKind::SetStepRow, .row = row, .progress = progress, .remaining = remaining});
  }
  void markRowCompleted(int row) override { events_.send({.kind = EventKind::MarkRowCompleted, .row = row}); }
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
  void repaint() override {}

 private:
  EventChannel& events_;
  int rows_ = 0;
  int bar_ = -1;
  std::string elapsed_;
};

// The chosen target must be the one the window showed: a stick swapped for another
// under the same name is not written.
// Texts are compared without the blanks SCSI pads them with (the drive list shows
// them without); a text the window did not know is not compared.
std::string IdentityChange(const protocol::TargetIdentity& shown, const DeviceIdentity& now) {
  std::string change;
  auto trimmed = [](std::string text) {
    while (!text.empty() && text.back() == ' ') text.pop_back();
    return text;
  };
  auto differs = [&](const char* what, const std::string& a, const std::string& b) {
    if (!a.empty() && trimmed(a) != trimmed(b)) {
      change += std::string(change.empty() ? "" : ", ") + what + " \"" + trimmed(b) + "\"";
    }
  };
  if (shown.size != now.size) change = "size " + std::to_string(now.size) + " bytes";
  differs("vendor", shown.vendor, now.vendor);
  differs("model", shown.model, now.model);
  differs("serial number", shown.serial, now.serial);
  return change;
}

// Takes the request into the state as the window's choices, checking what matters
// for safety and for the write; the reason of a refusal goes to `why` (or was shown
// as a box when it is empty).
bool Prepare(const protocol::WriteRequest& request, const SystemPaths& paths, AppState& state, Services& services,
             HeldTarget& held, std::string& why) {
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
  const int bootOption = state.iso.diagnostics() ? 1 : request.bootOption;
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

  if (HoldWriteTarget(request.target.path, request.imageFile, request.target.size, paths, held, why) != 0) {
    return false;
  }
  if (!request.imageFile) {
    if (std::string change = IdentityChange(request.target, held.identity); !change.empty()) {
      why = request.target.path + " is no longer the device that was chosen (now " + change + "); nothing was written";
      return false;
    }
  }
  state.driveChosen = true;
  state.targetRoot = request.target.path;
  state.targetDiskSize = held.record.diskSize;
  state.driveSizeText = FormatSize(held.record.diskSize);
  state.volumeLabel = VolumeLabelFor(state.iso);
  state.verify = request.verify;  // before the capacity check, which weighs the bar by it
  if (CheckCapacity(state, services.messages, services.resources, held.record.partitionSize) != 0) return false;

  state.bootOption = bootOption;
  state.confirmBeforeInstall = request.confirmBeforeInstall;
  state.debugMode = request.debug;
  state.writeCount = request.writeCount;
  for (const UsageEvent& e : request.genericEvents) state.usage.addGeneric(e);
  for (const UsageEvent& e : request.specificEvents) state.usage.addSpecific(e);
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

}  // namespace

int RunWriterProtocol(CliContext& context, const SystemPaths& paths) {
  // A window that has gone makes writes to it fail rather than end the writer in
  // the middle of a job.
  std::signal(SIGPIPE, SIG_IGN);
  auto events = std::make_shared<EventChannel>(context.out);
  events->send({.kind = EventKind::Hello, .version = protocol::kVersion});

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
  // Working for a caller, the writer erases nothing but a stick: a file of any
  // kind is refused before it is locked, made, grown or truncated.
  if (context.caller && !IsDriveName(request.target.path, request.imageFile, why)) {
    events->send({.kind = EventKind::Refused, .text = why});
    return 1;
  }

  CommandReader reader(context.in, events);
  RemoteMessages messages(*events, reader);
  Services services{messages, context.services.clock, context.services.resources, context.services.scratch,
                    context.services.scratchDir};
  HeldTarget held;
  if (!Prepare(request, paths, state, services, held, why)) {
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
  AssembledWriteJob assembled(state.job, DescribeJob(state), DescribePayload(state), services, view,
                              {request.fullFormat, false, request.verify}, std::move(held.target));
  WriteJob& job = assembled.job();
  job.Start();
  while (!job.ended()) {
    // The window asked to stop (it asked the operator the stop question first), or
    // has gone: the job stops as the Stop button's Yes stops it.
    if (reader.stopWanted(std::chrono::milliseconds(50)) || events->gone()) job.StopConfirmed();
    job.Tick();
  }
  const bool done = state.job.jobStage.load(std::memory_order_acquire) == ToInt(JobStage::Done);
  const int code = done ? 0 : 1;
  // A stopped job's worker may still be inside a platform call; its parts stay
  // until it has noticed. One that never returns is ended with the process, as a
  // killed writer would be: the target is left as a stopped job leaves it.
  if (!assembled.waitForWorkers(std::chrono::seconds(30))) {
    context.out.flush();
    std::_Exit(code);
  }
  return code;
}

}  // namespace brevane
