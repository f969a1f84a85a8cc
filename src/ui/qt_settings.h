#pragma once

#include <QSettings>
#include <QString>
#include <memory>

#include "platform/settings.h"

namespace brevane {

// The per-user settings in QSettings (organization "Halvern", application
// "Brevane"). A list is stored as an array of byte strings, so that a path keeps
// its exact bytes and a list of one entry reads back as a list (a plain value of
// one string could not be told from a value of another type). A value that is not
// such a list reads as missing.
class QtSettings final : public Settings {
 public:
  QtSettings();
  // A store in an INI file of its own (tests).
  explicit QtSettings(const QString& iniFile);

  std::optional<std::vector<std::string>> readList(std::string_view name) const override;
  bool writeList(std::string_view name, const std::vector<std::string>& list) override;

 private:
  std::unique_ptr<QSettings> settings_;
};

}  // namespace brevane
