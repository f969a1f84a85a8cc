// brevane-cli write: the main window's "Go!" from a terminal, then the write job.
#include <charconv>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/app_state.h"
#include "app/config_list_model.h"
#include "app/hotfix_dialog_model.h"
#include "app/image_size.h"
#include "app/main_window_model.h"
#include "app/recent_files.h"
#include "app/warn_dialog_model.h"
#include "app/write_job_assembly.h"
#include "autoconf/appliance_config.h"
#include "cli/cli.h"
#include "cli/command_line_answers.h"
#include "cli/commands.h"
#include "cli/target_runs.h"
#include "cli/writer_process.h"
#include "iso/boot_options.h"
#include "platform/linux/system_paths.h"
#include "platform/messages.h"
#include "platform/services.h"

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
        model_(state_, services_, drives_, recent_),
        targets_(context) {}

  int run();

 private:
  int refuse(const std::string& text) {
    context_.err << "brevane-cli: " << text << '\n';
    return 1;
  }
  std::string levelText() const { return std::to_string(state_.config.level); }
  int checkBootOption();
  int chooseHotfixes();
  int importConfiguration();
  int openTargets();
  int confirm(WarnDialogModel& model);
  WriteJobOptions jobOptions() const { return {options_.fullFormat, options_.paths.allowFixedUsb, options_.verify}; }

  CliContext& context_;
  const WriteOptions& options_;
  AppState& state_;
  Messages& messages_;
  ChosenOnCommandLine chosen_;
  Services services_;  // the context's, with the auto-install question answered
  NoDriveList drives_;
  RecentFiles recent_;
  MainWindowModel model_;
  WriteTargets targets_;
};

int WriteCommand::checkBootOption() {
  const int last = LastBootEntry(state_.iso);
  if (options_.bootOption <= last) return 0;
  context_.err << "brevane-cli: the boot menu of this ISO has no entry " << options_.bootOption;
  if (last == 1)
    context_.err << " (it has no installer entries: only 1 is possible)\n";
  else
    context_.err << " (its entries are 1 to " << last << ")\n";
  return 2;
}

int WriteCommand::chooseHotfixes() {
  if (options_.hotfixes.empty()) return 0;
  if (!model_.hotfixEnabled()) {
    return refuse("this ISO cannot take hotfixes (its auto-configuration level is " + levelText() +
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

int WriteCommand::importConfiguration() {
  if (options_.config.empty()) return 0;
  if (!model_.configureEnabled() || !state_.config.enabled) {
    return refuse("this ISO does not take an auto-configuration (its auto-configuration level is " + levelText() + ")");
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
    return refuse("the configuration " + options_.config + " cannot be used with this ISO (auto-configuration level " +
                  levelText() + ")");
  }
  return 0;
}

int WriteCommand::openTargets() {
  std::uint64_t imageSize = 0;
  if (!options_.imageSize.empty()) {
    imageSize = *ParseSize(options_.imageSize);  // checked with the arguments
  } else if (!options_.images.empty()) {
    imageSize = ImageSizeFor(ImagePayloadBytes(options_.iso, state_.config));
  }
  std::vector<TargetName> names;
  for (const std::string& device : options_.devices) names.push_back({device, false});
  for (const std::string& image : options_.images) names.push_back({image, true});
  std::string why;
  if (targets_.hold(names, imageSize, options_.paths, why) != 0) return refuse(why);
  model_.chooseTarget(targets_.first());
  return 0;
}

int WriteCommand::confirm(WarnDialogModel& model) {
  if (options_.bootOption != 1) {
    int index = -1;
    if (!model.diagnostics() && state_.bootOptionsProvider) {
      for (int i = 0; i < state_.bootOptionsProvider->GetOptionCount(); ++i) {
        if (state_.bootOptionsProvider->GetBootOption(i).entry == options_.bootOption) index = i;
      }
    }
    if (index < 0) {  // CheckBootOption let through an entry the window does not offer
      refuse("the boot menu of this ISO has no entry " + std::to_string(options_.bootOption));
      return 0;
    }
    model.clickInstallOnBoot();
    if (!model.installRadioChecked()) {
      refuse("the automatic installation was not accepted; nothing was written");
      return 0;
    }
    model.selectOption(index);
    // A warning the window keeps behind its check box (the Keel-1 appliance) is
    // shown here as ticking the box would: a terminal has no box to tick.
    if (model.checkBoxEnabled() && !model.checkBoxChecked()) model.clickCheckBox();
  }
  if (targets_.size() > 1) targets_.print();
  context_.out << model.eraseNotice() << '\n' << warn_text::kQuestion << '\n';
  std::string answer = "yes";
  if (!options_.yes) {
    context_.out << "Confirm by typing 'yes' below:\n" << std::flush;
    if (!std::getline(context_.in, answer)) answer.clear();
  }
  model.setConfirmText(answer);
  if (!model.pressYes()) {
    refuse("not confirmed; nothing was written");
    return 0;
  }
  return model.result();
}

int WriteCommand::run() {
  model_.open();
  state_.debugMode = options_.debug;
  model_.OnIsoPathChanged(options_.iso);
  if (!state_.iso.usable()) {
    const StatusLine line = model_.statusLine();
    return refuse(line.message);
  }
  if (int code = checkBootOption()) return code;
  if (int code = chooseHotfixes()) return code;
  if (int code = importConfiguration()) return code;
  if (int code = openTargets()) return code;
  if (targets_.size() > 1) {
    if (const std::string small = targets_.tooSmall(state_); !small.empty()) {
      targets_.removeCreatedImages();
      return refuse(small + " is too small for this write; nothing was written");
    }
  }
  const bool confirmed = model_.go(options_.iso, [this](WarnDialogModel& model) { return confirm(model); });
  if (!confirmed) {
    targets_.removeCreatedImages();  // the model or the confirmation has told why
    return 1;
  }
  return targets_.run(state_, model_.writeTarget()->plan, jobOptions(), model_);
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
    exitCode = WriteCommand(context, *options).run();
  });
}

}  // namespace brevane
