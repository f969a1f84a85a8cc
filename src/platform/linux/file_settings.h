#pragma once

#include <string>

#include "platform/settings.h"

namespace brevane {

// The settings of the user who runs the window: $XDG_CONFIG_HOME/brevane/settings.json,
// or ~/.config/brevane/settings.json when that variable is unset or not absolute.
// Empty when no home folder can be found.
std::string UserSettingsPath();
// The same from the given variables (either may be null), for tests.
std::string UserSettingsPath(const char* xdgConfigHome, const char* home);

// Why root must not use the settings file at `path`, or empty when it may: every
// folder on the way to it that exists must be a real folder of root's, and the
// file no link. Under `sudo -E` the home folder is still the user's: root would
// make root-owned folders there or follow the user's links to write elsewhere.
std::string RootSettingsRefusal(const std::string& path);

// Settings in one JSON file, each value a member of its top-level object; a list is
// an array. The file is replaced whole on every write (see file_settings.cpp), so
// a crash leaves either the old or the new file. A file that cannot be parsed reads
// as empty and is replaced by the next write. For the window's thread only.
class FileSettings final : public Settings {
 public:
  // With `unusable` set, the file is neither read nor written; a write says why
  // in the diagnostics.
  explicit FileSettings(std::string path, std::string unusable = {})
      : path_(std::move(path)), unusable_(std::move(unusable)) {}
  const std::string& path() const { return path_; }

  std::optional<std::vector<std::string>> readList(std::string_view name) const override;
  bool writeList(std::string_view name, const std::vector<std::string>& list) override;

 private:
  std::string path_;
  std::string unusable_;
};

}  // namespace brevane
