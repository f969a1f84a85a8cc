/*
 * Holds the appliance editor dialog's state with no window: one EditorControlState per control
 * from kControls, the configuration choices and the TAK, admin-password and shown-password flags.
 * open fills the controls from the record, and refresh derives visibility from the choices. Each
 * view call (typing, selection, checks, focus, links, file choices) updates state and error icons.
 * Rules run through ValidateEditorField and ValidateApplianceForStore on a draft read from the box
 * texts. pressOk writes the record only when the full check finds nothing, and Browse updates the
 * caller's recent lists.
 */
#include "app/appliance_editor_model.h"

#include <algorithm>
#include <initializer_list>

#include "app/support_links.h"
#include "platform/messages.h"
#include "stats/resource_ids.h"
#include "stats/resource_symbols.h"
#include "stats/usage_stats.h"

namespace brevane {

namespace text = appliance_editor_text;
using C = EditorControl;
using K = EditorControlKind;

namespace {

// The drop-downs of files keep this many entries once "Browse..." adds one.
constexpr std::size_t kRecentMax = 10;

// One row per control: its enum value, resource id, kind, whether the level-1 template holds it,
// and its initial text.
struct ControlInfo {
  EditorControl control;
  int id;
  EditorControlKind kind;
  bool inLevel1;  // the level-1 template has it too
  const char* text;
};

// In the order of EditorControl.
constexpr ControlInfo kControls[] = {
    {C::AppEditMac, res::IDC_APP_EDIT_MAC, K::Edit, true, ""},
    {C::MacInfo, res::IDC_MAC_INFO, K::Icon, true, ""},
    {C::AppCfgErr, res::IDC_APP_CFG_ERR, K::Icon, true, ""},
    {C::ConfigurationType, res::IDC_CONFIGURATION_TYPE, K::DropDown, false, ""},
    {C::ProductTxt, res::IDC_PRODUCT_TXT, K::Label, false, "Product:"},
    {C::ProductType, res::IDC_PRODUCT_TYPE, K::DropDown, false, ""},
    {C::PrimaryMgmtRadio, res::IDC_PRIMARY_MGMT_RADIO, K::Radio, false, "Primary"},
    {C::SecondaryMgmtRadio, res::IDC_SECONDARY_MGMT_RADIO, K::Radio, false, "Secondary"},
    {C::Cluster, res::IDC_CLUSTER, K::CheckBox, false, "Cluster"},
    {C::UploadDataCheck, res::IDC_UPLOAD_DATA_CHECK, K::CheckBox, false, "Send data to Halvern"},
    {C::ExplainUploadData, res::IDC_EXPLAIN_UPLOAD_DATA, K::Link, false, "| <a>more ></a>"},
    {C::MgmtTxt, res::IDC_MGMT_TXT, K::Label, false,
     "System administrator will be allowed to connect to the Quillon from any client address"},
    {C::LabelAdminName, res::IDC_LABEL_ADMIN_NAME, K::Label, false, "Management administrator name:"},
    {C::AppAdminName, res::IDC_APP_ADMIN_NAME, K::Edit, false, ""},
    {C::AppAdminNameErr, res::IDC_APP_ADMIN_NAME_ERR, K::Icon, false, ""},
    {C::OwnAdminPassword, res::IDC_OWN_ADMIN_PASSWORD, K::CheckBox, false, "Provide your own administrator password"},
    {C::AdminPasswordKb, res::IDC_ADMIN_PASSWORD_KB, K::Link, false,
     "Please refer to <a>kb10402</a> for instruction on how to update administrator password"},
    {C::LabelAdminPassword, res::IDC_LABEL_ADMIN_PASSWORD, K::Label, false, "Password:"},
    {C::AppAdminPassword, res::IDC_APP_ADMIN_PASSWORD, K::Edit, false, ""},
    {C::AdminPasswordInfo, res::IDC_ADMIN_PASSWORD_INFO, K::Icon, false, ""},
    {C::AppAdminPasswordErr, res::IDC_APP_ADMIN_PASSWORD_ERR, K::Icon, false, ""},
    {C::Grub2DuplicateInfo, res::IDC_GRUB2_DUPLICATE_INFO, K::Icon, false, ""},
    {C::LabelConfirmAdminPassword, res::IDC_LABEL_CONFIRM_ADMIN_PASSWORD, K::Label, false, "Confirm password:"},
    {C::AppConfirmAdminPassword, res::IDC_APP_CONFIRM_ADMIN_PASSWORD, K::Edit, false, ""},
    {C::AppConfirmAdminPasswordErr, res::IDC_APP_CONFIRM_ADMIN_PASSWORD_ERR, K::Icon, false, ""},
    {C::ManualTxt, res::IDC_MANUAL_TXT, K::Label, false,
     "User should perform first-time wizard manually after completing the installation of the device"},
    {C::OwnTak, res::IDC_OWN_TAK, K::CheckBox, false, "Provide your own TAK"},
    {C::TakKb, res::IDC_TAK_KB, K::Link, false,
     "Please refer to <a>kb10402</a> for instruction on how to update TAK key"},
    {C::LabelTak, res::IDC_LABEL_TAK, K::Label, false, "TAK:"},
    {C::AppTak, res::IDC_APP_TAK, K::Edit, false, ""},
    {C::TakInfo, res::IDC_TAK_INFO, K::Icon, false, ""},
    {C::AppCfgErrTak, res::IDC_APP_CFG_ERR_TAK, K::Icon, false, ""},
    {C::LabelConfirmTak, res::IDC_LABEL_CONFIRM_TAK, K::Label, false, "Confirm TAK key:"},
    {C::AppConfirmTak, res::IDC_APP_CONFIRM_TAK, K::Edit, false, ""},
    {C::AppCfgErrConfirmTak, res::IDC_APP_CFG_ERR_CONFIRM_TAK, K::Icon, false, ""},
    {C::ConfigSystemCombo, res::IDC_CONFIG_SYSTEM_COMBO, K::EditCombo, false, ""},
    {C::ConfigSystemBrowse, res::IDC_CONFIG_SYSTEM_BROWSE, K::Button, false, "Browse..."},
    {C::ErrConfigSystem, res::IDC_ERR_CONFIG_SYSTEM, K::Icon, false, ""},
    {C::KbLink, res::IDC_KB_LINK, K::Link, false,
     "This file will be used as input to first time configuration. Refer to  <a>kb10401</a> on how to generate this "
     "file."},
    {C::AppHostname, res::IDC_APP_HOSTNAME, K::Edit, false, ""},
    {C::AppHostnameErr, res::IDC_APP_HOSTNAME_ERR, K::Icon, false, ""},
    // The level-1 template shows the same three labels.
    {C::LabelAddress, res::IDC_LABEL_ADDRESS, K::Label, true, "IP address (Mgmt):"},
    {C::AppIpaddress, res::IDC_APP_IPADDRESS, K::IpAddress, true, ""},
    {C::AppCfgErrIp, res::IDC_APP_CFG_ERR_IP, K::Icon, true, ""},
    {C::LabelSubnet, res::IDC_LABEL_SUBNET, K::Label, true, "Subnet mask:"},
    {C::AppSubnetMask, res::IDC_APP_SUBNET_MASK, K::IpAddress, true, ""},
    {C::AppCfgErrSubnet, res::IDC_APP_CFG_ERR_SUBNET, K::Icon, true, ""},
    {C::LabelGateway, res::IDC_LABEL_GATEWAY, K::Label, true, "Default gateway:"},
    {C::AppDefaultGw, res::IDC_APP_DEFAULT_GW, K::IpAddress, true, ""},
    {C::AppCfgErrGw, res::IDC_APP_CFG_ERR_GW, K::Icon, true, ""},
    {C::LabelPassword, res::IDC_LABEL_PASSWORD, K::Label, false, "OS password:"},
    {C::AppPassword, res::IDC_APP_PASSWORD, K::Edit, false, ""},
    {C::AppCfgErrPassword, res::IDC_APP_CFG_ERR_PASSWORD, K::Icon, false, ""},
    {C::LabelConfirm, res::IDC_LABEL_CONFIRM, K::Label, false, "Confirm password:"},
    {C::AppConfirm, res::IDC_APP_CONFIRM, K::Edit, false, ""},
    {C::AppCfgErrConfirm, res::IDC_APP_CFG_ERR_CONFIRM, K::Icon, false, ""},
    {C::PostscriptCheck, res::IDC_POSTSCRIPT_CHECK, K::CheckBox, false, "Additional OS configuration"},
    {C::SpecificCombo, res::IDC_SPECIFIC_COMBO, K::EditCombo, false, ""},
    {C::SpecificBrowse, res::IDC_SPECIFIC_BROWSE, K::Button, false, "Browse..."},
    {C::AdditionalConfigInfo, res::IDC_ADDITIONAL_CONFIG_INFO, K::Icon, false, ""},
    {C::ErrSpecificScript, res::IDC_ERR_SPECIFIC_SCRIPT, K::Icon, false, ""},
};
// Only the count is checked. InfoOf indexes by the enum's value, so a row out of the enum's order
// would give another control's id and kind.
static_assert(std::size(kControls) == kEditorControlCount);

// Indexes the table directly by the enum's value, with no search.
const ControlInfo& InfoOf(EditorControl c) {
  return kControls[static_cast<std::size_t>(c)];
}

// Each error icon and the field whose rule it shows; the icon hides with the field.
struct ErrorIcon {
  EditorControl icon;
  EditorControl field;
  EditorField rule;
};
// A field listed twice would make ErrorIconOfField see only the first row. A rule missing here
// makes IconFor fall back to the MAC icon.
constexpr ErrorIcon kErrorIcons[] = {
    {C::AppCfgErr, C::AppEditMac, EditorField::Mac},
    {C::AppCfgErrTak, C::AppTak, EditorField::Tak},
    {C::AppCfgErrConfirmTak, C::AppConfirmTak, EditorField::TakConfirm},
    {C::ErrConfigSystem, C::ConfigSystemCombo, EditorField::ConfigFile},
    {C::AppAdminNameErr, C::AppAdminName, EditorField::AdminName},
    {C::AppAdminPasswordErr, C::AppAdminPassword, EditorField::AdminPassword},
    {C::AppConfirmAdminPasswordErr, C::AppConfirmAdminPassword, EditorField::AdminPasswordConfirm},
    {C::AppHostnameErr, C::AppHostname, EditorField::Hostname},
    {C::AppCfgErrIp, C::AppIpaddress, EditorField::Address},
    {C::AppCfgErrSubnet, C::AppSubnetMask, EditorField::SubnetMask},
    {C::AppCfgErrGw, C::AppDefaultGw, EditorField::Gateway},
    {C::AppCfgErrPassword, C::AppPassword, EditorField::Password},
    {C::AppCfgErrConfirm, C::AppConfirm, EditorField::PasswordConfirm},
    {C::ErrSpecificScript, C::SpecificCombo, EditorField::ScriptFile},
};

// Gives null for fields without an error icon. focusLost uses that null to skip judging such
// controls.
const ErrorIcon* ErrorIconOfField(EditorControl field) {
  for (const ErrorIcon& e : kErrorIcons) {
    if (e.field == field) return &e;
  }
  return nullptr;
}

// Rules that read another field's box besides their own.
struct RuleReader {
  EditorField reader;
  EditorField read;
};
// Each row means: when the "read" field's box is left, the "reader" rule is run again and its icon
// hidden if it now passes.
constexpr RuleReader kRuleReaders[] = {
    {EditorField::TakConfirm, EditorField::Tak},
    {EditorField::AdminPasswordConfirm, EditorField::AdminPassword},
    {EditorField::PasswordConfirm, EditorField::Password},
    // The network rules read each other: the gateway's subnet check reads the address
    // and the mask, and a blank network under "Advanced" spares all three.
    {EditorField::Address, EditorField::SubnetMask},
    {EditorField::Address, EditorField::Gateway},
    {EditorField::SubnetMask, EditorField::Address},
    {EditorField::SubnetMask, EditorField::Gateway},
    {EditorField::Gateway, EditorField::Address},
    {EditorField::Gateway, EditorField::SubnetMask},
};

// A control that is not an error icon maps to itself. showError on such a control then follows its
// own visibility.
EditorControl FieldOf(EditorControl icon) {
  for (const ErrorIcon& e : kErrorIcons) {
    if (e.icon == icon) return e.field;
  }
  return icon;
}

// A rule with no icon of its own falls back to the MAC error icon.
EditorControl IconFor(EditorField rule) {
  for (const ErrorIcon& e : kErrorIcons) {
    if (e.rule == rule) return e.icon;
  }
  return C::AppCfgErr;
}

// The tooltips that never change; the MAC, hostname, gateway and OS-password icons
// take the failing rule's message instead.
struct FixedTooltip {
  EditorControl icon;
  const char* text;
  int minLevel;
};
// minLevel keeps the tooltip off at lower levels. At level 1 only the address and subnet icons get
// one, since the TAK, admin and file icons are absent there.
constexpr FixedTooltip kFixedTooltips[] = {
    {C::AppCfgErrIp, validation_text::kAddress, 1},
    {C::AppCfgErrSubnet, validation_text::kSubnetMask, 1},
    {C::AppCfgErrTak, validation_text::kTak, 2},
    {C::AppCfgErrConfirmTak, validation_text::kTakConfirm, 2},
    {C::TakInfo, text::kClearTextNotice, 2},
    {C::AppCfgErrConfirm, validation_text::kPasswordConfirm, 2},
    {C::ErrConfigSystem, validation_text::kFileNotFound, 2},
    {C::ErrSpecificScript, validation_text::kFileNotFound, 2},
    {C::AdditionalConfigInfo, text::kAdditionalConfigInfo, 2},
    {C::AdminPasswordInfo, text::kClearTextNotice, 3},
    {C::AppAdminNameErr, validation_text::kAdminName, 3},
    {C::AppAdminPasswordErr, validation_text::kAdminPassword, 3},
    {C::AppConfirmAdminPasswordErr, validation_text::kAdminPasswordConfirm, 3},
    {C::Grub2DuplicateInfo, text::kGrub2DuplicateInfo, 3},
};

struct BoxLimit {
  EditorControl box;
  std::size_t limit;
};
// Applied only at level 2 and up. Level-1 boxes get no length cap, and setText then copies the
// value uncut.
constexpr BoxLimit kBoxLimits[] = {
    {C::AppAdminName, field_limit::kAdminName},
    {C::AppAdminPassword, field_limit::kAdminPassword},
    {C::AppConfirmAdminPassword, field_limit::kAdminPassword},
    {C::AppTak, field_limit::kTak},
    {C::AppConfirmTak, field_limit::kTak},
    {C::AppHostname, field_limit::kHostname},
    {C::AppIpaddress, field_limit::kAddress},
    {C::AppSubnetMask, field_limit::kAddress},
    {C::AppDefaultGw, field_limit::kAddress},
    {C::AppPassword, field_limit::kPassword},
    {C::AppConfirm, field_limit::kPassword},
    {C::ConfigSystemCombo, field_limit::kPath},
    {C::SpecificCombo, field_limit::kPath},
};

// Level 2 and up flag these boxes as ASCII-only; the admin boxes get the flag at level 3 only.
constexpr EditorControl kAsciiBoxes[] = {C::AppPassword, C::AppConfirm, C::AppHostname, C::AppTak, C::AppConfirmTak};
constexpr EditorControl kAsciiAdminBoxes[] = {C::AppAdminName, C::AppAdminPassword, C::AppConfirmAdminPassword};

bool IsPasswordBox(EditorControl c) {
  return c == C::AppPassword || c == C::AppConfirm;
}

// Gives the first match's position, or -1 when the text is not listed.
int IndexOf(const std::vector<std::string>& items, const std::string& text) {
  auto it = std::find(items.begin(), items.end(), text);
  return it == items.end() ? -1 : static_cast<int>(it - items.begin());
}

// The recent-list push: to the front, without duplicates, at most ten entries.
void PushRecentPath(std::vector<std::string>& list, const std::string& path) {
  // Erasing first keeps the list free of duplicates. For example, a path at position 4 moves to
  // the front and the size stays the same. A new path in a full list of ten makes eleven, and
  // resize drops the oldest.
  std::erase(list, path);
  list.insert(list.begin(), path);
  if (list.size() > kRecentMax) list.resize(kRecentMax);
}

// Keeps everything before the last slash or backslash. For example, "C:\\cfg\\a.txt" gives
// "C:\\cfg" and "/a.txt" gives "/" (a leading separator is kept). "a.txt" gives an empty folder.
std::string DirectoryOf(const std::string& path) {
  std::size_t slash = path.find_last_of("/\\");
  if (slash == std::string::npos) return {};
  return path.substr(0, slash == 0 ? 1 : slash);
}

}  // namespace

int EditorControlId(EditorControl control) {
  return InfoOf(control).id;
}

std::string EditorControlSymbol(EditorControl control) {
  return ResourceSymbolName(InfoOf(control).id);
}

EditorControlKind EditorControlKindOf(EditorControl control) {
  return InfoOf(control).kind;
}

// Searches by symbol name and gives nothing for an unknown symbol.
std::optional<EditorControl> EditorControlFromSymbol(std::string_view symbol) {
  for (const ControlInfo& info : kControls) {
    if (ResourceSymbolName(info.id) == symbol) return info.control;
  }
  return std::nullopt;
}

// Every argument except level and isNew is held by reference, so the record, list, recent lists,
// messages, log and clock must outlive the model. The record is written only by store.
ApplianceEditorModel::ApplianceEditorModel(int level, ApplianceConfig& record, bool isNew,
                                           const std::vector<ApplianceConfig>& appliances,
                                           std::vector<std::string>& recentConfigFiles,
                                           std::vector<std::string>& recentScripts, Messages& messages, UsageLog& usage,
                                           const Clock& clock)
    : level_(level),
      record_(record),
      isNew_(isNew),
      appliances_(appliances),
      recentConfigFiles_(recentConfigFiles),
      recentScripts_(recentScripts),
      messages_(messages),
      usage_(usage),
      clock_(clock) {}

// Levels 2 and 3 share one template. Any other level gives 0, and open then refuses to open.
int ApplianceEditorModel::DialogResource(int level) {
  if (level == 1) return res::IDD_ADD_CONFIG_APPLIANCE_VERSION_1;
  if (level == 2 || level == 3) return res::IDD_ADD_CONFIG_APPLIANCE_VERSION_2;
  return 0;
}

EditorControl ApplianceEditorModel::initialFocus() const {
  return level_ == 1 ? C::AppIpaddress : C::ConfigurationType;
}

DeploymentType ApplianceEditorModel::chosenType() const {
  return TypeFromEditorChoices(choices_, level_);
}

// Every view action is checked here. A call while the dialog is closed, or on an absent, hidden or
// disabled control, is ignored.
bool ApplianceEditorModel::actionable(EditorControl c) const {
  const EditorControlState& s = control(c);
  return open_ && s.present && s.visible && s.enabled;
}

// Each state is reset before use. At level 1 every control missing from the level-1 template stays
// absent, so showError and actionable skip it.
void ApplianceEditorModel::setUpControls() {
  for (const ControlInfo& info : kControls) {
    EditorControlState& s = at(info.control);
    s = EditorControlState{};
    s.present = level_ >= 2 || info.inLevel1;
    if (!s.present) continue;
    // Icons stay hidden until a rule or a choice shows them.
    s.visible = info.kind != K::Icon;
    s.enabled = true;
    s.text = info.text;
  }
  // The MAC hint icon is the only icon visible from the start at every level.
  at(C::MacInfo).visible = true;
  for (const FixedTooltip& t : kFixedTooltips) {
    if (level_ >= t.minLevel) at(t.icon).tooltip = t.text;
  }
  // Level 1 stops here: its boxes get no limits, masks or drop-down items.
  if (level_ < 2) return;

  at(C::AdditionalConfigInfo).visible = true;
  for (const BoxLimit& b : kBoxLimits) at(b.box).maxLength = b.limit;
  for (EditorControl c : kAsciiBoxes) at(c).asciiOnly = true;
  if (level_ >= 3) {
    for (EditorControl c : kAsciiAdminBoxes) at(c).asciiOnly = true;
  }
  for (EditorControl c : {C::AppTak, C::AppConfirmTak, C::AppAdminPassword, C::AppConfirmAdminPassword}) {
    at(c).masked = true;
  }
  // open turns the choice enum into an item index, and selectItem turns it back. These items must
  // therefore be added in the enums' order.
  for (ConfigurationChoice choice :
       {ConfigurationChoice::Basic, ConfigurationChoice::Advanced, ConfigurationChoice::Manual}) {
    at(C::ConfigurationType).items.emplace_back(ConfigurationChoiceLabel(choice));
  }
  for (ProductChoice choice :
       {ProductChoice::SecurityGateway, ProductChoice::SecurityManagement, ProductChoice::Standalone}) {
    at(C::ProductType).items.emplace_back(ProductChoiceLabel(choice));
  }
  at(C::AppHostname).cueBanner = text::kHostnameHint;
}

// The combo always starts as a copy of the caller's recent list. A path is selected only when
// select is set and the path is not empty.
void ApplianceEditorModel::fillFileCombo(EditorControl combo, const std::vector<std::string>& recent, bool select,
                                         const std::string& path) {
  EditorControlState& s = at(combo);
  s.items = recent;
  if (!select || path.empty()) return;
  // A record's file that the recent list no longer holds (an imported record, say)
  // goes on top, so that OK does not lose it.
  if (IndexOf(s.items, path) < 0) s.items.insert(s.items.begin(), path);
  // After the insert above, the index is found, so the selection is never -1 here.
  s.selection = IndexOf(s.items, path);
  s.text = path;
}

// Resets every per-opening flag and all control states, so an editor object can be opened again
// for another record.
bool ApplianceEditorModel::open() {
  if (DialogResource(level_) == 0) return false;
  open_ = true;
  result_ = false;
  choices_ = EditorChoices{};
  ownTak_ = ownAdminPassword_ = storedHash_ = defaultShown_ = false;
  setUpControls();
  const ApplianceConfig& r = record_;
  const bool full = level_ >= 2;

  if (full) {
    fillFileCombo(C::SpecificCombo, recentScripts_, r.hasScript, r.scriptFile);
    fillFileCombo(C::ConfigSystemCombo, recentConfigFiles_, r.type == DeploymentType::CustomFtw, r.configFile);
    // The default password counts as shown only when it is held in plain text, not as a hash.
    defaultShown_ = r.password == kDefaultPassword && !r.passwordIsHash;
  }

  EditorControlState& mac = at(C::AppEditMac);
  // A new record gets an editable MAC box in capitals. Upload is checked by default at levels 2
  // and up.
  if (isNew_) {
    mac.text = r.mac;
    mac.upperCase = true;
    mac.maxLength = field_limit::kMac;
    at(C::MacInfo).tooltip = text::kMacHintNew;
    at(C::UploadDataCheck).checked = full;
  } else {
    storedHash_ = r.passwordIsHash;
    at(C::MacInfo).tooltip = text::kMacHintExisting;
    // The catch-all record shows a fixed label in a disabled box instead of its MAC.
    if (r.mac != kCatchAllMac) {
      mac.text = r.mac;
      mac.upperCase = true;
      mac.maxLength = field_limit::kMac;
    } else {
      mac.text = kCatchAllLabel;
      mac.enabled = false;
    }
    // A record that never set the upload choice counts as consenting, as does one set to True.
    at(C::UploadDataCheck).checked = full && (r.uploadInfo == UploadInfo::Unset || r.uploadInfo == UploadInfo::True);
  }
  // Taken after the box text is set, so for the catch-all record this is the label, not the MAC.
  originalMac_ = mac.text;

  at(C::AppIpaddress).text = r.ipv4;
  at(C::AppSubnetMask).text = r.subnet;
  at(C::AppDefaultGw).text = r.defaultGw;

  // Level 1 edits only the address fields and always counts as a Manual configuration.
  if (!full) {
    choices_ = EditorChoicesForType(DeploymentType::Manual);
    refresh();
    return true;
  }

  // A stored hash shows a mask text. The default password is shown unmasked, while any other
  // password is masked.
  setPasswordBoxes(storedHash_ ? text::kStoredHashMask : r.password, !defaultShown_);
  choices_ = EditorChoicesForType(r.type);
  ownAdminPassword_ = r.hasAdminPassword;
  ownTak_ = r.hasTak;
  EditorControlState& type = at(C::ConfigurationType);
  // The selection index comes from the enum value; see the item order in setUpControls.
  type.selection = static_cast<int>(choices_.configuration);
  type.text = type.items[static_cast<std::size_t>(type.selection)];
  EditorControlState& product = at(C::ProductType);
  product.selection = static_cast<int>(choices_.product);
  product.text = product.items[static_cast<std::size_t>(product.selection)];
  at(C::PrimaryMgmtRadio).checked = choices_.primary;
  at(C::SecondaryMgmtRadio).checked = !choices_.primary;
  at(C::OwnAdminPassword).checked = ownAdminPassword_;

  refresh();
  // The default password stays visible only under Manual. Any other choice starts with empty
  // boxes.
  if (choices_.configuration != ConfigurationChoice::Manual && defaultShown_) dropShownPassword();
  if (level_ >= 3 && TypeUsesAdmin(r.type)) {
    at(C::AppAdminName).text = r.adminName;
    if (r.hasAdminPassword) {
      at(C::AppAdminPassword).text = r.adminPassword;
      at(C::AppConfirmAdminPassword).text = r.adminPassword;
    }
  }
  if (r.hasTak) {
    at(C::OwnTak).checked = true;
    at(C::AppTak).text = r.tak;
    at(C::AppConfirmTak).text = r.tak;
  }
  at(C::Cluster).checked = choices_.cluster;
  at(C::AppHostname).text = r.hostname;
  at(C::PostscriptCheck).checked = r.hasScript;
  // A second refresh is needed because the script check set above decides whether the script combo
  // is enabled.
  refresh();
  return true;
}

void ApplianceEditorModel::refresh() {
  if (level_ >= 2) {
    const bool basic = choices_.configuration == ConfigurationChoice::Basic;
    const bool advanced = choices_.configuration == ConfigurationChoice::Advanced;
    const bool manual = choices_.configuration == ConfigurationChoice::Manual;
    const bool gateway = basic && choices_.product == ProductChoice::SecurityGateway;
    const bool management = basic && choices_.product == ProductChoice::SecurityManagement;
    const bool standalone = basic && choices_.product == ProductChoice::Standalone;
    // For example, Basic with Security Management and Secondary gives the TAK rows. With Primary
    // it gives the admin rows instead, and those show only at level 3.
    const bool takGroup = gateway || (management && !choices_.primary);
    const bool adminGroup = standalone || (management && choices_.primary);
    const bool adminRows = adminGroup && level_ >= 3;
    auto show = [this](std::initializer_list<EditorControl> controls, bool visible) {
      for (EditorControl c : controls) at(c).visible = visible;
    };

    show({C::ProductTxt, C::ProductType, C::UploadDataCheck, C::ExplainUploadData}, basic);
    show({C::Cluster}, gateway);
    show({C::PrimaryMgmtRadio, C::SecondaryMgmtRadio}, management);
    show({C::ManualTxt}, manual);
    show({C::ConfigSystemCombo, C::ConfigSystemBrowse, C::KbLink}, advanced);
    show({C::OwnTak}, takGroup);
    show({C::LabelTak, C::AppTak, C::TakInfo, C::LabelConfirmTak, C::AppConfirmTak}, takGroup && ownTak_);
    show({C::TakKb}, takGroup && !ownTak_);
    // At level 2 the admin rows are replaced by this notice.
    show({C::MgmtTxt}, adminGroup && level_ == 2);
    show({C::LabelAdminName, C::AppAdminName, C::OwnAdminPassword}, adminRows);
    show({C::LabelAdminPassword, C::AppAdminPassword, C::AdminPasswordInfo, C::Grub2DuplicateInfo,
          C::LabelConfirmAdminPassword, C::AppConfirmAdminPassword},
         adminRows && ownAdminPassword_);
    show({C::AdminPasswordKb}, adminRows && !ownAdminPassword_);

    const bool script = at(C::PostscriptCheck).checked;
    at(C::SpecificCombo).enabled = script;
    at(C::SpecificBrowse).enabled = script;
  }
  // A hidden field takes its error icon along; the icon stays hidden until its rule
  // runs again.
  for (const ErrorIcon& e : kErrorIcons) {
    // Runs at every level, so a level-1 address field that is hidden takes its icon along too.
    if (!at(e.field).visible) at(e.icon).visible = false;
  }
}

void ApplianceEditorModel::showError(EditorControl icon, const std::string& message) {
  EditorControlState& s = at(icon);
  if (!s.present) return;
  s.tooltip = message;
  // The message is kept as the tooltip even when the field is hidden. The icon shows only while
  // its field is visible.
  s.visible = at(FieldOf(icon)).visible;
}

void ApplianceEditorModel::hideError(EditorControl icon) {
  at(icon).visible = false;
}

void ApplianceEditorModel::setError(EditorControl icon, const std::optional<std::string>& message) {
  if (message) {
    showError(icon, *message);
  } else {
    hideError(icon);
  }
}

// Sets both OS password boxes alike, so the box and its confirmation always share text and mask.
void ApplianceEditorModel::setPasswordBoxes(const std::string& value, bool masked) {
  for (EditorControl c : {C::AppPassword, C::AppConfirm}) {
    at(c).text = value;
    at(c).masked = masked;
  }
}

// The boxes stood for a stored hash or showed the default password: the operator now
// types a new password, and the hash is dropped.
void ApplianceEditorModel::dropShownPassword() {
  setPasswordBoxes("", true);
  hideError(C::AppCfgErrPassword);
  hideError(C::AppCfgErrConfirm);
  storedHash_ = false;
  defaultShown_ = false;
}

bool ApplianceEditorModel::acceptTyped(EditorControl box, std::string_view typed) {
  if (!actionable(box)) return false;
  // A non-ASCII value is refused whole, with a warning box, and the box keeps its old text.
  if (!control(box).asciiOnly || IsAsciiText(typed)) return true;
  messages_.show(WarningBox(validation_text::kAsciiOnly, kProgramCaption, true));
  return false;
}

bool ApplianceEditorModel::setText(EditorControl box, std::string_view value) {
  const EditorControlKind kind = EditorControlKindOf(box);
  // Only boxes that take typed text are accepted; anything else gives false without a change.
  if (kind != K::Edit && kind != K::IpAddress && kind != K::EditCombo) return false;
  if (!acceptTyped(box, value)) return false;
  // Typing goes through the focus, which drops what the boxes stood for; a view that
  // sets the text without the focus must not have the new password ignored.
  if (IsPasswordBox(box) && (storedHash_ || defaultShown_)) dropShownPassword();

  EditorControlState& s = at(box);
  // Cut to the box's cap when it has one. Only ASCII a to z are raised, for the MAC box.
  std::string t = s.maxLength > 0 ? CutToField(value, s.maxLength) : std::string(value);
  if (s.upperCase) {
    for (char& c : t) {
      if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    }
  }
  s.text = std::move(t);
  // The only EditCombo controls are the two file combos. A typed path that is not in the list
  // leaves the selection at -1.
  if (kind == K::EditCombo) {
    s.selection = IndexOf(s.items, s.text);
    hideError(box == C::ConfigSystemCombo ? C::ErrConfigSystem : C::ErrSpecificScript);
  }
  return true;
}

void ApplianceEditorModel::enterChoice(ConfigurationChoice next) {
  const ConfigurationChoice previous = choices_.configuration;
  if (next == previous) return;
  choices_.configuration = next;
  // The default password is shown only under Manual, so leaving Manual clears it.
  if (previous == ConfigurationChoice::Manual && defaultShown_) dropShownPassword();
  if (previous == ConfigurationChoice::Advanced) hideError(C::ErrConfigSystem);
  if (next == ConfigurationChoice::Advanced) {
    // "Advanced" spares a blank network and an empty password: what was refused under
    // the other choices may pass now.
    const ApplianceDraft d = draft();
    const EditorContext c = context();
    for (EditorField field :
         {EditorField::Address, EditorField::SubnetMask, EditorField::Password, EditorField::PasswordConfirm}) {
      // This only hides icons. A rule that still fails keeps whatever icon it had.
      if (!ValidateEditorField(field, d, c, RuleMoment::Leave)) hideError(IconFor(field));
    }
  }
}

void ApplianceEditorModel::selectItem(EditorControl dropDown, int index) {
  if (!actionable(dropDown) || index < 0) return;
  EditorControlState& s = at(dropDown);
  // An index beyond the items is ignored before any choice changes.
  if (static_cast<std::size_t>(index) >= s.items.size()) return;
  const auto i = static_cast<std::size_t>(index);
  if (dropDown == C::ConfigurationType) {
    enterChoice(static_cast<ConfigurationChoice>(index));
  } else if (dropDown == C::ProductType) {
    choices_.product = static_cast<ProductChoice>(index);
  } else if (dropDown == C::ConfigSystemCombo) {
    hideError(C::ErrConfigSystem);
  } else if (dropDown == C::SpecificCombo) {
    hideError(C::ErrSpecificScript);
  } else {
    // Other drop-downs are ignored, leaving their selection unchanged.
    return;
  }
  s.selection = index;
  s.text = s.items[i];
  refresh();
}

void ApplianceEditorModel::setChecked(EditorControl button, bool checked) {
  if (!actionable(button)) return;
  switch (button) {
    case C::PrimaryMgmtRadio:
    case C::SecondaryMgmtRadio:
      // Unchecking a radio button does nothing; the pair changes only when one side is checked,
      // and both are then set.
      if (!checked) return;
      choices_.primary = button == C::PrimaryMgmtRadio;
      at(C::PrimaryMgmtRadio).checked = choices_.primary;
      at(C::SecondaryMgmtRadio).checked = !choices_.primary;
      break;
    case C::Cluster: choices_.cluster = checked; break;
    case C::OwnTak: ownTak_ = checked; break;
    case C::OwnAdminPassword: ownAdminPassword_ = checked; break;
    case C::PostscriptCheck:
      if (!checked) hideError(C::ErrSpecificScript);
      break;
    case C::UploadDataCheck: break;
    // Any other control is ignored before its check state changes, so refresh does not run.
    default: return;
  }
  at(button).checked = checked;
  refresh();
}

void ApplianceEditorModel::focusGained(EditorControl box) {
  if (!actionable(box)) return;
  // Entering an OS password box clears the mask or default text, so the operator types a fresh
  // password.
  if (IsPasswordBox(box) && (storedHash_ || defaultShown_)) dropShownPassword();
}

void ApplianceEditorModel::focusLost(EditorControl box) {
  if (!actionable(box)) return;
  const ErrorIcon* left = ErrorIconOfField(box);
  // The file drop-downs are judged by OK only; typing in them hides their icon.
  if (!left || EditorControlKindOf(box) == K::EditCombo) return;
  const ApplianceDraft d = draft();
  const EditorContext c = context();
  // Shows or hides the left field's icon by its own rule.
  setError(left->icon, ValidateEditorField(left->rule, d, c, RuleMoment::Leave));
  // A field whose rule reads the box just left may pass now; its icon goes, but a
  // box the operator has not reached yet is not judged before it is left.
  for (const RuleReader& reader : kRuleReaders) {
    // For example, leaving the OS password box after correcting it reruns the confirmation rule.
    // The confirmation icon goes if both boxes now match, but a failing confirmation is not shown
    // yet.
    if (reader.read != left->rule) continue;
    const EditorControl icon = IconFor(reader.reader);
    if (!ValidateEditorField(reader.reader, d, c, RuleMoment::Leave)) hideError(icon);
  }
}

std::string ApplianceEditorModel::clickLink(EditorControl link) {
  if (!actionable(link)) return {};
  const char* event = nullptr;
  const char* article = nullptr;
  switch (link) {
    case C::KbLink:
      event = text::kFirstTimeKbEvent;
      article = "kb10401";
      break;
    case C::TakKb:
      event = text::kTakKbEvent;
      article = "kb10402";
      break;
    case C::AdminPasswordKb:
      event = text::kAdminPasswordKbEvent;
      article = "kb10402";
      break;
    // This link shows an information box and gives no address.
    case C::ExplainUploadData: messages_.show(InfoBox(text::kUploadExplanation, text::kUploadCaption, true)); return {};
    default: return {};
  }
  // The three support links each log a usage event and give the article's address; any other
  // control gives an empty text.
  RecordUsageEvent(usage_, clock_, text::kCaption, event, "");
  return SupportArticleUrl(article);
}

FileDialogRequest ApplianceEditorModel::browseRequest(EditorControl browseButton) const {
  // Any button other than the configuration Browse maps to the script combo.
  const EditorControl combo = browseButton == C::ConfigSystemBrowse ? C::ConfigSystemCombo : C::SpecificCombo;
  return {"ALL", "*.*", DirectoryOf(textOf(combo))};
}

void ApplianceEditorModel::fileChosen(EditorControl browseButton, const std::string& path) {
  if (browseButton != C::ConfigSystemBrowse && browseButton != C::SpecificBrowse) return;
  // A path longer than the field would be cut into another path; the open-file
  // dialog's buffer refuses it in the same way.
  if (!actionable(browseButton) || path.empty() || path.size() > field_limit::kPath) return;
  const bool config = browseButton == C::ConfigSystemBrowse;
  EditorControlState& combo = at(config ? C::ConfigSystemCombo : C::SpecificCombo);
  // Edits the combo's own items and the caller's recent list separately, because the combo may
  // hold a record's path that the recent list lacks. The combo's list also stays at ten: an
  // existing path moves up, while a new one drops the last entry.
  const int existing = IndexOf(combo.items, path);
  if (existing >= 0) {
    combo.items.erase(combo.items.begin() + existing);
  } else if (combo.items.size() >= kRecentMax) {
    combo.items.pop_back();
  }
  combo.items.insert(combo.items.begin(), path);
  combo.selection = 0;
  combo.text = path;
  PushRecentPath(config ? recentConfigFiles_ : recentScripts_, path);
  hideError(config ? C::ErrConfigSystem : C::ErrSpecificScript);
}

// Reads every box as it stands, hidden or not; validation and store decide which fields count for
// the chosen type.
ApplianceDraft ApplianceEditorModel::draft() const {
  ApplianceDraft d;
  ApplianceConfig& r = d.record;
  r.mac = textOf(C::AppEditMac);
  r.type = chosenType();
  r.hasTak = ownTak_;
  r.tak = textOf(C::AppTak);
  d.takConfirm = textOf(C::AppConfirmTak);
  r.adminName = textOf(C::AppAdminName);
  r.hasAdminPassword = ownAdminPassword_;
  r.adminPassword = textOf(C::AppAdminPassword);
  d.adminPasswordConfirm = textOf(C::AppConfirmAdminPassword);
  r.hostname = textOf(C::AppHostname);
  r.ipv4 = textOf(C::AppIpaddress);
  r.subnet = textOf(C::AppSubnetMask);
  r.defaultGw = textOf(C::AppDefaultGw);
  r.password = textOf(C::AppPassword);
  d.passwordConfirm = textOf(C::AppConfirm);
  r.configFile = textOf(C::ConfigSystemCombo);
  r.hasScript = control(C::PostscriptCheck).checked;
  r.scriptFile = textOf(C::SpecificCombo);
  return d;
}

EditorContext ApplianceEditorModel::context() const {
  EditorContext c;
  c.level = level_;
  c.isNew = isNew_;
  c.originalMac = originalMac_;
  c.storedHash = storedHash_;
  c.defaultShown = defaultShown_;
  // Points at the caller's list, which must outlive any rule run with this context.
  c.list = &appliances_;
  return c;
}

bool ApplianceEditorModel::pressOk() {
  if (!open_) return false;
  const std::vector<FieldError> errors = ValidateApplianceForStore(draft(), context());
  // Every icon shows the verdict of this check alone.
  for (const ErrorIcon& e : kErrorIcons) hideError(e.icon);
  for (const FieldError& error : errors) showError(IconFor(error.field), error.message);
  if (!errors.empty()) return false;
  store();
  open_ = false;
  result_ = true;
  return true;
}

// Writes the caller's record in place. pressOk calls it only after the full check finds no error.
void ApplianceEditorModel::store() {
  ApplianceConfig& r = record_;
  const DeploymentType type = chosenType();
  r.mac = MacFromDisplayText(textOf(C::AppEditMac));
  r.type = type;
  // A TAK is kept only when the chosen type uses one, even if the box was checked under another
  // type.
  r.hasTak = ownTak_ && TypeUsesTak(type);
  r.tak = r.hasTak ? textOf(C::AppTak) : std::string();
  // Admin fields are kept only at level 3 for types that use them; otherwise they are cleared.
  if (level_ >= 3 && TypeUsesAdmin(type)) {
    r.adminName = textOf(C::AppAdminName);
    r.hasAdminPassword = ownAdminPassword_;
    r.adminPassword = ownAdminPassword_ ? textOf(C::AppAdminPassword) : std::string();
  } else {
    r.adminName.clear();
    r.hasAdminPassword = false;
    r.adminPassword.clear();
  }
  r.passwordIsHash = storedHash_;
  r.ipv4 = textOf(C::AppIpaddress);
  r.subnet = textOf(C::AppSubnetMask);
  r.defaultGw = textOf(C::AppDefaultGw);
  if (level_ >= 2) {
    // With a stored hash the password field is left as it was, so OK keeps the hash. Level 1
    // leaves the password and hostname untouched.
    if (!storedHash_) r.password = textOf(C::AppPassword);
    r.hostname = textOf(C::AppHostname);
  }
  r.configFile = type == DeploymentType::CustomFtw ? textOf(C::ConfigSystemCombo) : std::string();
  r.hasScript = control(C::PostscriptCheck).checked;
  r.scriptFile = r.hasScript ? textOf(C::SpecificCombo) : std::string();
  // Only basic types set the upload choice; other types keep the record's earlier value.
  if (IsBasicType(type)) {
    r.uploadInfo = control(C::UploadDataCheck).checked ? UploadInfo::True : UploadInfo::False;
  }
}

// Cancel never calls store, so the record is left as it was.
void ApplianceEditorModel::pressCancel() {
  open_ = false;
  result_ = false;
}

}  // namespace brevane
