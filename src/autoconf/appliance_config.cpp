/*
 * Maps each deployment type to its file keyword and display labels, and converts between types and
 * the editor's choices. It also builds the empty and catch-all records, whose type and password
 * depend on the ISO's level. Below level 2 only manual appliances exist, so clearRecord and
 * TypeFromEditorChoices both fall back to Manual there. CutToField keeps stored text within a
 * field's byte capacity.
 */
#include "autoconf/appliance_config.h"

namespace brevane {

const char* typeKeyword(DeploymentType type) {
  switch (type) {
    case DeploymentType::SingleGw: return "single_gw";
    case DeploymentType::ClusterGw: return "cluster_gw";
    case DeploymentType::PrimaryMgmt: return "primary_mgmt";
    case DeploymentType::SecondaryMgmt: return "secondary_mgmt";
    case DeploymentType::Standalone: return "standalone";
    case DeploymentType::CustomFtw: return "custom_ftw";
    case DeploymentType::Manual: return "manual";
  }
  return "";
}

// Walks the full type list and compares against each keyword; every keyword is non-empty, so an
// empty or unknown keyword gives nullopt.
std::optional<DeploymentType> typeFromKeyword(std::string_view keyword) {
  for (DeploymentType type : kAllDeploymentTypes) {
    if (keyword == typeKeyword(type)) return type;
  }
  return std::nullopt;
}

const char* typeListLabel(DeploymentType type) {
  switch (type) {
    case DeploymentType::SingleGw: return "Single gateway";
    case DeploymentType::ClusterGw: return "Cluster gateway";
    case DeploymentType::PrimaryMgmt: return "Primary management";
    case DeploymentType::SecondaryMgmt: return "Secondary management";
    case DeploymentType::Standalone: return "Standalone";
    case DeploymentType::CustomFtw: return "Custom first-time";
    case DeploymentType::Manual: return "Manual";
  }
  return "Unknown type";
}

const char* TypeSummaryLabel(DeploymentType type) {
  switch (type) {
    case DeploymentType::SingleGw: return "Single gateway deployment";
    case DeploymentType::ClusterGw: return "Cluster gateway deployment";
    case DeploymentType::PrimaryMgmt: return "Primary management deployment";
    case DeploymentType::SecondaryMgmt: return "Secondary management deployment";
    case DeploymentType::Standalone: return "Standalone deployment";
    case DeploymentType::CustomFtw: return "Custom first-time wizard";
    case DeploymentType::Manual: return "Manual configuration";
  }
  // Reached only for a value outside the enum.
  return "Single appliance configuration";
}

bool TypeUsesTak(DeploymentType type) {
  return type == DeploymentType::SingleGw || type == DeploymentType::ClusterGw || type == DeploymentType::SecondaryMgmt;
}

bool TypeUsesAdmin(DeploymentType type) {
  return type == DeploymentType::PrimaryMgmt || type == DeploymentType::Standalone;
}

bool IsBasicType(DeploymentType type) {
  switch (type) {
    case DeploymentType::SingleGw:
    case DeploymentType::ClusterGw:
    case DeploymentType::PrimaryMgmt:
    case DeploymentType::SecondaryMgmt:
    case DeploymentType::Standalone: return true;
    case DeploymentType::CustomFtw:
    case DeploymentType::Manual: return false;
  }
  return false;
}

const char* ConfigurationChoiceLabel(ConfigurationChoice choice) {
  switch (choice) {
    case ConfigurationChoice::Basic: return "Basic";
    case ConfigurationChoice::Advanced: return "Advanced";
    case ConfigurationChoice::Manual: return "Manual";
  }
  return "";
}

const char* ProductChoiceLabel(ProductChoice choice) {
  switch (choice) {
    case ProductChoice::SecurityGateway: return "Security Gateway";
    case ProductChoice::SecurityManagement: return "Security Management";
    case ProductChoice::Standalone: return "Standalone (Security Management and Gateway)";
  }
  return "";
}

// Fields a type does not set keep the EditorChoices defaults, so CustomFtw and Manual leave
// product, primary and cluster untouched.
EditorChoices EditorChoicesForType(DeploymentType type) {
  EditorChoices c;
  switch (type) {
    case DeploymentType::SingleGw:
    case DeploymentType::ClusterGw:
      c.configuration = ConfigurationChoice::Basic;
      c.product = ProductChoice::SecurityGateway;
      c.cluster = type == DeploymentType::ClusterGw;
      break;
    case DeploymentType::PrimaryMgmt:
    case DeploymentType::SecondaryMgmt:
      c.configuration = ConfigurationChoice::Basic;
      c.product = ProductChoice::SecurityManagement;
      c.primary = type == DeploymentType::PrimaryMgmt;
      break;
    case DeploymentType::Standalone:
      c.configuration = ConfigurationChoice::Basic;
      c.product = ProductChoice::Standalone;
      break;
    case DeploymentType::CustomFtw: c.configuration = ConfigurationChoice::Advanced; break;
    case DeploymentType::Manual: c.configuration = ConfigurationChoice::Manual; break;
  }
  return c;
}

// For level 2 and above this inverts EditorChoicesForType: Basic with SecurityManagement and
// primary false gives SecondaryMgmt.
DeploymentType TypeFromEditorChoices(const EditorChoices& choices, int level) {
  // Level 0 or 1 ignores the choices entirely.
  if (level < 2) return DeploymentType::Manual;
  switch (choices.configuration) {
    case ConfigurationChoice::Advanced: return DeploymentType::CustomFtw;
    case ConfigurationChoice::Manual: return DeploymentType::Manual;
    case ConfigurationChoice::Basic: break;
  }
  switch (choices.product) {
    case ProductChoice::SecurityGateway: return choices.cluster ? DeploymentType::ClusterGw : DeploymentType::SingleGw;
    case ProductChoice::SecurityManagement:
      return choices.primary ? DeploymentType::PrimaryMgmt : DeploymentType::SecondaryMgmt;
    case ProductChoice::Standalone: return DeploymentType::Standalone;
  }
  // Reached only for a product value outside the enum.
  return DeploymentType::SingleGw;
}

const char* ScriptColumnText(bool hasScript) {
  return hasScript ? "Included" : "Not included";
}

// Any text but the catch-all MAC passes through unchanged, so the two conversions round-trip.
std::string MacDisplayText(std::string_view mac) {
  return std::string(mac == kCatchAllMac ? kCatchAllLabel : mac);
}

std::string MacFromDisplayText(std::string_view text) {
  return std::string(text == kCatchAllLabel ? kCatchAllMac : text);
}

void clearRecord(ApplianceConfig& record, int level) {
  // Resets every field to the struct's defaults before the level-dependent type is chosen.
  record = ApplianceConfig{};
  record.type = level < 2 ? DeploymentType::Manual : DeploymentType::SingleGw;
}

void makeDefaultRecord(ApplianceConfig& record, int level) {
  clearRecord(record, level);
  record.mac = kCatchAllMac;
  record.ipv4 = "192.168.1.1";
  record.subnet = "255.255.255.0";
  record.defaultGw = "192.168.1.254";
  // Below level 2 the password stays empty.
  if (level >= 2) record.password = kDefaultPassword;
  // Overrides the level-based type from clearRecord, so the catch-all record is manual at every
  // level.
  record.type = DeploymentType::Manual;
}

ApplianceConfig EmptyRecord(int level) {
  ApplianceConfig record;
  clearRecord(record, level);
  return record;
}

ApplianceConfig DefaultRecord(int level) {
  ApplianceConfig record;
  makeDefaultRecord(record, level);
  return record;
}

std::string configurationSummary(const std::vector<ApplianceConfig>& list) {
  if (list.empty()) return {};
  // The label follows that single record's type, whatever its MAC.
  if (list.size() == 1) return TypeSummaryLabel(list.front().type);
  return "Multiple appliance configuration";
}

std::string CutToField(std::string_view text, std::size_t capacity) {
  // Text that fits is copied as is; past this point text.size() > capacity, so text[capacity]
  // exists.
  if (text.size() <= capacity) return std::string(text);
  // Example: capacity 5 with a two-byte character in bytes 4 and 5; byte 5 is a continuation byte,
  // so end steps back to 4 and the result keeps bytes 0 to 3.
  std::size_t end = capacity;
  // Step back over continuation bytes so that a multi-byte character is dropped
  // whole rather than left half in the field.
  // Text that is not UTF-8 at all is cut at the capacity.
  while (end > 0 && capacity - end < 3 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) --end;
  // Still on a continuation byte after three steps back, or at the start, means no valid sequence
  // start was found, so the plain cut is restored.
  if ((static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) end = capacity;
  return std::string(text.substr(0, end));
}

}  // namespace brevane
