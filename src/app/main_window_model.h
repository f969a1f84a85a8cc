#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "app/window_texts.h"
#include "app/write_job_assembly.h"
#include "iso/release_detection.h"
#include "platform/drive_list.h"

namespace brevane {

struct AppState;
struct Services;
class FileChooser;
class RecentFiles;
class SeveralDrivesModel;
class WarnDialogModel;

namespace main_text {
inline constexpr std::size_t kIsoPathMax = 259;
}  // namespace main_text

// The settings value that remembers the check box under the destination: a list
// of one entry, "off" when the operator cleared it. Anything else, or nothing,
// means checked: a stick that lost data must not pass for a good one because a
// value was lost.
inline constexpr const char* kVerifyValue = "VerifyAfterWrite";

// The ISO status line under step 1: an icon, a bold title and the message, each
// possibly empty (nothing is drawn before an ISO is named).
struct StatusLine {
  StatusIcon icon = StatusIcon::None;
  std::string iconName;  // the icon's resource symbol, "" for none
  std::string title;
  std::string message;
};

// What the main window does, without its widgets: it leads the operator through the
// four steps, shows what was detected in the ISO, enables each step only when the
// ISO supports it, and on "Go!" runs the capacity check and the warning window up to
// the point where the job runs. The window (and brevane-cli write, which drives the
// same model from a terminal) shows this state and forwards the operator's actions.
class MainWindowModel {
 public:
  // Shows the warning window for the model it is given, opened, and returns the
  // window's result (1 confirmed).
  using RunWarning = std::function<int(WarnDialogModel&)>;
  // Shows the list that chooses several drives for the model it is given, opened,
  // and returns the window's result (1 OK).
  using RunSeveralDrives = std::function<int(SeveralDrivesModel&)>;

  MainWindowModel(AppState& state, Services& services, DriveList& driveList, RecentFiles& recent);

  // The window opens: drives, recent lists, and the detection of no ISO.
  void open();

  // --- what the window shows ---
  const std::vector<std::string>& isoChoices() const;
  std::vector<std::string> driveTexts() const;
  int driveSelection() const { return driveSelection_; }
  StatusLine statusLine() const;
  bool configureEnabled() const { return configureEnabled_; }
  bool hotfixEnabled() const { return hotfixEnabled_; }
  bool goEnabled() const { return goEnabled_; }
  const std::string& configurationText() const { return configurationText_; }
  bool configurationTextVisible() const { return configurationTextVisible_; }
  const std::string& hotfixText() const { return hotfixText_; }
  // Whether the write reads the stick back after the copy; it goes into the request.
  bool verifyChecked() const;
  // The folder the ISO file window starts in: the folder part of the combo's text.
  static std::string BrowseFolder(const std::string& comboText);
  // The destination list: the drives, the entry that writes several of them once
  // there are two (offerSeveralDrives; naming them once chosen), then the entry
  // that makes a disk image file (naming the file once one was chosen).
  std::vector<std::string> destinationTexts() const;
  // The selected entry of the destination list, -1 for none.
  int destinationSelection() const;

  // --- the operator's actions ---
  // A path was chosen in the combo box, typed and left, or picked with "Browse...".
  // A path of more than kIsoPathMax characters is not looked at: like a missing file
  // it keeps what the last image left and makes the ISO unusable.
  void OnIsoPathChanged(const std::string& path);
  // The path's length as the operator counts it: characters, not bytes.
  static std::size_t IsoPathLength(const std::string& path);
  // "Browse...": the ISO file window, starting in the folder of the combo's text.
  // The chosen path is detected and returned for the combo box; nothing when the
  // window was cancelled.
  std::optional<std::string> browseIso(const std::string& comboText, FileChooser& files);
  // An entry of the destination list was chosen: a drive, or the image entry, which
  // asks for the file to create. False when that file window was cancelled; the
  // earlier choice then stays.
  bool chooseDestination(int index, FileChooser& files);
  // A drive of the list was selected (-1: none).
  void selectDrive(int index);
  // The destination list offers "Several drives...", which shows its list through
  // `run`. A front end that cannot show that list does not call this.
  void offerSeveralDrives(RunSeveralDrives run);
  // Drives of the list to write at once: two or more are the choice, one is that
  // drive's, none clears it.
  void chooseDrives(const std::vector<DriveRecord>& drives);
  // The drives of a write to several at once; empty otherwise.
  const std::vector<DriveRecord>& chosenDrives() const { return several_; }
  // A target the list does not show, named on a command line: a device or an image
  // file, with its sizes as the target reports them.
  void chooseTarget(const DriveRecord& record);
  // A disk image file to create at path. Its size is the one a new image gets for
  // this write (ImageSizeFor), worked out again at "Go!" so that hotfixes and
  // configuration files chosen after the file still fit.
  void chooseImageFile(const std::string& path);
  // A device arrived or was removed: the list is read again and a drive choice
  // cleared; a chosen image file stays chosen. Of several chosen drives those still
  // there stay chosen (see chooseDrives).
  void devicesChanged();
  // What the system said of its disks: a disk arriving or leaving, or a medium
  // changing (a card swapped in its reader is another stick under the same name, a
  // card put into an empty reader a new one), counts as devicesChanged(); any other
  // change does nothing. True when the list was read again.
  bool driveEvents(const std::vector<DriveEvent>& events);
  // The configuration list window closed with its result: below 1 reverts the
  // appliances to the committed copy, otherwise commits them.
  void configurationClosed(int result);
  // The hotfix window closed (it commits its own list).
  void hotfixesClosed();
  // The check box under the destination: kept for this write and remembered for
  // the next start.
  void setVerify(bool checked);
  // "Exit" or closing the window: true when the operator confirmed.
  bool confirmExit();
  // "Go!": every check, the warning window and the recent lists; true when the write
  // was confirmed and the job is to run now.
  bool go(const std::string& comboText, const RunWarning& runWarning);
  // The job has ended with this result (the progress window's return).
  void jobFinished(int result);

  // What the confirmed write goes to, for the writer's request: the drive as the
  // list showed it, or the disk image file to create, sized at "Go!", and the plan
  // of the capacity check at "Go!".
  struct WriteTarget {
    DriveRecord record;
    bool imageFile = false;
    JobPlan plan{};
  };
  std::optional<WriteTarget> writeTarget() const;
  // Every target of the confirmed write, to go in one request: the several drives
  // chosen, each with the plan, or the one of writeTarget(); empty for none.
  std::vector<WriteTarget> writeTargets() const;

 private:
  void UpdateConfigurationStatus(bool usable, bool noIso);
  void UpdateHotfixStatus(bool usable, bool noIso);
  void fillDrives();
  bool usable() const;
  std::optional<DriveRecord> chosenDrive() const;
  DriveRecord imageTarget(const std::string& path) const;
  bool severalOffered() const;
  int imageIndex() const;
  bool chooseSeveral();
  void reread(const std::vector<DriveEvent>& events);
  bool confirm(const RunWarning& runWarning, const std::vector<DriveRecord>& targets);

  AppState& state_;
  Services& services_;
  DriveList& driveList_;
  RecentFiles& recent_;
  int driveSelection_ = -1;
  std::optional<DriveRecord> otherTarget_;
  std::optional<std::string> imagePath_;  // otherTarget_ is an image file made for the write
  std::vector<DriveRecord> several_;      // two or more drives written at once
  RunSeveralDrives runSeveral_;
  SeveralDrivesModel* openList_ = nullptr;  // the list of several drives while it is shown
  JobPlan plan_;                            // of the last "Go!" that passed the capacity check
  bool configureEnabled_ = false;
  bool hotfixEnabled_ = false;
  bool goEnabled_ = false;
  std::string configurationText_ = main_text::kDefaultConfiguration;
  bool configurationTextVisible_ = true;
  std::string hotfixText_ = main_text::kNoHotfixes;
};

}  // namespace brevane
