/*
 * Models the main window without its widgets. The ISO path drives release detection, the
 * configuration level and the enabled state of Configure, Hotfixes and Go. The destination list
 * joins the removable drives, an optional several-drives entry and an image-file entry. Each
 * choice setter clears the other choices, and an image file is kept both as its path and as its
 * target record. go() prepares a JobPlan for the chosen targets and asks the warning model to
 * confirm. The several-drives list and the warning window are run through callbacks and are closed
 * with a result afterwards if the view left them open.
 */
#include "app/main_window_model.h"

#include "app/app_state.h"
#include "app/capacity_check.h"
#include "app/config_list_model.h"
#include "app/file_chooser.h"
#include "app/image_size.h"
#include "app/recent_files.h"
#include "app/several_drives_model.h"
#include "app/warn_dialog_model.h"
#include "app/write_job_assembly.h"
#include "autoconf/appliance_config.h"
#include "base/text.h"
#include "platform/messages.h"
#include "platform/services.h"
#include "platform/settings.h"
#include "stats/usage_stats.h"

namespace brevane {

namespace {
constexpr const char* kVerifyOff = "off";
constexpr const char* kVerifyOn = "on";
}  // namespace

MainWindowModel::MainWindowModel(AppState& state, Services& services, DriveList& driveList, RecentFiles& recent)
    : state_(state), services_(services), driveList_(driveList), recent_(recent) {}

void MainWindowModel::open() {
  goEnabled_ = false;
  fillDrives();
  recent_.load();
  const std::optional<std::vector<std::string>> verify = recent_.settings().readList(kVerifyValue);
  // Verification defaults to on. It is off only when the stored list holds exactly the single
  // value "off"; a missing, longer or different value leaves it on.
  state_.verify = !(verify && verify->size() == 1 && verify->front() == kVerifyOff);
  // The empty path goes through the same detection as a typed one. Status, level and buttons
  // therefore start from what it reports.
  OnIsoPathChanged("");
}

bool MainWindowModel::verifyChecked() const {
  return state_.verify;
}

void MainWindowModel::setVerify(bool checked) {
  state_.verify = checked;
  // A failed save only costs the choice at the next start.
  recent_.settings().writeList(kVerifyValue, {checked ? kVerifyOn : kVerifyOff});
}

const std::vector<std::string>& MainWindowModel::isoChoices() const {
  return recent_.isos();
}

std::vector<std::string> MainWindowModel::driveTexts() const {
  std::vector<std::string> texts;
  for (const DriveRecord& record : state_.drives) texts.push_back(DriveComboText(record));
  return texts;
}

bool MainWindowModel::usable() const {
  return state_.iso.usable();
}

StatusLine MainWindowModel::statusLine() const {
  const int row = state_.iso.statusRow();
  // A negative row means there is no status, and the window gets an empty line.
  if (row < 0) return {};
  const IsoStatusRow& r = IsoStatusTable()[static_cast<std::size_t>(row)];
  return {r.icon, r.iconName, r.title, IsoStatusMessage(r, state_.iso.releaseName)};
}

std::string MainWindowModel::BrowseFolder(const std::string& comboText) {
  // Example: "C:/isos/a.iso" gives "C:/isos/", keeping the slash. Text without '/' gives an empty
  // folder, which leaves the start folder to the platform.
  const std::size_t slash = comboText.rfind('/');
  if (slash == std::string::npos) return {};
  return comboText.substr(0, slash + 1);
}

bool MainWindowModel::severalOffered() const {
  // The several-drives entry needs both a runner from offerSeveralDrives and at least two drives.
  return runSeveral_ && state_.drives.size() >= 2;
}

int MainWindowModel::imageIndex() const {
  // Example: three drives with the several entry offered put that entry at 3 and the image entry
  // at 4. Without it, the image entry is 3.
  return static_cast<int>(state_.drives.size()) + (severalOffered() ? 1 : 0);
}

std::vector<std::string> MainWindowModel::destinationTexts() const {
  std::vector<std::string> texts = driveTexts();
  if (severalOffered()) {
    texts.push_back(several_.empty() ? main_text::kSeveralDrivesEntry : SeveralDrivesText(several_));
  }
  texts.push_back(imagePath_ && otherTarget_ ? DriveComboText(*otherTarget_) : main_text::kImageFileEntry);
  return texts;
}

int MainWindowModel::destinationSelection() const {
  if (imagePath_) return imageIndex();
  if (!several_.empty()) return static_cast<int>(state_.drives.size());
  return driveSelection_;
}

std::optional<std::string> MainWindowModel::browseIso(const std::string& comboText, FileChooser& files) {
  FileRequest request;
  request.filters = {{main_text::kIsoFilterName, main_text::kIsoFilterPatterns},
                     {main_text::kAllFilterName, main_text::kAllFilterPatterns}};
  request.fileMustExist = true;
  request.pathMustExist = true;
  request.folder = BrowseFolder(comboText);
  std::optional<std::string> path = files.open(request);
  if (path) OnIsoPathChanged(*path);
  return path;
}

bool MainWindowModel::chooseDestination(int index, FileChooser& files) {
  // The several-drives index is tested first because, when offered, it occupies the slot right
  // after the drives.
  if (severalOffered() && index == static_cast<int>(state_.drives.size())) return chooseSeveral();
  if (index != imageIndex()) {
    selectDrive(index);
    return true;
  }
  FileRequest request;
  request.filters = {{main_text::kImageFilterName, main_text::kImageFilterPatterns},
                     {main_text::kAllFilterName, main_text::kAllFilterPatterns}};
  // fileMustExist stays false because an image file can be a new name.
  request.pathMustExist = true;
  if (imagePath_) request.folder = BrowseFolder(*imagePath_);
  const std::optional<std::string> path = files.save(request);
  // Cancelling keeps the previous destination and reports false.
  if (!path) return false;
  chooseImageFile(*path);
  return true;
}

std::size_t MainWindowModel::IsoPathLength(const std::string& path) {
  // Each byte that is not valid UTF-8 counts as one character, as it shows.
  std::size_t characters = 0;
  for (char byte : ToUtf8(path)) {
    // Counts each byte that is not a UTF-8 continuation byte (10xxxxxx). Example: "é" is C3 A9,
    // and only A9 is a continuation, so it counts as 1.
    if ((static_cast<unsigned char>(byte) & 0xC0) != 0x80) ++characters;
  }
  return characters;
}

void MainWindowModel::OnIsoPathChanged(const std::string& path) {
  const int previousLevel = state_.iso.flags.autoConfigVersion;
  // A path that is too long is refused before detection, and only the status changes.
  if (IsoPathLength(path) > main_text::kIsoPathMax) {
    state_.iso.status = IsoStatus::PathTooLong;
  } else {
    state_.iso = DetectRelease(services_.scratch, path, state_.iso);
  }
  const bool ok = usable();
  Configuration& config = state_.config;
  config.level = state_.iso.flags.autoConfigVersion;
  // What was prepared for another level does not fit this one.
  if (config.level != previousLevel || !ok) {
    config.hotfixes.clear();
    // Both lists restart as one default record for the new level. They are committed at once, so a
    // later Cancel of the configuration reverts to it.
    config.appliances = {DefaultRecord(config.level)};
    config.committedAppliances = config.appliances;
  }
  const bool noIso = state_.iso.status == IsoStatus::NoIso;
  UpdateHotfixStatus(ok, noIso);
  UpdateConfigurationStatus(ok, noIso);
  // Configure needs a level above 0; UpdateHotfixStatus requires a level above 1 for hotfixes.
  configureEnabled_ = ok && config.level > 0;
  goEnabled_ = state_.driveChosen && ok;
  config.enabled = state_.iso.flags.autoConfig && ok;
}

void MainWindowModel::UpdateConfigurationStatus(bool ok, bool noIso) {
  configurationTextVisible_ = true;
  // Without auto-configuration, the default-configuration text shows only when there is no ISO at
  // all.
  if (!state_.iso.flags.autoConfig || !ok) {
    configurationText_ = noIso ? main_text::kDefaultConfiguration : main_text::kConfigurationNotSupported;
    return;
  }
  configurationText_ = configurationSummary(state_.config.appliances);
  // An empty summary sets the not-configured text but hides the line.
  if (configurationText_.empty()) {
    configurationText_ = main_text::kNotConfigured;
    configurationTextVisible_ = false;
  }
}

void MainWindowModel::UpdateHotfixStatus(bool ok, bool noIso) {
  // Example: three hotfixes at level 2 read "3 hotfixes were selected"; none or one use the fixed
  // texts.
  if (state_.config.level > 1 && ok) {
    hotfixEnabled_ = true;
    const std::size_t count = state_.config.hotfixes.size();
    if (count == 0) {
      hotfixText_ = main_text::kNoHotfixes;
    } else if (count == 1) {
      hotfixText_ = main_text::kOneHotfix;
    } else {
      hotfixText_ = std::to_string(count) + " hotfixes were selected";
    }
    return;
  }
  hotfixEnabled_ = false;
  hotfixText_ = noIso ? main_text::kNoHotfixes : main_text::kHotfixesNotSupported;
}

void MainWindowModel::fillDrives() {
  state_.drives.clear();
  // The drive list is emptied first, so enumeration starts from nothing; problems go to the
  // message boxes.
  driveList_.EnumerateRemovableDrives(state_.drives, services_.messages);
}

void MainWindowModel::selectDrive(int index) {
  // An index outside the drives, such as -1, clears the drive choice and disables Go.
  const bool valid = index >= 0 && static_cast<std::size_t>(index) < state_.drives.size();
  driveSelection_ = valid ? index : -1;
  several_.clear();
  otherTarget_.reset();
  imagePath_.reset();
  state_.driveChosen = valid;
  goEnabled_ = state_.driveChosen && usable();
}

void MainWindowModel::offerSeveralDrives(RunSeveralDrives run) {
  runSeveral_ = std::move(run);
}

bool MainWindowModel::chooseSeveral() {
  SeveralDrivesModel list(state_.drives, several_);
  list.open();
  // Drives that come and go while the list is shown reach it through reread().
  openList_ = &list;
  // The Shown guard clears openList_ whenever this function leaves, so reread() never reaches the
  // destroyed list.
  struct Shown {
    SeveralDrivesModel*& open;
    ~Shown() { open = nullptr; }
  } shown{openList_};
  const int result = runSeveral_(list);
  // The list closes with a result whatever the view did.
  if (list.isOpen()) list.pressCancel();
  // Both the runner and the model must report 1; otherwise the previous choice stays.
  if (result != 1 || list.result() != 1) return false;
  chooseDrives(list.checkedDrives());
  return true;
}

void MainWindowModel::chooseDrives(const std::vector<DriveRecord>& drives) {
  // Fewer than two checked drives fall back to a single choice. One drive is matched with
  // SameDrive, and the last match wins; none clears the choice.
  if (drives.size() < 2) {
    int index = -1;
    for (std::size_t i = 0; i < state_.drives.size() && !drives.empty(); ++i) {
      if (SameDrive(state_.drives[i], drives.front())) index = static_cast<int>(i);
    }
    selectDrive(index);
    return;
  }
  several_ = drives;
  driveSelection_ = -1;
  otherTarget_.reset();
  imagePath_.reset();
  state_.driveChosen = true;
  goEnabled_ = usable();
}

void MainWindowModel::chooseTarget(const DriveRecord& record) {
  driveSelection_ = -1;
  several_.clear();
  otherTarget_ = record;
  imagePath_.reset();
  state_.driveChosen = true;
  goEnabled_ = usable();
}

DriveRecord MainWindowModel::imageTarget(const std::string& path) const {
  // Sizes the image from the files referenced now. go() recomputes the size so that later changes
  // are included.
  return NewImageTarget(path, ImageSizeFor(ImagePayloadBytes(state_.iso.isoPath, state_.config)));
}

void MainWindowModel::chooseImageFile(const std::string& path) {
  chooseTarget(imageTarget(path));
  // The path is set after chooseTarget, which resets it.
  imagePath_ = path;
}

std::optional<DriveRecord> MainWindowModel::chosenDrive() const {
  if (otherTarget_) return otherTarget_;
  // An index left from a shrunk drive list gives no drive instead of reading past the end.
  if (driveSelection_ < 0 || static_cast<std::size_t>(driveSelection_) >= state_.drives.size()) return std::nullopt;
  return state_.drives[static_cast<std::size_t>(driveSelection_)];
}

std::optional<MainWindowModel::WriteTarget> MainWindowModel::writeTarget() const {
  const std::optional<DriveRecord> drive = state_.driveChosen ? chosenDrive() : std::nullopt;
  if (!drive) return std::nullopt;
  return WriteTarget{*drive, imagePath_.has_value(), plan_};
}

std::vector<MainWindowModel::WriteTarget> MainWindowModel::writeTargets() const {
  std::vector<WriteTarget> targets;
  for (const DriveRecord& drive : several_) targets.push_back(WriteTarget{drive, false, plan_});
  // Several drives take precedence, and the single target is only the fallback.
  if (targets.empty()) {
    if (std::optional<WriteTarget> one = writeTarget()) targets.push_back(std::move(*one));
  }
  return targets;
}

void MainWindowModel::devicesChanged() {
  reread({});
}

void MainWindowModel::reread(const std::vector<DriveEvent>& events) {
  fillDrives();
  if (openList_) openList_->drivesChanged(state_.drives, events);
  if (imagePath_) return;  // a file is no device: it is still there
  if (!several_.empty()) {
    chooseDrives(DrivesStillThere(several_, state_.drives, events));
    return;
  }
  // A single drive choice is dropped on every reread, since its index may now name another drive.
  driveSelection_ = -1;
  otherTarget_.reset();
  state_.driveChosen = false;
  goEnabled_ = false;
}

bool MainWindowModel::driveEvents(const std::vector<DriveEvent>& events) {
  for (const DriveEvent& event : events) {
    // Only an event that is not Changed rereads the drives. A batch made only of changes returns
    // false and keeps the choice.
    if (event.kind != DriveEvent::Kind::Changed) {
      reread(events);
      return true;
    }
  }
  return false;
}

void MainWindowModel::configurationClosed(int result) {
  CommitOrRevertAppliances(state_.config, result);
  // Go is reassessed only after OK, and an empty appliance list keeps it off.
  if (result >= 1) goEnabled_ = state_.driveChosen && usable() && !state_.config.appliances.empty();
  // The status is rebuilt as for a usable ISO, whatever usable() says now.
  UpdateConfigurationStatus(true, false);
}

void MainWindowModel::hotfixesClosed() {
  UpdateHotfixStatus(usable(), false);
}

bool MainWindowModel::confirmExit() {
  Message question = InfoBox(main_text::kExitQuestion, kProgramCaption, true);
  question.buttons = MessageButtons::YesNo;
  // No is the default answer, so a stray Enter keeps the program running.
  question.defaultAnswer = MessageAnswer::No;
  return services_.messages.ask(question) == MessageAnswer::Yes;
}

bool MainWindowModel::go(const std::string& comboText, const RunWarning& runWarning) {
  Messages& messages = services_.messages;
  // With no ISO detected yet, the combo's text is tried once as the path before Go is refused.
  if (state_.iso.status == IsoStatus::NoIso) OnIsoPathChanged(comboText);
  if (state_.iso.status == IsoStatus::NoIso) {
    messages.show(ErrorBox(main_text::kChooseIso, kProgramCaption, true));
    return false;
  }
  if (!several_.empty()) {
    // Every drive must hold the write before any is written.
    std::optional<JobPlan> plan = PrepareTargets(state_, several_, messages, services_.resources);
    if (!plan) return false;
    plan_ = std::move(*plan);
    return confirm(runWarning, several_);
  }
  // An image file is sized for what this write holds now.
  if (imagePath_) otherTarget_ = imageTarget(*imagePath_);
  const std::optional<DriveRecord> drive = state_.driveChosen ? chosenDrive() : std::nullopt;
  if (!drive) {
    messages.show(ErrorBox(main_text::kChooseDrive, kProgramCaption, true));
    return false;
  }
  // The target is the state's from here, whether or not the operator confirms.
  std::optional<JobPlan> plan = PrepareTarget(state_, *drive, messages, services_.resources);
  if (!plan) return false;
  plan_ = std::move(*plan);
  return confirm(runWarning, {});
}

bool MainWindowModel::confirm(const RunWarning& runWarning, const std::vector<DriveRecord>& targets) {
  WarnDialogModel warning(state_, services_.messages, services_.clock);
  warning.setTargets(targets);
  warning.open();
  const int result = runWarning(warning);
  // The window closes with a result whatever the view did.
  if (warning.isOpen()) warning.pressNo();
  // Both the runner and the warning model must report 1. pressNo above makes a view that ended
  // without answering count as a refusal.
  if (result != 1 || warning.result() != 1) return false;

  // The ISO and the appliances are remembered only for a confirmed write.
  recent_.rememberWrite(state_.iso.isoPath, state_.config.appliances);
  return true;
}

void MainWindowModel::jobFinished(int result) {
  // The job's result is recorded as text under the main window's title.
  RecordUsageEvent(state_.usage, services_.clock, main_text::kTitle, "progress dialog return", std::to_string(result));
}

}  // namespace brevane
