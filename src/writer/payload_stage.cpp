/*
 * Writes the stick's payload files onto a target's file system and copies the chosen hotfixes into
 * it. WritePayload picks what to write from the configuration level. PayloadStage either writes
 * onto a volume it was handed, or opens the target through StageVolume, writes, and closes it, so
 * that a close error also fails the step. The hotfix copy runs on a worker thread through a
 * JobTicket: it resets and then accumulates hotfixBytesCopied in the job state, reports progress
 * for each file, and shows errors and fails the job only while the ticket is still current.
 * Messages name each path after the shown target root.
 */
#include "writer/payload_stage.h"

#include <cerrno>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "autoconf/config_folder.h"
#include "autoconf/initial_config_writer.h"
#include "platform/clock.h"
#include "platform/file_system.h"
#include "platform/messages.h"
#include "platform/resources.h"
#include "platform/system_error.h"
#include "platform/target.h"
#include "stats/usage_stats.h"
#include "writer/job_stage.h"
#include "writer/transfer_estimator.h"

namespace brevane {

namespace {

// Paths relative to the volume root; messages put the shown root in front of them.
constexpr const char* kInstallPath = "installation_configuration/install";
constexpr const char* kInstallHotfixesPath = "installation_configuration/install_hotfixes";
constexpr const char* kGenericEventPath = "installation_configuration/generic_event_stat.xml";
constexpr const char* kUsagePatternPath = "installation_configuration/usage_pattern_stat.xml";

// What messages put before a volume path: the target (the device or image) the
// operator chose, so that "installation_configuration/install" says where it is.
std::string ShownRoot(const std::string& targetRoot) {
  // Example: "/dev/sdb" becomes "/dev/sdb/", "img/" stays as it is, and an empty root stays empty
  // so paths show bare.
  if (targetRoot.empty() || targetRoot.back() == '/') return targetRoot;
  return targetRoot + "/";
}

// The box reads: the system's error text, a newline, then what, the root, the path and " file.";
// the box is always passed true as its third argument.
void ShowFileError(Messages& messages, int error, const char* what, std::string_view shownRoot, std::string_view path) {
  messages.show(
      ErrorBox(SystemErrorText(error) + "\n" + what + std::string(shownRoot) + std::string(path) + " file.", "", true));
}

bool WriteScript(Messages& messages, const Resources& resources, FileSystem& fs, int number, std::string_view path,
                 std::string_view shownRoot) {
  // A missing resource is reported as ENOENT with the create wording, and nothing is written.
  std::optional<ResourceBytes> bytes = resources.find(number, kTextFileResourceType);
  if (!bytes) {
    ShowFileError(messages, ENOENT, "Fail to create: ", shownRoot, path);
    return false;
  }
  return WriteBufferToFile(messages, fs, path, *bytes, shownRoot);
}

// Returns what it showed.
std::string ShowCloseError(Messages& messages, const std::string& root, int error, bool owned) {
  // The returned text lets a worker fail its ticket with the same words the box showed.
  std::string text = "Cannot write everything onto: " + root + "\n" + SystemErrorText(error);
  messages.show(ErrorBox(text, "", owned));
  return text;
}

// The target's volume, open for one stage; the target's end unmounts it quietly.
class StageVolume {
 public:
  // False when the target or its volume cannot be opened; the reason is shown, and
  // kept in failure().
  bool open(TargetOpener& opener, const std::string& root, Messages& messages, bool owned) {
    // The opener may fill why with its own reason, which then replaces the system's text for the
    // error code.
    std::string why;
    // A nonzero return is the error; on success target_ holds the opened target.
    if (int error = opener.open(root, target_, why)) {
      failure_ = "Cannot open the target: " + root + "\n" + (why.empty() ? SystemErrorText(error) : why);
    } else if (int volumeError = target_->volume(fs_)) {
      failure_ = "Cannot open the NTFS volume on: " + root + "\n" + SystemErrorText(volumeError);
    } else {
      return true;
    }
    // Both failures end here; failure_ keeps the text for callers that fail a ticket with it.
    messages.show(ErrorBox(failure_, "", owned));
    return false;
  }
  const std::string& failure() const { return failure_; }
  FileSystem& fs() { return *fs_; }
  // Writes everything back; 0 or the error that kept some of it from the target.
  int close() { return target_->closeVolume(); }

 private:
  std::unique_ptr<Target> target_;
  // Points into the file system of target_ and is valid only while target_ lives.
  FileSystem* fs_ = nullptr;
  std::string failure_;
};

}  // namespace

bool WriteBufferToFile(Messages& messages, FileSystem& fs, std::string_view path, std::span<const std::uint8_t> bytes,
                       std::string_view shownRoot) {
  std::unique_ptr<WritableFile> file;
  if (int error = fs.createFile(path, file)) {
    ShowFileError(messages, error, "Fail to create: ", shownRoot, path);
    return false;
  }
  // Even after a failed write the file is still closed, so it is not left open.
  int error = file->write(bytes);
  // Data that only fails to reach the disk when the file is closed is lost all the
  // same, so that counts as a failed write too.
  const int closeError = file->close();
  // A write error takes precedence over the close error in the message.
  if (!error) error = closeError;
  if (error) {
    ShowFileError(messages, error, "Fail to write into: ", shownRoot, path);
    return false;
  }
  return true;
}

bool WritePayload(Messages& messages, const Resources& resources, FileSystem& volume, const PayloadContent& content) {
  const Configuration& state = content.configuration;
  const std::string shown = ShownRoot(content.targetRoot);
  // Level 2 and above get the full folder; a level below 1 writes nothing and returns true.
  if (state.level >= 2) {
    ConfigFolderOptions options;
    options.hotfixes = true;
    options.appliances = true;
    options.debug = content.debug;
    // The empty base path puts the folder at the volume root. Each step stops the payload at its
    // first failure; files already written stay on the volume.
    if (!WriteConfigurationFolder(messages, volume, "", state, options, shown)) return false;
    if (!WriteScript(messages, resources, volume, kInstallScriptResource, kInstallPath, shown)) return false;
    if (!WriteScript(messages, resources, volume, kInstallHotfixesScriptResource, kInstallHotfixesPath, shown)) {
      return false;
    }
    // Statistics are a courtesy: the stick is complete without them.
    WriteGenericEventFile(volume, kGenericEventPath, content.usage);
    WriteUsagePatternFile(volume, kUsagePatternPath, content.usage);
  } else if (state.level == 1) {
    // Level 1 uses fixed flags: form V1, no hotfixes, appliances on, and debug off whatever
    // content.debug says.
    InitialConfigWrite write;
    write.form = InitialConfigForm::V1;
    write.hotfixes = false;
    write.appliances = true;
    write.debug = false;
    if (!WriteInitialConfig(messages, volume, "initial.config", state, write, shown)) return false;
  }
  return true;
}

// Exactly one of volume_ and opener_ is set, depending on the constructor used; this one sets
// volume_.
PayloadStage::PayloadStage(PayloadContent content, Messages& messages, const Resources& resources, FileSystem& volume)
    : content_(std::move(content)), messages_(messages), resources_(resources), volume_(&volume) {}

PayloadStage::PayloadStage(PayloadContent content, Messages& messages, const Resources& resources, TargetOpener& opener)
    : content_(std::move(content)), messages_(messages), resources_(resources), opener_(&opener) {}

bool PayloadStage::WritePayload() {
  // A given volume is written as it is and not closed here; its owner closes it.
  if (volume_) return brevane::WritePayload(messages_, resources_, *volume_, content_);
  // Below level 1 WritePayload writes nothing, so the target is not opened at all.
  if (content_.configuration.level < 1) return true;  // nothing to write, nothing to open
  StageVolume volume;
  if (!volume.open(*opener_, content_.targetRoot, messages_, true)) return false;
  if (!brevane::WritePayload(messages_, resources_, volume.fs(), content_)) return false;
  // Even when every file was written, a close error fails the step, since the data may not have
  // reached the stick.
  if (int error = volume.close()) {
    ShowCloseError(messages_, content_.targetRoot, error, true);
    return false;
  }
  return true;
}

bool CopyHotfixes(JobTicket& ticket, const std::vector<std::string>& hotfixes, Messages& messages, const Clock& clock,
                  FileSystem& volume, const std::string& targetRoot, const ReadPaths& readPaths) {
  // Resets the copied count under the job's lock; false means the ticket no longer holds the job,
  // and the worker stops without a message.
  if (!ticket.withState([&](JobState& s) { s.hotfixBytesCopied.store(0, std::memory_order_release); })) {
    return false;
  }
  // A worker whose job was stopped leaves the operator alone.
  auto fail = [&](const std::string& text) {
    // A stale ticket shows nothing and changes nothing, yet the copy still stops.
    if (ticket.current()) {
      messages.show(ErrorBox(text));
      ticket.fail(text);
    }
    return false;
  };

  // Any error creating the folder ends the copy before any file is copied.
  if (int error = volume.makeDirectory(kHotfixFolder)) {
    return fail("Fail to create the path \"" + ShownRoot(targetRoot) + kHotfixFolder + "/\".\n" +
                SystemErrorText(error));
  }
  for (const std::string& source : hotfixes) {
    // Each file restarts the estimator samples and the start tick, so its first ten seconds read
    // "Calculating".
    BeginCopiedFile(ticket, clock);
    // The name on the stick is the base name of the chosen path, while the bytes come from
    // readPaths.of(source); "a/b/fix.tgz" becomes "installation_configuration/hotfixes/fix.tgz".
    const std::string target = JoinPath(kHotfixFolder, BaseName(source));
    std::uint64_t size = 0;
    const int error = volume.copyIn(readPaths.of(source), target, [&](std::uint64_t total, std::uint64_t transferred) {
      // size keeps the total from the last callback; if copyIn never calls back, 0 is added.
      size = total;
      // HotfixCopyProgress's answer is handed back to copyIn as the callback's result.
      return HotfixCopyProgress(ticket, clock, total, transferred);
    });
    if (error) return fail("Fail to copy \"" + source + "\".\n" + SystemErrorText(error));
    // Adding the finished file lets the next file's percentage start from the bytes already
    // copied.
    if (!ticket.withState([&](JobState& s) { s.hotfixBytesCopied.fetch_add(size, std::memory_order_acq_rel); })) {
      return false;
    }
  }
  return true;
}

bool HotfixCopyWorker(JobTicket ticket, const std::vector<std::string>& hotfixes, Messages& messages,
                      const Clock& clock, FileSystem& volume, const std::string& targetRoot,
                      const ReadPaths& readPaths) {
  // On false, CopyHotfixes has already shown the error and failed the job, or the job had ended.
  if (!CopyHotfixes(ticket, hotfixes, messages, clock, volume, targetRoot, readPaths)) return false;
  // HotfixesDone is stored only after every file was copied.
  ticket.setDone(JobSentinel::HotfixesDone);
  return true;
}

WorkerEntry HotfixCopyWorkerEntry(Messages& messages, const Clock& clock, FileSystem& volume) {
  return [&messages, &clock, &volume](JobTicket ticket, const WorkerParams& params) {
    // The worker's result is dropped; failures reach the job through the ticket.
    HotfixCopyWorker(ticket, params.hotfixes, messages, clock, volume, params.targetRoot, params.readPaths);
  };
}

WorkerEntry HotfixCopyWorkerEntry(Messages& messages, const Clock& clock, TargetOpener& opener) {
  return [&messages, &clock, &opener](JobTicket ticket, const WorkerParams& params) {
    // A ticket that is no longer current opens nothing.
    if (!ticket.current()) return;
    StageVolume volume;
    // Passes owned false, unlike the payload step, which passes true.
    if (!volume.open(opener, params.targetRoot, messages, false)) {
      ticket.fail(volume.failure());
      return;
    }
    if (!CopyHotfixes(ticket, params.hotfixes, messages, clock, volume.fs(), params.targetRoot, params.readPaths)) {
      return;
    }
    // The stage ends only once its files are on the target.
    if (int error = volume.close()) {
      // The close error is shown and fails the job only while the ticket is still current.
      if (ticket.current()) ticket.fail(ShowCloseError(messages, params.targetRoot, error, false));
      return;
    }
    ticket.setDone(JobSentinel::HotfixesDone);
  };
}

}  // namespace brevane
