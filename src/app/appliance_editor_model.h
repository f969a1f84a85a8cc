#pragma once

// The appliance editor ("Appliance Configuration"), without its widgets.
//
// What is where:
// - EditorControl and its table (the .cpp's kControls): every control of the two
//   window templates, by its resource symbol, with the identifier the usage hook
//   records and the kind of widget the view binds to it.
// - EditorControlState: what one control shows (presence in the template, visibility,
//   enabled state, text, check mark, tooltip, drop-down entries, edit-box modes).
//   control(c) gives it; the view binds every widget generically through it.
// - open(): fills the controls from the record (the opening steps, in their order).
// - refresh() (private): which controls each choice shows and enables; hiding a
//   field also hides its error icon.
// - setText/acceptTyped/selectItem/setChecked/focusGained/focusLost/clickLink/
//   fileChosen: one method per operator action, each applying its rule.
// - focusLost() and pressOk() judge each field with the same rule
//   (ValidateEditorField); pressOk() runs all of them in their order
//   (ValidateApplianceForStore), then stores.
// - Messages: the ASCII warning and the upload explanation are the only boxes;
//   field errors show only as error icons with their tooltips.
// - The generic usage events (focus, clicks) are recorded by the view's event hook;
//   the model records only the help links' specific events.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/window_texts.h"
#include "autoconf/appliance_config.h"
#include "autoconf/validation.h"

namespace brevane {

class Clock;
class Messages;
class UsageLog;

// Every control of the editor's templates, named after its resource symbol without
// the IDC_ prefix (AppCfgErrIp is IDC_APP_CFG_ERR_IP).
enum class EditorControl {
  AppEditMac,
  MacInfo,
  AppCfgErr,
  ConfigurationType,
  ProductTxt,
  ProductType,
  PrimaryMgmtRadio,
  SecondaryMgmtRadio,
  Cluster,
  UploadDataCheck,
  ExplainUploadData,
  MgmtTxt,
  LabelAdminName,
  AppAdminName,
  AppAdminNameErr,
  OwnAdminPassword,
  AdminPasswordKb,
  LabelAdminPassword,
  AppAdminPassword,
  AdminPasswordInfo,
  AppAdminPasswordErr,
  Grub2DuplicateInfo,
  LabelConfirmAdminPassword,
  AppConfirmAdminPassword,
  AppConfirmAdminPasswordErr,
  ManualTxt,
  OwnTak,
  TakKb,
  LabelTak,
  AppTak,
  TakInfo,
  AppCfgErrTak,
  LabelConfirmTak,
  AppConfirmTak,
  AppCfgErrConfirmTak,
  ConfigSystemCombo,
  ConfigSystemBrowse,
  ErrConfigSystem,
  KbLink,
  AppHostname,
  AppHostnameErr,
  LabelAddress,
  AppIpaddress,
  AppCfgErrIp,
  LabelSubnet,
  AppSubnetMask,
  AppCfgErrSubnet,
  LabelGateway,
  AppDefaultGw,
  AppCfgErrGw,
  LabelPassword,
  AppPassword,
  AppCfgErrPassword,
  LabelConfirm,
  AppConfirm,
  AppCfgErrConfirm,
  PostscriptCheck,
  SpecificCombo,
  SpecificBrowse,
  AdditionalConfigInfo,
  ErrSpecificScript,
};
inline constexpr std::size_t kEditorControlCount = static_cast<std::size_t>(EditorControl::ErrSpecificScript) + 1;

enum class EditorControlKind {
  Edit,       // one-line text box
  IpAddress,  // dotted IPv4 box; blank is the empty text
  DropDown,   // fixed list
  EditCombo,  // editable drop-down of paths
  CheckBox,
  Radio,
  Button,
  Label,
  Link,  // text with <a> markup; clicking the link calls clickLink
  Icon,  // information or error icon with a tooltip
};

// The resource identifier (as the usage hook records it), symbol and kind of a control.
int EditorControlId(EditorControl control);
std::string EditorControlSymbol(EditorControl control);
EditorControlKind EditorControlKindOf(EditorControl control);
std::optional<EditorControl> EditorControlFromSymbol(std::string_view symbol);

struct EditorControlState {
  bool present = false;  // the level's template has this control
  bool visible = false;  // an icon shows its tooltip exactly while visible
  bool enabled = false;
  std::string text;                // box content, label, check box or link text
  bool checked = false;            // check boxes and radio buttons
  std::string tooltip;             // icons only
  std::vector<std::string> items;  // drop-downs, top to bottom
  int selection = -1;              // drop-downs: the selected entry, -1 for none
  std::size_t maxLength = 0;       // text boxes; 0 for no limit of their own
  bool upperCase = false;          // typed letters become capitals
  bool masked = false;             // shows "*" for every character
  bool asciiOnly = false;          // refuses characters of code 128 and above
  std::string cueBanner;           // grey hint shown while the box is empty
};

// What "Browse..." opens: the open-file dialog with a single filter, starting in the
// folder of the drop-down's current text, for an existing file only.
struct FileDialogRequest {
  std::string filterName;     // "ALL"
  std::string filterPattern;  // "*.*"
  std::string startDirectory;
};

// The appliance editor. It edits a working state only; the record is written by a
// successful OK and never otherwise, so Cancel leaves it as it was.
class ApplianceEditorModel {
 public:
  // level is the ISO's auto-configuration level (1 to 3; others have no window).
  // appliances is the list the record is checked against for a unique MAC (an
  // edited record may be one of its elements). The two recent lists are the
  // working copies that fill the file drop-downs and receive every browsed file.
  ApplianceEditorModel(int level, ApplianceConfig& record, bool isNew, const std::vector<ApplianceConfig>& appliances,
                       std::vector<std::string>& recentConfigFiles, std::vector<std::string>& recentScripts,
                       Messages& messages, UsageLog& usage, const Clock& clock);
  ApplianceEditorModel(const ApplianceEditorModel&) = delete;
  ApplianceEditorModel& operator=(const ApplianceEditorModel&) = delete;

  // The window template of the level: IDD_ADD_CONFIG_APPLIANCE_VERSION_1 (142) at
  // level 1, _VERSION_2 (146) at 2 and 3, none (0) otherwise.
  static int DialogResource(int level);

  // Opens the window on the record; false (and nothing opens) when the level has no
  // template.
  bool open();
  bool isOpen() const { return open_; }
  // True once the window closed with OK and the record holds the edited values.
  bool result() const { return result_; }

  int level() const { return level_; }
  const EditorControlState& control(EditorControl c) const { return controls_[Index(c)]; }
  EditorControl initialFocus() const;

  ConfigurationChoice configurationChoice() const { return choices_.configuration; }
  ProductChoice productChoice() const { return choices_.product; }
  bool primary() const { return choices_.primary; }
  bool cluster() const { return choices_.cluster; }
  bool ownTak() const { return ownTak_; }
  bool ownAdminPassword() const { return ownAdminPassword_; }
  // The password boxes stand for the record's stored hash.
  bool storedHash() const { return storedHash_; }
  // The password boxes show the untouched default password in clear text.
  bool defaultShown() const { return defaultShown_; }
  // The type the current choices stand for.
  DeploymentType chosenType() const;

  // The operator's actions. Actions on controls that are absent, hidden or disabled
  // do nothing.
  //
  // Typed or pasted text for a box: false, after the ASCII warning, when the box takes
  // ASCII only and the text holds anything else; the view then drops the input.
  bool acceptTyped(EditorControl box, std::string_view typed);
  // The box's whole new text. Refused like acceptTyped; cut to the box's limit;
  // capitals in the MAC box. Typing in a file drop-down hides its error icon; typing
  // in a password box first drops a stored hash or the shown default password.
  bool setText(EditorControl box, std::string_view text);
  // A drop-down's entry chosen: the configuration type, the product, or a file.
  void selectItem(EditorControl dropDown, int index);
  // A check box or radio button clicked to the given state.
  void setChecked(EditorControl button, bool checked);
  void focusGained(EditorControl box);
  // Runs the field's rule, as lenient as leaving a box is (ValidateEditorField), and
  // shows or hides its error icon; the icons of rules that read this box hide when
  // they pass now.
  void focusLost(EditorControl box);
  // A link clicked: records the usage event and gives the article's address to open;
  // the upload explanation shows its box instead and gives an empty text.
  std::string clickLink(EditorControl link);
  // "Browse...": what to open, then the file the operator picked (empty when the
  // dialog was cancelled).
  FileDialogRequest browseRequest(EditorControl browseButton) const;
  void fileChosen(EditorControl browseButton, const std::string& path);

  // OK: true when every rule passed, the record was stored and the window closed;
  // false while a rule fails (its icon shows) and the window stays open.
  bool pressOk();
  // Cancel or the close box: the record stays untouched.
  void pressCancel();

 private:
  static std::size_t Index(EditorControl c) { return static_cast<std::size_t>(c); }
  EditorControlState& at(EditorControl c) { return controls_[Index(c)]; }
  const std::string& textOf(EditorControl c) const { return control(c).text; }
  bool actionable(EditorControl c) const;

  void setUpControls();
  void fillFileCombo(EditorControl combo, const std::vector<std::string>& recent, bool select, const std::string& path);
  void refresh();
  void showError(EditorControl icon, const std::string& message);
  void hideError(EditorControl icon);
  void setError(EditorControl icon, const std::optional<std::string>& message);
  void dropShownPassword();
  void setPasswordBoxes(const std::string& text, bool masked);
  void enterChoice(ConfigurationChoice next);
  ApplianceDraft draft() const;
  EditorContext context() const;
  void store();

  int level_;
  ApplianceConfig& record_;
  bool isNew_;
  const std::vector<ApplianceConfig>& appliances_;
  std::vector<std::string>& recentConfigFiles_;
  std::vector<std::string>& recentScripts_;
  Messages& messages_;
  UsageLog& usage_;
  const Clock& clock_;

  bool open_ = false;
  bool result_ = false;
  EditorControlState controls_[kEditorControlCount];
  EditorChoices choices_;
  bool ownTak_ = false;
  bool ownAdminPassword_ = false;
  bool storedHash_ = false;
  bool defaultShown_ = false;
  std::string originalMac_;
};

}  // namespace brevane
