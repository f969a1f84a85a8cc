// brevane-cli write: the main window's "Go!" from a terminal, then the write job.
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <charconv>
#include <chrono>
#include <iostream>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "app/app_state.h"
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
#include "cli/cli.h"
#include "cli/commands.h"
#include "cli/terminal_job_view.h"
#include "cli/write_target.h"
#include "cli/writer_process.h"
#include "iso/boot_options.h"
#include "platform/messages.h"
#include "platform/services.h"
#include "platform/system_error.h"
#include "platform/target.h"
#include "writer/write_job.h"

namespace brevane {

namespace {

struct WriteOptions {
  std::string iso;
  std::string device;
  std::string image;
  std::string imageSize;
  std::string config;
  std::vector<std::string> hotfixes;
  int bootOption = 1;
  bool fullFormat = false;
  bool verify = false;
  bool allowFixedUsb = false;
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
  int OpenTarget();
  int Confirm(WarnDialogModel& model);
  int RunJob();

  CliContext& context_;
  const WriteOptions& options_;
  AppState& state_;
  Messages& messages_;
  ChosenOnCommandLine chosen_;
  Services services_;  // the context's, with the auto-install question answered
  NoDriveList drives_;
  RecentFiles recent_;
  MainWindowModel model_;
  HeldTarget target_;  // held until the command ends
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

int WriteCommand::OpenTarget() {
  const bool imageFile = !options_.image.empty();
  std::uint64_t imageSize = 0;
  if (imageFile && !options_.imageSize.empty()) {
    imageSize = *ParseSize(options_.imageSize);  // checked with the arguments
  } else if (imageFile) {
    imageSize = ImageSizeFor(ImagePayloadBytes(options_.iso, state_.config));
  }
  std::string why;
  SystemPaths paths;
  paths.allowFixedUsb = options_.allowFixedUsb;
  if (HoldWriteTarget(imageFile ? options_.image : options_.device, imageFile, imageSize, paths, target_, why) != 0) {
    return Refuse(why);
  }
  model_.chooseTarget(target_.record);
  return 0;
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
  std::string why;
  if (TakeWriteTarget(target_, why) != 0) {
    RemoveCreatedImage(target_);
    return Refuse(why);
  }
  const CompletionModel completion(JobStage::Done, state_.iso.kind, state_.bootOption);
  TerminalJobView view(context_.out, isatty(STDOUT_FILENO) == 1, completion.warningShown());
  AssembledWriteJob assembled(state_, context_.services, view,
                              {options_.fullFormat, options_.allowFixedUsb, options_.verify},
                              std::move(target_.target));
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
  if (int code = OpenTarget()) return code;
  const bool confirmed = model_.go(options_.iso, [this](WarnDialogModel& model) { return Confirm(model); });
  if (!confirmed) {
    RemoveCreatedImage(target_);  // the model or the confirmation has told why
    return 1;
  }
  return RunJob() == 0 ? 0 : 1;
}

}  // namespace

void AddWriteCommand(CLI::App& app, CliContext& context, int& exitCode) {
  CLI::App* write = app.add_subcommand("write", "Write installation media from an ISO onto a stick or an image file");
  auto options = std::make_shared<WriteOptions>();
  auto* iso = write->add_option("--iso", options->iso, "the installation ISO")->check(CLI::ExistingFile);
  auto* device = write->add_option("--device", options->device, "a removable whole-disk device, such as /dev/sdb");
  auto* image = write->add_option("--image", options->image, "a disk image file to create");
  device->excludes(image);
  write->add_option("--image-size", options->imageSize, "size of the image file (bytes, or with K, M, G, T)")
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
  write->add_flag("--verify", options->verify,
                  "after the copy, read every written file back from the medium and compare it with what was "
                  "written; any difference fails the write");
  write->add_flag("--allow-fixed-usb", options->allowFixedUsb,
                  "also write a USB disk that reports itself as fixed (an external hard disk): it is erased");
  write->add_flag("--debug", options->debug, "keep the per-appliance folders on the installed system");
  write->add_flag("--yes", options->yes, "do not ask for the typed confirmation");
  auto* protocol = write->add_flag("--protocol", options->protocol,
                                   "be the desktop window's writer: read its request and speak the writer protocol "
                                   "on standard input and output (see docs/WRITER_PROTOCOL.md)");
  protocol->excludes(iso)->excludes(device)->excludes(image);
  write->callback([&context, &exitCode, options, write] {
    if (options->protocol) {
      exitCode = RunWriterProtocol(context);
      return;
    }
    if (options->iso.empty()) {
      context.err << "brevane-cli write: --iso is required\n" << write->help();
      exitCode = 2;
      return;
    }
    if (options->device.empty() == options->image.empty()) {
      context.err << "brevane-cli write: give exactly one of --device and --image\n" << write->help();
      exitCode = 2;
      return;
    }
    exitCode = WriteCommand(context, *options).Run();
  });
}

}  // namespace brevane
