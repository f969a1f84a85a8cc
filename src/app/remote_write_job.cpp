/*
 * Builds the writer's request from the application state, chooses how the writer process starts,
 * and follows its replies line by line. MakeWriteRequest copies the ISO, target, hotfixes and
 * settings into a request with absolute paths, and exports the configuration package when
 * appliances are set. HowToStartWriter picks between a child process, pkexec or a refusal.
 * RemoteWriteJob sends the request and decodes each line into an event. It checks each event
 * against what it sent (a Hello first, known targets, rows already added) and forwards it to the
 * view. The job ends once, through End, Refused, fail or the writer's exit.
 */
#include "app/remote_write_job.h"

#include <unistd.h>

#include <algorithm>
#include <filesystem>

#include "app/app_state.h"
#include "app/entry.h"
#include "autoconf/config_package.h"
#include "platform/messages.h"
#include "platform/services.h"
#include "platform/system_error.h"
#include "writer/write_job_view.h"

namespace brevane {

namespace {
// pkexec's statuses for a prompt the operator dismissed, and for a refusal (not
// authorised, or no polkit agent).
constexpr int kPkexecDismissed = 126;
constexpr int kPkexecNotAuthorised = 127;
}  // namespace

// The writer may run in another folder (pkexec starts it in /): it is told
// every path whole.
std::string Absolute(const std::string& path) {
  // Empty and already absolute paths pass unchanged, and a path that cannot be made absolute is
  // passed as given.
  if (path.empty() || path.starts_with('/')) return path;
  std::error_code error;
  const std::filesystem::path whole = std::filesystem::absolute(path, error);
  return error ? path : whole.string();
}

bool MakeWriteRequest(AppState& state, Services& services, const DriveRecord& target, bool imageFile,
                      const std::string& packageName, protocol::WriteRequest& request) {
  // Resetting first matters because hotfixes are appended: a reused request would otherwise keep
  // the hotfixes and package of an earlier write.
  request = protocol::WriteRequest{};
  request.isoPath = Absolute(state.iso.isoPath);
  request.target = {Absolute(target.root), target.diskSize, target.vendor, target.product, target.serial};
  request.imageFile = imageFile;
  // A diagnostics stick has no boot menu to give a default entry.
  request.bootOption = state.iso.diagnostics() ? 1 : state.bootOption;
  request.confirmBeforeInstall = state.confirmBeforeInstall;
  request.level = state.config.level;
  for (const std::string& hotfix : state.config.hotfixes) request.hotfixes.push_back(Absolute(hotfix));
  request.genericEvents = state.usage.generic();
  request.specificEvents = state.usage.specific();
  request.writeCount = state.writeCount;
  request.debug = state.debugMode;
  request.verify = state.verify;
  // A package is made only for an enabled configuration at level 1 or above with at least one
  // appliance. A failed export returns false, leaving the request partly filled.
  if (state.config.enabled && state.config.level >= 1 && !state.config.appliances.empty()) {
    const std::string path = Absolute(services.scratchDir + "/" + packageName);
    if (!ExportConfigurationPackage(services, state.config, path)) return false;
    request.configurationPackage = path;
  }
  return true;
}

int ImageFileAccess(const std::string& path) {
  // Returns 0 or the errno of the failed check, so callers can test it as a boolean. A file that
  // already exists must itself be writable.
  if (::access(path.c_str(), F_OK) == 0) return ::access(path.c_str(), W_OK) == 0 ? 0 : errno;
  // No string assignment here: GCC 12 at -O3 takes one for an overlapping copy.
  const std::filesystem::path folder = std::filesystem::path(path).parent_path();
  // A file still to be made needs write and search rights on its folder. A bare name has an empty
  // parent, so the current folder is checked instead.
  return ::access(folder.empty() ? "." : folder.c_str(), W_OK | X_OK) == 0 ? 0 : errno;
}

WriterStart HowToStartWriter(bool userIsRoot, bool imageFile, const std::string& target, std::string& refusal) {
  refusal.clear();
  // Root runs the writer directly. Another user writing a device goes through pkexec, while an
  // image file the user may write runs as the user's own child, with no prompt.
  if (userIsRoot) return WriterStart::AsChild;
  if (!imageFile) return WriterStart::ThroughPkexec;
  if (const int error = ImageFileAccess(target)) {
    refusal = "You cannot write the image file " + target + ": " + SystemErrorText(error) +
              ". Choose a file in a folder you may write.";
    return WriterStart::Refused;
  }
  return WriterStart::AsChild;
}

RemoteWriteJob::RemoteWriteJob(WriteJobView& view, Messages& messages, SendLine send, ShowMessage showMessage)
    : view_(view), messages_(messages), send_(std::move(send)), showMessage_(std::move(showMessage)) {}

void RemoteWriteJob::start(const protocol::WriteRequest& request) {
  // targets_ is filled only when the request has more than one target. An empty targets_ marks a
  // one-target write, which apply uses to route events.
  targets_.clear();
  if (!request.moreTargets.empty()) {
    for (const protocol::RequestTarget& target : request.targets()) targets_.push_back({.path = target.identity.path});
  }
  send_(protocol::EncodeRequest(request));
}

void RemoteWriteJob::fail(const std::string& why) {
  // Only the first ending counts: a later failure, such as the exit that follows a protocol error,
  // shows no second message.
  if (ended_) return;
  ended_ = true;
  result_ = 1;
  messages_.show(ErrorBox("The write could not be completed.\n" + why, kProgramCaption, true));
  view_.endWindow(1);
}

void RemoteWriteJob::feed(std::string_view line) {
  if (ended_) return;
  protocol::WriterEvent event;
  std::string error;
  if (!protocol::DecodeEvent(line, event, error)) {
    // Whatever the writer is doing, it is no longer what this window asked for.
    stop();
    fail("The writer process sent a line that is not part of its protocol (" + error + ").");
    return;
  }
  apply(event);
}

void RemoteWriteJob::apply(const protocol::WriterEvent& e) {
  using protocol::EventKind;
  // Every event before the writer's Hello ends the job, so the version is checked before any row
  // reaches the view.
  if (!greeted_ && e.kind != EventKind::Hello) {
    fail("The writer process did not introduce itself.");
    return;
  }
  // With targets_ empty, an event naming a target is sent to applyToTarget, which always refuses
  // it because no index is valid.
  if (protocol::NamesTarget(e.kind) && (!targets_.empty() || e.target != protocol::kNoTarget)) {
    if (!applyToTarget(e)) {
      stop();
      fail("The writer process named a target it was not given, or a step row it never added.");
    }
    return;
  }
  switch (e.kind) {
    case EventKind::Hello:
      greeted_ = true;
      // An exact version match is needed. A several-target request also needs e.version or
      // e.newest to reach kSeveralTargetsVersion.
      if (e.version != protocol::kVersion) {
        fail("The writer process speaks protocol version " + std::to_string(e.version) + ", this window version " +
             std::to_string(protocol::kVersion) + ".");
      } else if (!targets_.empty() && std::max(e.version, e.newest) < protocol::kSeveralTargetsVersion) {
        // It refuses the request too; this says why in the operator's words.
        stop();
        fail("The writer process writes one target at a time; it cannot write several at once.");
      }
      break;
    case EventKind::Refused:
      // Refused ends the job with result 1 but does not close the view. refusal_ keeps the text,
      // and an empty text shows no box.
      ended_ = true;
      result_ = 1;
      refusal_ = e.text;
      if (!e.text.empty()) messages_.show(ErrorBox(e.text, kProgramCaption, true));
      break;
    case EventKind::AddStepRow:
      view_.addStepRow(e.number, e.text);
      // rows_ counts the rows the view holds: after three adds, a row of 3 is refused below.
      ++rows_;
      break;
    case EventKind::SetStepRow:
    case EventKind::MarkRowCompleted:
      // The view trusts its row numbers; a writer's are checked first.
      if (e.row >= rows_) {
        stop();
        fail("The writer process named a step row it never added.");
      } else if (e.kind == EventKind::SetStepRow) {
        view_.setStepRow(e.row, e.progress, e.remaining);
      } else {
        view_.markRowCompleted(e.row);
      }
      break;
    case EventKind::StepsText: view_.setStepsText(e.text); break;
    case EventKind::OverallBar: view_.setOverallBar(e.position); break;
    case EventKind::Elapsed: view_.setElapsedText(e.text); break;
    case EventKind::StopTimer: view_.stopTimer(); break;
    case EventKind::BringToForeground: view_.bringToForeground(); break;
    case EventKind::CompletionSound: view_.playCompletionSound(); break;
    case EventKind::CompletionDialog: view_.showCompletionDialog(); break;
    case EventKind::Message: showMessage_(e.id, e.message); break;
    case EventKind::TargetEnd:  // a write to one target has none: applyToTarget refused it
      break;
    case EventKind::End:
      ended_ = true;
      result_ = e.result;
      view_.endWindow(e.result);
      break;
    case EventKind::Error:
      // The writer refused a line of ours and goes on; nothing for the operator.
      break;
  }
}

bool RemoteWriteJob::applyToTarget(const protocol::WriterEvent& e) {
  using protocol::EventKind;
  // A negative index or one past the last target fails.
  if (e.target < 0 || static_cast<std::size_t>(e.target) >= targets_.size()) return false;
  RemoteTarget& target = targets_[static_cast<std::size_t>(e.target)];
  // row stays null when e.row names no row of that target. SetStepRow and MarkRowCompleted fail on
  // null, while AddStepRow appends without it.
  RemoteStepRow* row = e.row >= 0 && static_cast<std::size_t>(e.row) < target.rows.size()
                           ? &target.rows[static_cast<std::size_t>(e.row)]
                           : nullptr;
  switch (e.kind) {
    case EventKind::AddStepRow: target.rows.push_back({.number = e.number, .text = e.text}); return true;
    case EventKind::SetStepRow:
      if (!row) return false;
      row->progress = e.progress;
      row->remaining = e.remaining;
      return true;
    case EventKind::MarkRowCompleted:
      if (!row) return false;
      row->completed = true;
      return true;
    case EventKind::Message: {
      Message named = e.message;
      // The target's path goes before the text, so the operator can tell which target the message
      // concerns.
      named.text = target.path + ": " + e.message.text;
      showMessage_(e.id, named);
      return true;
    }
    case EventKind::TargetEnd:
      // The target's own result and written flag are kept; the whole job ends only with End.
      target.ended = true;
      target.result = e.result;
      target.written = e.written;
      target.reason = e.text;
      return true;
    default: return false;
  }
}

void RemoteWriteJob::writerEnded(int exitStatus) {
  // Set even when the job already ended, so later answer and stop calls send nothing to a writer
  // that is gone.
  inputClosed_ = true;
  if (ended_) return;
  // Statuses 126 and 127 are read as pkexec's only before Hello; after it they are the writer's
  // own and go to fail.
  if (!greeted_ && exitStatus == kPkexecDismissed) {
    // The operator dismissed the authentication prompt: back to the main window.
    ended_ = true;
    result_ = 0;
    refusal_ = std::string();
    return;
  }
  if (!greeted_ && exitStatus == kPkexecNotAuthorised) {
    ended_ = true;
    result_ = 1;
    refusal_ = kNotAdministratorText;
    messages_.show(WarningBox(kNotAdministratorText, kProgramCaption, true));
    return;
  }
  // A negative status is read as the process being killed.
  fail(exitStatus < 0 ? "The writer process was killed."
                      : "The writer process ended (exit status " + std::to_string(exitStatus) + ") before the job.");
}

void RemoteWriteJob::writerNotStarted(const std::string& why) {
  inputClosed_ = true;
  fail("The writer process could not be started (" + why + ").");
}

void RemoteWriteJob::answer(int id, MessageAnswer answer) {
  // Only a closed input stops sending: an answer still goes out after the job ended if the writer
  // is still reading.
  if (inputClosed_) return;
  send_(protocol::EncodeCommand({protocol::CommandKind::Answer, id, answer}));
}

void RemoteWriteJob::stop() {
  // Protocol faults call this before fail, while the writer may still be reading, so that it stops
  // work the window no longer follows.
  if (inputClosed_) return;
  send_(protocol::EncodeCommand({protocol::CommandKind::Stop}));
}

}  // namespace brevane
