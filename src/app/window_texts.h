#pragma once

// The windows' fixed texts, each window's in a namespace of its own: captions,
// labels, buttons and messages, in one place where they can be read and compared
// together. The rules that choose between them stay with each window's model.

namespace brevane {

// The main window's fixed texts.
namespace main_text {
inline constexpr const char* kTitle = "Halvern Brevane";
inline constexpr const char* kHeading = "Halvern installation ISO will be transferred to a USB flash device";
// The steps' labels and the buttons ("&" marks the mnemonic).
inline constexpr const char* kIsoLabel = "Select &source ISO file:";
inline constexpr const char* kBrowse = "Browse...";
inline constexpr const char* kConfigurationLabel = "Device configuration";
inline constexpr const char* kConfigure = "Configure...";
inline constexpr const char* kHotfixLabel = "Select hotfixes:";
inline constexpr const char* kSelectHotfixes = "Select...";
inline constexpr const char* kDestinationLabel = "Select &destination drive:";
inline constexpr const char* kVerify = "&Verify the stick after writing";
inline constexpr const char* kAbout = "About";
inline constexpr const char* kGo = "Go!";
inline constexpr const char* kExit = "Exit";
inline constexpr const char* kDefaultConfiguration = "Default configuration";
inline constexpr const char* kConfigurationNotSupported = "Automatic configuration is not supported";
inline constexpr const char* kNotConfigured = "Not configured";
inline constexpr const char* kNoHotfixes = "No hotfixes were selected";
inline constexpr const char* kOneHotfix = "Single hotfix was selected";
inline constexpr const char* kHotfixesNotSupported = "Hotfix configuration is not supported";
inline constexpr const char* kChooseIso = "Choose an ISO file";
inline constexpr const char* kChooseDrive = "Choose a USB device";
inline constexpr const char* kExitQuestion = "Are you sure you want to close Brevane?";
inline constexpr const char* kDiagnosticsLabel = "DIAGLIVE";
// The longest ISO path the window takes, in characters; a longer one is refused on
// the status line (IsoStatus::PathTooLong), never cut into another path.
// The destination list's last entry, which makes a disk image file instead of
// writing a drive.
inline constexpr const char* kImageFileEntry = "Disk image file...";
// The entry before it that writes several drives at once; shown from two drives on.
inline constexpr const char* kSeveralDrivesEntry = "Several drives...";
// Heads the list of the chosen drives that cannot hold the write.
inline constexpr const char* kSeveralTooSmall = "These drives are too small for this ISO image and hotfixes:";
inline constexpr const char* kIsoFilterName = "ISO Images";
inline constexpr const char* kIsoFilterPatterns = "*.ISO";
inline constexpr const char* kImageFilterName = "Disk images";
inline constexpr const char* kImageFilterPatterns = "*.img";
inline constexpr const char* kAllFilterName = "All";
inline constexpr const char* kAllFilterPatterns = "*.*";
}  // namespace main_text

// The texts of the pre-write warning windows (IDD_WARN, and IDD_WARN_DIAG for the
// diagnostics image, which has no boot options).
namespace warn_text {
inline constexpr const char* kTitle = "Warning";
inline constexpr const char* kHeading = "Confirmation after device boot:";
inline constexpr const char* kConfirmRadio = "Show confirmation before installation begins";
inline constexpr const char* kInstallRadio = "Install automatically without confirmation";
inline constexpr const char* kKeelCheckBox = "Keel-1 appliance";
inline constexpr const char* kEraseNotice =
    "This will completely erase the USB device, and replace its contents with a Strelon bootable ISO.";
inline constexpr const char* kEraseNoticeDiag =
    "This will completely erase the USB device, and replace its contents with a diagnostic bootable ISO.";
// The erase notices of a write to several drives, which the window lists above them.
inline constexpr const char* kEraseNoticeSeveral =
    "This will completely erase these USB devices, and replace their contents with a Strelon bootable ISO.";
inline constexpr const char* kEraseNoticeSeveralDiag =
    "This will completely erase these USB devices, and replace their contents with a diagnostic bootable ISO.";
inline constexpr const char* kQuestion = "Do you want to continue and overwrite?";
inline constexpr const char* kPrompt = "&Confirm by typing 'yes' below:";
inline constexpr const char* kYes = "&Yes";
inline constexpr const char* kNo = "&No";
inline constexpr const char* kAutoInstallQuestion =
    "If you do not remove this USB drive before rebooting, the appliance or computer it is connected to will be "
    "reformatted and reimaged without user notification.";
}  // namespace warn_text

// The list that chooses several drives to write at once.
namespace several_drives_text {
inline constexpr const char* kTitle = "Several drives";
inline constexpr const char* kDriveHeader = "Drive";
inline constexpr const char* kDeviceHeader = "Device";
inline constexpr const char* kSizeHeader = "Size";
inline constexpr const char* kOk = "OK";
inline constexpr const char* kCancel = "Cancel";
}  // namespace several_drives_text

// The progress window's fixed texts (IDD_PROGRESS).
namespace progress_text {
inline constexpr const char* kTitle = "Halvern Brevane";
inline constexpr const char* kSourceLabel = "Source:";
inline constexpr const char* kDestinationLabel = "Destination:";
inline constexpr const char* kSizeLabel = "Size:";
inline constexpr const char* kElapsedLabel = "Elapsed time:";
inline constexpr const char* kInitialElapsed = "00:00:00";
inline constexpr const char* kCompleted = "Completed";
inline constexpr const char* kStop = "&Stop";
}  // namespace progress_text

namespace completion_text {
inline constexpr const char* kTitle = "Success";
inline constexpr const char* kText =
    "Process has completed successfully.\nThe device can be safely removed from the system.";
inline constexpr const char* kWarning =
    "Warning: If you do not remove this USB drive before rebooting, the appliance or computer it is connected to "
    "will be reformatted and reimaged without user notification.";
}  // namespace completion_text

namespace config_list_text {
inline constexpr const char* kTitle = "Configuration";
inline constexpr const char* kKbLink =
    "Manage configuration of one or more devices by MAC address. For more details refer to <a>kb10402</a>.";
inline constexpr const char* kAdd = "Add...";
inline constexpr const char* kEdit = "Edit...";
inline constexpr const char* kRemove = "Remove";
inline constexpr const char* kImport = "Import...";
inline constexpr const char* kExport = "Export...";
inline constexpr const char* kOk = "OK";
inline constexpr const char* kCancel = "Cancel";

inline constexpr const char* kMacHeader = "MAC Address";
inline constexpr const char* kTypeHeader = "Configuration Type";
inline constexpr const char* kScriptHeader = "Additional Configuration";

inline constexpr const char* kRemoveQuestion = "Are you sure you want to remove the selected record?";
inline constexpr const char* kImportQuestion =
    "Loading configuration will overide your current configuration, Are you sure you want to continue?";
// Filled with the chosen path.
inline constexpr const char* kOverwriteQuestion = "The file \"%s\" already exists.\n Do you want to override?";

inline constexpr const char* kKbEvent = "user click on kb";
inline constexpr const char* kImportSucceeded = "import successfully";
inline constexpr const char* kImportFailed = "import failed";
inline constexpr const char* kLegacyImportSucceeded = "legacy import successfully";
inline constexpr const char* kLegacyImportFailed = "legacy import failed";
inline constexpr const char* kExportSucceeded = "export successfully";
inline constexpr const char* kExportFailed = "export failed";
}  // namespace config_list_text

namespace hotfix_dialog_text {
inline constexpr const char* kTitle = "Hotfixes";
inline constexpr const char* kHotfixKbLink =
    "Use Updock offline packages for automatic installation of hotfixes. For more details refer to <a>kb10402</a>.";
inline constexpr const char* kAgentKbLink =
    "In order to install hotfixes the latest Updock package must included in the list. For more details please refer "
    "to <a>kb10403</a>";
inline constexpr const char* kOrderNote =
    "Note: order is important, please make sure it is valid, or consult Halvern support site.";
inline constexpr const char* kImport = "Import...";
inline constexpr const char* kRemove = "Remove...";
inline constexpr const char* kOk = "OK";
inline constexpr const char* kCancel = "Cancel";

inline constexpr const char* kNumberHeader = "Number";
inline constexpr const char* kBaseNameHeader = "Base Name";
inline constexpr const char* kPathHeader = "Path";

inline constexpr const char* kKbEvent = "user click on kb";
inline constexpr const char* kAgentKbEvent = "user click on DA kb";
}  // namespace hotfix_dialog_text

namespace appliance_editor_text {
inline constexpr const char* kCaption = "Appliance Configuration";
// Static texts of the templates that carry no symbol of their own.
inline constexpr const char* kMacLabelLevel1 = "Mac Address:";
inline constexpr const char* kBasicConfigurationLevel1 = "Basic Configuration";
inline constexpr const char* kMacLabel = "Mac address:";
inline constexpr const char* kConfigurationTypeLabel = "Configuration type:";
inline constexpr const char* kHostnameLabel = "Hostname:";
inline constexpr const char* kOk = "OK";
inline constexpr const char* kCancel = "Cancel";

inline constexpr const char* kMacHintNew = "MAC address of a management interface on Halvern Appliance";
inline constexpr const char* kMacHintExisting =
    "Mgmt interface in Halvern Appliances and eth0 interface in Ruvo Zavidos";
inline constexpr const char* kClearTextNotice =
    "Notice: The information will be stored in clear text on the USB device";
inline constexpr const char* kGrub2DuplicateInfo =
    "Tessel OS will use the same password one time to configure the password for the maintenance mode. After this "
    "initial configuration, a change in one of these passwords does not change the other password. You must change "
    "each password separately.";
inline constexpr const char* kAdditionalConfigInfo = "Use clish script for the configuration of additional parameters";
inline constexpr const char* kHostnameHint = "gw-[mac suffixes]";
// What a stored hash shows in both password boxes.
inline constexpr const char* kStoredHashMask = "??????";

inline constexpr const char* kUploadCaption = "Send data to Halvern";
inline constexpr const char* kUploadExplanation =
    "If you enable this setting, the Security Management Server and Security Gateways may upload data that will help "
    "Halvern provide you with optimal services. The service synchronizes gateway information from your Quillon, with "
    "your Tarnholm account information. It gives you a better mapping between Tarnholm SKUs and your actual "
    "gateways.\n\nThis setting of a Security Management Server applies to all relevant Security Gateways.\nYou can "
    "always change this setting in the Quillon -> Global Properties -> Security Management Access.\n\nFor more "
    "information, see kb10404.";

inline constexpr const char* kFirstTimeKbEvent = "user click on first time configuration kb";
inline constexpr const char* kTakKbEvent = "user click on randomize TAK kb";
inline constexpr const char* kAdminPasswordKbEvent = "user click on randomize admin password kb";
}  // namespace appliance_editor_text

namespace about_text {
inline constexpr const char* kTitle = "About Brevane";
inline constexpr const char* kOk = "OK";
inline constexpr const char* kCancel = "Cancel";
inline constexpr const char* kVersion = "1.0.0";
inline constexpr const char* kVersionLine = "Version %s (Build %s)";
inline constexpr const char* kVersionLineUnknown = "Version %s (Unknown build)";
inline constexpr const char* kResourceType = "TXT";
}  // namespace about_text

}  // namespace brevane
