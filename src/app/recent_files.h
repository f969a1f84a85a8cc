#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "autoconf/appliance_config.h"

namespace brevane {

class Settings;

// The settings values the lists live in.
inline constexpr const char* kRecentIsosValue = "RecentlyUsed";
inline constexpr const char* kRecentScriptsValue = "RecentlyUsedScript";
inline constexpr const char* kRecentConfigFilesValue = "RecentlyUsedConfigSystem";
inline constexpr std::size_t kRecentLimit = 10;

// Paths, most recent first, at most kRecentLimit, no two equal byte for byte.
using RecentList = std::vector<std::string>;

// Empties list and fills it from the settings value; false, with list empty, when
// the value is missing or not a list. Keeps the first kRecentLimit distinct entries
// of a value that something else made longer.
bool LoadRecentList(const Settings& settings, RecentList& list, std::string_view name);
bool SaveRecentList(Settings& settings, const RecentList& list, std::string_view name);
// Moves or inserts path to the front and drops what falls past kRecentLimit.
// Equality is exact: paths differing in case or spelling are different entries.
void PushRecent(RecentList& list, std::string_view path);

// The per-user recent lists: ISO images for the main window's combo box, and the
// first-time-configuration files and scripts that appliances used, whose working
// copies feed the appliance editor's two combo boxes. Nothing here reports to the
// operator: a list that does not load is empty, a failed save is ignored.
class RecentFiles {
 public:
  explicit RecentFiles(Settings& settings) : settings_(settings) {}

  // The store the lists live in, which keeps the window's other choices too.
  Settings& settings() { return settings_; }
  const RecentList& isos() const { return isos_; }
  const RecentList& scripts() const { return scripts_; }
  const RecentList& configFiles() const { return configFiles_; }
  // The appliance editor's copies. Its "Browse..." picks go here; only paths that
  // appliances use when a write starts reach the saved lists.
  RecentList& scriptChoices() { return scriptChoices_; }
  RecentList& configFileChoices() { return configFileChoices_; }

  // The main window opens: LoadAppliancePathLists, then the ISO list.
  void load();
  // The operator confirmed a write of isoPath with these appliances: push, remember
  // and save all three lists. The only path on which the lists are saved.
  void rememberWrite(std::string_view isoPath, const std::vector<ApplianceConfig>& appliances);

  // Loads the script and first-time-file lists and copies them into the working copies.
  void LoadAppliancePathLists();
  // Saves the script and first-time-file lists (not the working copies); false when
  // either save failed.
  bool SaveAppliancePathLists();
  // Walks the appliances in order: the first-time file of each of the first 10
  // custom first-time-wizard appliances, and the script of each of the first 10
  // appliances with one, go to the front of their list, so the last pushed is first.
  void RememberAppliancePaths(const std::vector<ApplianceConfig>& appliances);

 private:
  Settings& settings_;
  RecentList isos_;
  RecentList scripts_;
  RecentList configFiles_;
  RecentList scriptChoices_;
  RecentList configFileChoices_;
};

}  // namespace brevane
