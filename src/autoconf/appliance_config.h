#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace brevane {

// Deployment types; the numbers are stored in files and counted by the statistics.
enum class DeploymentType : std::int32_t {
  SingleGw = 0,
  ClusterGw = 1,
  PrimaryMgmt = 2,
  SecondaryMgmt = 3,
  Standalone = 4,
  CustomFtw = 5,
  Manual = 6,
};

// The editor's "Send data" setting.
enum class UploadInfo : std::int32_t { Unset = 0, True = 1, False = 2 };

// One appliance of the auto-configuration, keyed by the MAC address of its
// management interface ("default" for the catch-all record). The capacities the
// editor and the reader cut input to are kept next to each field.
struct ApplianceConfig {
  std::string mac;        // 17 characters
  std::string adminName;  // 100
  bool hasAdminPassword = false;
  std::string adminPassword;  // 126
  bool hasTak = false;
  std::string tak;        // 255
  std::string hostname;   // 255
  std::string ipv4;       // 17
  std::string subnet;     // 17
  std::string defaultGw;  // 17
  std::string password;   // 255; clear text, or the stored hash when passwordIsHash
  bool passwordIsHash = false;
  DeploymentType type = DeploymentType::SingleGw;
  std::string configFile;  // path, 260
  bool hasScript = false;
  std::string scriptFile;  // path, 260
  UploadInfo uploadInfo = UploadInfo::Unset;

  friend bool operator==(const ApplianceConfig&, const ApplianceConfig&) = default;
};

// Field capacities in bytes, without a terminator. Longer input is cut.
namespace field_limit {
inline constexpr std::size_t kMac = 17;
inline constexpr std::size_t kAdminName = 100;
inline constexpr std::size_t kAdminPassword = 126;
inline constexpr std::size_t kTak = 255;
inline constexpr std::size_t kHostname = 255;
inline constexpr std::size_t kAddress = 17;
inline constexpr std::size_t kPassword = 255;
inline constexpr std::size_t kPath = 260;
}  // namespace field_limit

// The system's default OS password; a record that still carries it makes the
// appliance ask for a new one at first login.
inline constexpr std::string_view kDefaultPassword = "velka";
// The MAC text of the catch-all record, and what lists and the editor show for it.
inline constexpr std::string_view kCatchAllMac = "default";
inline constexpr std::string_view kCatchAllLabel = "Any";

inline constexpr DeploymentType kAllDeploymentTypes[] = {
    DeploymentType::SingleGw,   DeploymentType::ClusterGw, DeploymentType::PrimaryMgmt, DeploymentType::SecondaryMgmt,
    DeploymentType::Standalone, DeploymentType::CustomFtw, DeploymentType::Manual,
};

// The keyword of a type in initial.config, and back (exact, case-sensitive match).
// A value outside the enum has the empty keyword.
const char* typeKeyword(DeploymentType type);
std::optional<DeploymentType> typeFromKeyword(std::string_view keyword);
// The label a list shows for a type; "Unknown type" for a value outside the enum.
const char* typeListLabel(DeploymentType type);
// The main window's one-line label for a configuration of a single appliance.
const char* TypeSummaryLabel(DeploymentType type);

// What a type carries besides the network settings.
bool TypeUsesTak(DeploymentType type);
// The management administrator, used at level 3 only.
bool TypeUsesAdmin(DeploymentType type);
// The five "Basic" types, the only ones for which the editor sets uploadInfo.
bool IsBasicType(DeploymentType type);

// The editor's choices for a type, and the type a set of choices stands for.
enum class ConfigurationChoice { Basic = 0, Advanced = 1, Manual = 2 };
enum class ProductChoice { SecurityGateway = 0, SecurityManagement = 1, Standalone = 2 };
struct EditorChoices {
  ConfigurationChoice configuration = ConfigurationChoice::Manual;
  ProductChoice product = ProductChoice::SecurityGateway;
  bool primary = true;   // meaningful for SecurityManagement
  bool cluster = false;  // meaningful for SecurityGateway
  friend bool operator==(const EditorChoices&, const EditorChoices&) = default;
};
const char* ConfigurationChoiceLabel(ConfigurationChoice choice);
const char* ProductChoiceLabel(ProductChoice choice);
EditorChoices EditorChoicesForType(DeploymentType type);
// Level 1 knows only manual appliances.
DeploymentType TypeFromEditorChoices(const EditorChoices& choices, int level);

// The configuration list's script column.
const char* ScriptColumnText(bool hasScript);
// The MAC as lists and the editor show it ("Any" for the catch-all record), and back.
std::string MacDisplayText(std::string_view mac);
std::string MacFromDisplayText(std::string_view text);

// The empty record (new records in the editor, records built by the reader) and the
// catch-all record every list starts with. Both depend on the ISO's level.
void clearRecord(ApplianceConfig& record, int level);
void makeDefaultRecord(ApplianceConfig& record, int level);
ApplianceConfig EmptyRecord(int level);
ApplianceConfig DefaultRecord(int level);

// "" for an empty list, the type's summary label for one record, and the text for
// several records otherwise.
std::string configurationSummary(const std::vector<ApplianceConfig>& list);

// Cuts a text to a field's capacity without splitting a UTF-8 sequence.
std::string CutToField(std::string_view text, std::size_t capacity);

}  // namespace brevane
