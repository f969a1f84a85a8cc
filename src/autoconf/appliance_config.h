#pragma once

#include <cstdint>
#include <string>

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
  std::string configFile;  // path, 259
  bool hasScript = false;
  std::string scriptFile;  // path, 259
  UploadInfo uploadInfo = UploadInfo::Unset;

  friend bool operator==(const ApplianceConfig&, const ApplianceConfig&) = default;
};

}  // namespace brevane

namespace brevane {

// The label a list shows for a type; "Unknown type" for a value outside the enum.
const char* typeListLabel(DeploymentType type);

}  // namespace brevane
