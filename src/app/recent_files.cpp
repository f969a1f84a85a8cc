/*
 * Keeps the per-user recent lists in settings. Loading trims a stored list to kRecentLimit
 * distinct entries, pushing moves a path to the front, and saving writes a list back whole.
 * RecentFiles::load fills the script and first-time-file lists and their editor copies before the
 * ISO list. rememberWrite is the one place that pushes into and saves all three lists, so the
 * editor copies change the saved lists only through the appliances of a confirmed write.
 */
#include "app/recent_files.h"

#include <algorithm>

#include "platform/settings.h"

namespace brevane {

bool LoadRecentList(const Settings& settings, RecentList& list, std::string_view name) {
  list.clear();
  std::optional<std::vector<std::string>> stored = settings.readList(name);
  if (!stored) return false;
  for (std::string& path : *stored) {
    // Checked before the duplicate test, so duplicates never count toward the limit: a stored list
    // of 15 distinct paths keeps its first 10.
    if (list.size() == kRecentLimit) break;
    if (std::find(list.begin(), list.end(), path) == list.end()) list.push_back(std::move(path));
  }
  return true;
}

bool SaveRecentList(Settings& settings, const RecentList& list, std::string_view name) {
  return settings.writeList(name, list);
}

void PushRecent(RecentList& list, std::string_view path) {
  // Erasing first makes a path already present move instead of appearing twice: pushing b onto [a,
  // b, c] gives [b, a, c].
  std::erase(list, path);
  list.insert(list.begin(), std::string(path));
  if (list.size() > kRecentLimit) list.resize(kRecentLimit);
}

void RecentFiles::load() {
  LoadAppliancePathLists();
  LoadRecentList(settings_, isos_, kRecentIsosValue);
}

void RecentFiles::rememberWrite(std::string_view isoPath, const std::vector<ApplianceConfig>& appliances) {
  PushRecent(isos_, isoPath);
  RememberAppliancePaths(appliances);
  SaveAppliancePathLists();
  SaveRecentList(settings_, isos_, kRecentIsosValue);
}

void RecentFiles::LoadAppliancePathLists() {
  LoadRecentList(settings_, scripts_, kRecentScriptsValue);
  LoadRecentList(settings_, configFiles_, kRecentConfigFilesValue);
  scriptChoices_ = scripts_;
  configFileChoices_ = configFiles_;
}

bool RecentFiles::SaveAppliancePathLists() {
  const bool scriptsSaved = SaveRecentList(settings_, scripts_, kRecentScriptsValue);
  const bool configFilesSaved = SaveRecentList(settings_, configFiles_, kRecentConfigFilesValue);
  return scriptsSaved && configFilesSaved;
}

void RecentFiles::RememberAppliancePaths(const std::vector<ApplianceConfig>& appliances) {
  std::size_t configFilesPushed = 0;
  std::size_t scriptsPushed = 0;
  for (const ApplianceConfig& appliance : appliances) {
    if (appliance.type == DeploymentType::CustomFtw && configFilesPushed < kRecentLimit) {
      PushRecent(configFiles_, appliance.configFile);
      ++configFilesPushed;
    }
    if (appliance.hasScript && scriptsPushed < kRecentLimit) {
      PushRecent(scripts_, appliance.scriptFile);
      ++scriptsPushed;
    }
  }
}

}  // namespace brevane
