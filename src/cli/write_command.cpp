// brevane-cli write: the main window's "Go!" from a terminal, then the write job.
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <charconv>
#include <chrono>
#include <iostream>
#include <memory>
#include <mutex>
#include <optional>
#include <sstream>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "app/app_state.h"
#include "app/capacity_check.h"
#include "app/completion_model.h"
#include "app/config_list_model.h"
#include "app/file_chooser.h"
#include "app/hotfix_dialog_model.h"
#include "app/image_size.h"
#include "app/main_window_model.h"
#include "app/recent_files.h"
#include "app/warn_dialog_model.h"
#include "app/write_job_assembly.h"
#include "autoconf/appliance_config.h"
#include "base/format_size.h"
#include "cli/cli.h"
#include "cli/commands.h"
#include "cli/terminal_job_view.h"
#include "cli/write_target.h"
#include "cli/writer_process.h"
#include "iso/boot_options.h"
#include "platform/messages.h"
#include "platform/process.h"
#include "platform/services.h"
#include "platform/system_error.h"
#include "platform/target.h"
#include "writer/write_job.h"

namespace brevane {

namespace {

struct WriteOptions {
  std::string iso;
  std::vector<std::string> devices;
  std::vector<std::string> images;
  std::string imageSize;
  std::string config;
  std::vector<std::string> hotfixes;
  int bootOption = 1;
  bool fullFormat = false;
  bool verify = true;       // the job reads back: not with --no-verify
  bool verifyFlag = false;  // --verify: changes nothing
  bool noVerifyFlag = false;
  SystemPaths paths;  // where the checks read the kernel's description of disks, and the fixed-USB choice
  bool debug = false;
  bool yes = false;
  bool protocol = false;
};

constexpr std::uint64_t kMiB = 1u << 20;

// "8G", "512M", "1048576": a size in bytes; nothing for a text that is not one
// (a sign, a fraction, an unknown unit, a value past 2^64).
std::optional<std::uint64_t> ParseSize(std::string_view text) {
  std::uint64_t value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc() || end == text.data()) return std::nullopt;
  const std::string_view unit(end, static_cast<std::size_t>(text.data() + text.size() - end));
  std::uint64_t factor = 1;
  if (unit == "K" || unit == "KiB")
    factor = 1u << 10;
  else if (unit == "M" || unit == "MiB")
    factor = kMiB;
  else if (unit == "G" || unit == "GiB")
    factor = 1u << 30;
  else if (unit == "T" || unit == "TiB")
    factor = 1ull << 40;
  else if (!unit.empty())
    return std::nullopt;
  if (value > UINT64_MAX / factor) return std::nullopt;
  return value * factor;
}

// The operator chose the automatic install and the configuration to import on
// the command line already, so the windows' questions whether to switch to the
// automatic install and whether to replace the configuration are printed and
// answered as chosen. The typed "yes" still guards the write.
class ChosenOnCommandLine final : public Messages {
 public:
  explicit ChosenOnCommandLine(Messages& inner) : inner_(inner) {}
  MessageAnswer ask(const Message& message) override {
    Message chosen = message;
    if (message.text == warn_text::kAutoInstallQuestion) {
      chosen.defaultAnswer = MessageAnswer::Ok;
    } else if (message.text == config_list_text::kImportQuestion) {
      chosen.defaultAnswer = MessageAnswer::Yes;
    } else {
      return inner_.ask(message);
    }
    return inner_.ask(chosen);
  }

 private:
  Messages& inner_;
};

// Answers the windows' file dialogs with the files named on the command line.
class CommandLineFiles final : public FileChooser {
 public:
  std::optional<std::string> open(const FileRequest&) override { return one; }
  std::vector<std::string> openMany(const FileRequest&) override { return many; }
  std::optional<std::string> save(const FileRequest&) override { return std::nullopt; }
  std::optional<std::string> one;
  std::vector<std::string> many;
};

// The terminal shows no drive list: the target is named on the command line.
class NoDriveList final : public DriveList {
 public:
  int EnumerateRemovableDrives(std::vector<DriveRecord>& drives, Messages&) override {
    drives.clear();
    return 0;
  }
};

// One target of the command, as it was named.
struct TargetName {
  std::string root;
  bool imageFile = false;
};

// Whether two names reach one device or file: links and relative paths share a
// lock path, another node of the same device shares its device number, a hard
// link its inode.
bool SameTarget(const std::string& a, const std::string& b) {
  if (TargetLockPath(a) == TargetLockPath(b)) return true;
  struct stat sa {};
  struct stat sb {};
  if (::stat(a.c_str(), &sa) != 0 || ::stat(b.c_str(), &sb) != 0) return false;
  if (S_ISBLK(sa.st_mode) && S_ISBLK(sb.st_mode)) return sa.st_rdev == sb.st_rdev;
  return sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}

std::size_t TerminalWidth() {
  struct winsize size {};
  return ioctl(STDOUT_FILENO, TIOCGWINSZ, &size) == 0 ? size.ws_col : 0;
}

// The boxes of one job among several, which all go to one terminal: each names
// its target, one box at a time. The job's first error is kept as the reason the
// summary gives when the job fails: a stage's later boxes only sum it up.
class TargetMessages final : public Messages {
 public:
  TargetMessages(Messages& inner, std::string target, std::mutex& lock, TargetLines* lines)
      : inner_(inner), target_(std::move(target)), lock_(lock), lines_(lines) {}
  MessageAnswer ask(const Message& message) override {
    Message named = message;
    named.text = target_ + ": " + message.text;
    std::lock_guard guard(lock_);
    if (message.icon == MessageIcon::Error && firstError_.empty()) firstError_ = message.text;
    const MessageAnswer answer = inner_.ask(named);
    if (lines_) lines_->blockBroken();
    return answer;
  }
  // The first error on one line ("message: system text"), "" when none was shown.
  std::string firstError() const {
    std::lock_guard guard(lock_);
    std::string line;
    std::istringstream text(firstError_);
    for (std::string part; std::getline(text, part);) {
      const std::size_t start = part.find_first_not_of(' ');
      if (start == std::string::npos) continue;
      if (!line.empty()) line += line.back() == ':' || line.back() == '.' ? " " : ": ";
      line += part.substr(start);
    }
    return line;
  }

 private:
  Messages& inner_;
  std::string target_;
  std::mutex& lock_;
  TargetLines* lines_;
  std::string firstError_;
};

// A target and, once the write is confirmed, its own job: its shared fields, its
// boxes, its view and its result.
struct TargetRun {
  TargetName name;
  HeldTarget held;
  JobState state;
  std::unique_ptr<TargetMessages> messages;
  std::unique_ptr<Services> services;
  std::unique_ptr<TerminalJobView> view;
  std::unique_ptr<AssembledWriteJob> job;
  std::string failure;  // why the target was not written
};

// The main window from a terminal: the command's options are the operator's
// actions on the window's model, which keeps every rule.
class WriteCommand {
 public:
  WriteCommand(CliContext& context, const WriteOptions& options)
      : context_(context),
        options_(options),
        state_(context.state),
        messages_(context.services.messages),
        chosen_(messages_),
        services_{chosen_, context.services.clock, context.services.resources, context.services.scratch,
                  context.services.scratchDir},
        recent_(context.settings),
        model_(state_, services_, drives_, recent_) {}

  int Run();

 private:
  int Refuse(const std::string& text) {
    context_.err << "brevane-cli: " << text << '\n';
    return 1;
  }
  std::string LevelText() const { return std::to_string(state_.config.level); }
  int CheckBootOption();
  int ChooseHotfixes();
  int ImportConfiguration();
  int OpenTargets();
  int CheckEveryCapacity();
  void RemoveCreatedImages();
  void PrintTargets();
  int Confirm(WarnDialogModel& model);
  int RunJob();
  int RunJobs();
  void StartJob(TargetRun& run, TargetLines* lines, std::mutex& lock);
  WriteJobOptions JobOptions() const { return {options_.fullFormat, options_.paths.allowFixedUsb, options_.verify}; }

  CliContext& context_;
  const WriteOptions& options_;
  AppState& state_;
  Messages& messages_;
  ChosenOnCommandLine chosen_;
  Services services_;  // the context's, with the auto-install question answered
  NoDriveList drives_;
  RecentFiles recent_;
  MainWindowModel model_;
  std::vector<std::unique_ptr<TargetRun>> targets_;  // each held until the command ends
};

int WriteCommand::CheckBootOption() {
  const int last = LastBootEntry(state_.iso);
  if (options_.bootOption <= last) return 0;
  context_.err << "brevane-cli: the boot menu of this ISO has no entry " << options_.bootOption;
  if (last == 1)
    context_.err << " (it has no installer entries: only 1 is possible)\n";
  else
    context_.err << " (its entries are 1 to " << last << ")\n";
  return 2;
}

int WriteCommand::ChooseHotfixes() {
  if (options_.hotfixes.empty()) return 0;
  if (!model_.hotfixEnabled()) {
    return Refuse("this ISO cannot take hotfixes (its auto-configuration level is " + LevelText() +
                  "; hotfixes need 2 or more)");
  }
  // The hotfix window, with the files of the command line picked in one go.
  CommandLineFiles files;
  files.many = options_.hotfixes;
  HotfixDialogModel dialog(state_.config.hotfixes, services_, files, state_.usage);
  dialog.open();
  const bool complete = dialog.pressImport();
  if (complete) dialog.pressOk();
  if (dialog.isOpen()) dialog.pressCancel();  // it has said why
  if (dialog.result() != 1) return 1;
  model_.hotfixesClosed();
  return 0;
}

int WriteCommand::ImportConfiguration() {
  if (options_.config.empty()) return 0;
  if (!model_.configureEnabled() || !state_.config.enabled) {
    return Refuse("this ISO does not take an auto-configuration (its auto-configuration level is " + LevelText() + ")");
  }
  // The configuration list window, importing the file of the command line.
  CommandLineFiles files;
  files.one = options_.config;
  ConfigListModel list(state_.config, services_, files, nullptr, state_.usage);
  list.open();
  const bool imported = list.pressImport();
  if (imported) {
    list.pressOk();
  } else {
    list.pressCancel();
  }
  model_.configurationClosed(list.result());
  if (!imported) {
    return Refuse("the configuration " + options_.config + " cannot be used with this ISO (auto-configuration level " +
                  LevelText() + ")");
  }
  return 0;
}

int WriteCommand::OpenTargets() {
  std::uint64_t imageSize = 0;
  if (!options_.imageSize.empty()) {
    imageSize = *ParseSize(options_.imageSize);  // checked with the arguments
  } else if (!options_.images.empty()) {
    imageSize = ImageSizeFor(ImagePayloadBytes(options_.iso, state_.config));
  }
  std::vector<TargetName> names;
  for (const std::string& device : options_.devices) names.push_back({device, false});
  for (const std::string& image : options_.images) names.push_back({image, true});
  const SystemPaths& paths = options_.paths;
  for (const TargetName& name : names) {
    auto run = std::make_unique<TargetRun>();
    run->name = name;
    std::string why;
    const int held = HoldWriteTarget(name.root, name.imageFile, name.imageFile ? imageSize : 0, paths, run->held, why);
    targets_.push_back(std::move(run));
    if (held != 0) {
      RemoveCreatedImages();
      return Refuse(why);
    }
  }
  model_.chooseTarget(targets_.front()->held.record);
  return 0;
}

// Every target must hold the write, or none is written: the one that cannot is
// named in its box.
int WriteCommand::CheckEveryCapacity() {
  std::mutex lock;
  for (const auto& run : targets_) {
    TargetMessages named(messages_, run->name.root, lock, nullptr);
    if (CheckCapacity(state_, named, services_.resources, run->held.record.partitionSize) != 0) {
      return Refuse(run->name.root + " is too small for this write; nothing was written");
    }
  }
  return 0;
}

void WriteCommand::RemoveCreatedImages() {
  for (const auto& run : targets_) RemoveCreatedImage(run->held);
}

void WriteCommand::PrintTargets() {
  context_.out << "The write goes to " << targets_.size() << " targets at once:\n";
  for (const auto& run : targets_) {
    const DriveRecord& record = run->held.record;
    context_.out << "  " << DriveComboText(record) << ", " << FormatSize(record.diskSize) << '\n';
  }
}

int WriteCommand::Confirm(WarnDialogModel& model) {
  if (options_.bootOption != 1) {
    int index = -1;
    if (!model.diagnostics() && state_.bootOptionsProvider) {
      for (int i = 0; i < state_.bootOptionsProvider->GetOptionCount(); ++i) {
        if (state_.bootOptionsProvider->GetBootOption(i).entry == options_.bootOption) index = i;
      }
    }
    if (index < 0) {  // CheckBootOption let through an entry the window does not offer
      Refuse("the boot menu of this ISO has no entry " + std::to_string(options_.bootOption));
      return 0;
    }
    model.clickInstallOnBoot();
    if (!model.installRadioChecked()) {
      Refuse("the automatic installation was not accepted; nothing was written");
      return 0;
    }
    model.selectOption(index);
    // A warning the window keeps behind its check box (the Keel-1 appliance) is
    // shown here as ticking the box would: a terminal has no box to tick.
    if (model.checkBoxEnabled() && !model.checkBoxChecked()) model.clickCheckBox();
  }
  if (targets_.size() > 1) PrintTargets();
  context_.out << model.eraseNotice() << '\n' << warn_text::kQuestion << '\n';
  std::string answer = "yes";
  if (!options_.yes) {
    context_.out << "Confirm by typing 'yes' below:\n" << std::flush;
    if (!std::getline(context_.in, answer)) answer.clear();
  }
  model.setConfirmText(answer);
  if (!model.pressYes()) {
    Refuse("not confirmed; nothing was written");
    return 0;
  }
  return model.result();
}

int WriteCommand::RunJob() {
  HeldTarget& target = targets_.front()->held;
  std::string why;
  if (TakeWriteTarget(target, why) != 0) {
    RemoveCreatedImage(target);
    return Refuse(why);
  }
  const CompletionModel completion(JobStage::Done, state_.iso.kind, state_.bootOption);
  TerminalJobView view(context_.out, isatty(STDOUT_FILENO) == 1, completion.warningShown());
  AssembledWriteJob assembled(state_.job, DescribeJob(state_), DescribePayload(state_), context_.services, view,
                              JobOptions(), std::move(target.target));
  WriteJob& job = assembled.job();
  job.Start();
  while (!job.ended()) {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    job.Tick();
  }
  model_.jobFinished(job.result());
  // The last worker stores its end before it has quite returned; its parts stay
  // until it has.
  assembled.waitForWorkers(std::chrono::seconds(30));
  return job.result();
}

void WriteCommand::StartJob(TargetRun& run, TargetLines* lines, std::mutex& lock) {
  const std::string& root = run.name.root;
  run.messages = std::make_unique<TargetMessages>(context_.services.messages, root, lock, lines);
  const Services& shared = context_.services;
  run.services = std::make_unique<Services>(
      Services{*run.messages, shared.clock, shared.resources, shared.scratch, shared.scratchDir});
  run.view = std::make_unique<TerminalJobView>(context_.out, TerminalJobView::OneOfSeveral{root, lines});
  std::string why;
  if (TakeWriteTarget(run.held, why) != 0) {
    RemoveCreatedImage(run.held);
    run.failure = why;
    run.view->endWindow(1);
    return;
  }
  // The capacity check fixed the progress weights once for all: the targets get
  // the same files.
  const JobState& plan = state_.job;
  run.state.hotfixBytesTotal = plan.hotfixBytesTotal;
  run.state.isoWeight = plan.isoWeight;
  run.state.hotfixWeight = plan.hotfixWeight;
  run.state.weightDivisor = plan.weightDivisor;
  run.state.stageShare = plan.stageShare;
  run.state.verifyWeight = plan.verifyWeight;
  WorkerParams params = DescribeJob(state_);
  params.targetRoot = root;
  PayloadContent payload = DescribePayload(state_);
  payload.targetRoot = root;
  run.job = std::make_unique<AssembledWriteJob>(run.state, std::move(params), std::move(payload), *run.services,
                                                *run.view, JobOptions(), std::move(run.held.target));
  run.job->job().Start();
}

// One job per target, all at once, ticked together; one that fails leaves the
// others running. 0 only when every target was written.
int WriteCommand::RunJobs() {
  std::optional<TargetLines> lines;
  if (isatty(STDOUT_FILENO) == 1) lines.emplace(context_.out, TerminalWidth());
  std::mutex plainLock;
  std::mutex& lock = lines ? lines->lock() : plainLock;
  for (const auto& run : targets_) StartJob(*run, lines ? &*lines : nullptr, lock);
  const auto running = [this] {
    return std::any_of(targets_.begin(), targets_.end(),
                       [](const auto& run) { return run->job && !run->job->job().ended(); });
  };
  while (running()) {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    for (const auto& run : targets_)
      if (run->job) run->job->job().Tick();
    if (lines) lines->draw();
  }
  if (lines) lines->draw();

  std::size_t written = 0;
  for (const auto& run : targets_) {
    if (!run->job) continue;
    const int result = run->job->job().result();
    model_.jobFinished(result);
    run->job->waitForWorkers(std::chrono::seconds(30));
    if (result == 0) {
      ++written;
    } else {
      run->failure = run->messages->firstError();
      if (run->failure.empty()) run->failure = "the write failed";
    }
  }

  const CompletionModel completion(JobStage::Done, state_.iso.kind, state_.bootOption);
  if (written > 0) {
    context_.out << completion_text::kText << '\n';
    if (completion.warningShown()) context_.out << completion_text::kWarning << '\n';
  }
  context_.out << written << " of " << targets_.size() << " targets written:\n";
  std::string failed;
  for (const auto& run : targets_) {
    context_.out << "  " << run->name.root << ": " << (run->failure.empty() ? "written" : "FAILED: " + run->failure)
                 << '\n';
    if (!run->failure.empty()) failed += (failed.empty() ? "" : ", ") + run->name.root;
  }
  context_.out << std::flush;
  if (failed.empty()) return 0;
  return Refuse(std::to_string(targets_.size() - written) + " of " + std::to_string(targets_.size()) +
                " targets failed: " + failed);
}

int WriteCommand::Run() {
  model_.open();
  state_.debugMode = options_.debug;
  model_.OnIsoPathChanged(options_.iso);
  if (!state_.iso.usable()) {
    const StatusLine line = model_.statusLine();
    return Refuse(line.message);
  }
  if (int code = CheckBootOption()) return code;
  if (int code = ChooseHotfixes()) return code;
  if (int code = ImportConfiguration()) return code;
  if (int code = OpenTargets()) return code;
  // The command line's choice, not the one the window remembers: it weighs the
  // progress bar at the capacity check.
  state_.verify = options_.verify;
  if (targets_.size() > 1) {
    if (int code = CheckEveryCapacity()) {
      RemoveCreatedImages();
      return code;
    }
  }
  const bool confirmed = model_.go(options_.iso, [this](WarnDialogModel& model) { return Confirm(model); });
  if (!confirmed) {
    RemoveCreatedImages();  // the model or the confirmation has told why
    return 1;
  }
  if (targets_.size() > 1) return RunJobs();
  return RunJob() == 0 ? 0 : 1;
}

}  // namespace

void AddWriteCommand(CLI::App& app, CliContext& context, int& exitCode) {
  CLI::App* write = app.add_subcommand("write", "Write installation media from an ISO onto a stick or an image file");
  auto options = std::make_shared<WriteOptions>();
  auto* iso = write->add_option("--iso", options->iso, "the installation ISO")->check(CLI::ExistingFile);
  auto* device = write->add_option("--device", options->devices,
                                   "a removable whole-disk device, such as /dev/sdb (repeat to write several at once)");
  auto* image =
      write->add_option("--image", options->images, "a disk image file to create (repeat to write several at once)");
  write->add_option("--image-size", options->imageSize, "size of every image file (bytes, or with K, M, G, T)")
      ->needs(image)
      ->check(CLI::Validator(
          [](const std::string& text) -> std::string {
            const std::optional<std::uint64_t> size = ParseSize(text);
            return size && *size > 0 ? ""
                                     : "'" + text + "' is not a size (a whole number of bytes, or with K, M, G, T)";
          },
          "SIZE"));
  write->add_option("--config", options->config, "a configuration package (.zip) or an XML configuration file")
      ->check(CLI::ExistingFile);
  write->add_option("--hotfix", options->hotfixes, "a hotfix package (repeat for more, in order)");
  write->add_option("--boot-option", options->bootOption, "the boot menu entry to make the default (1: local boot)")
      ->check(CLI::PositiveNumber);
  write->add_flag("--full-format", options->fullFormat, "zero-fill the partition before formatting");
  // A stick that lost data must not pass for a good one, so the read-back runs
  // unless the operator says not to; --verify stays accepted for the scripts
  // written when it had to be asked for.
  auto* verify =
      write->add_flag("--verify", options->verifyFlag, "read every written file back after the copy (the default)");
  auto* noVerify = write->add_flag("--no-verify", options->noVerifyFlag,
                                   "skip reading every written file back from the medium after the copy, which "
                                   "otherwise fails the write at any difference");
  verify->excludes(noVerify);
  write->add_flag("--allow-fixed-usb", options->paths.allowFixedUsb,
                  "also write a USB disk that reports itself as fixed (an external hard disk): it is erased");
#ifdef BREVANE_TEST_SWITCHES
  // Where the kernel's description of the disks is read; tests and the slow-stick
  // benchmark describe a loop device as a USB stick in a fake tree.
  write->add_option("--sysfs-root", options->paths.sysfs)->group("");
#endif
  write->add_flag("--debug", options->debug, "keep the per-appliance folders on the installed system");
  write->add_flag("--yes", options->yes, "do not ask for the typed confirmation");
  auto* protocol = write->add_flag("--protocol", options->protocol,
                                   "be the desktop window's writer: read its request and speak the writer protocol "
                                   "on standard input and output (see docs/WRITER_PROTOCOL.md)");
  protocol->excludes(iso)->excludes(device)->excludes(image)->excludes(verify)->excludes(noVerify);
  write->callback([&context, &exitCode, options, write] {
    options->verify = !options->noVerifyFlag;
    if (options->protocol) {
      exitCode = RunWriterProtocol(context, options->paths);
      return;
    }
    if (options->iso.empty()) {
      context.err << "brevane-cli write: --iso is required\n" << write->help();
      exitCode = 2;
      return;
    }
    if (options->devices.empty() && options->images.empty()) {
      context.err << "brevane-cli write: give --device or --image (either may be repeated)\n" << write->help();
      exitCode = 2;
      return;
    }
    // Checked before anything is made: the lock would refuse the second name
    // too, but as if another writer held it.
    std::vector<std::string> names = options->devices;
    names.insert(names.end(), options->images.begin(), options->images.end());
    for (std::size_t i = 0; i < names.size(); ++i) {
      for (std::size_t j = i + 1; j < names.size(); ++j) {
        if (!SameTarget(names[i], names[j])) continue;
        context.err << "brevane-cli write: " << names[i] << " and " << names[j]
                    << " are the same target; nothing was written\n";
        exitCode = 2;
        return;
      }
    }
    exitCode = WriteCommand(context, *options).Run();
  });
}

}  // namespace brevane
