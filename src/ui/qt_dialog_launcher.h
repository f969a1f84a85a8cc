#pragma once

#include <QPointer>
#include <QWidget>

#include "ui/dialog_launcher.h"

namespace brevane {

class FileChooser;
class RecentFiles;
class UsageEventFilter;
class UsageLog;
struct ApplianceConfig;
struct Configuration;
struct Services;

// What the configuration and hotfix windows work on.
struct DialogParts {
  Configuration& config;  // the appliances and hotfixes the windows edit
  Services& services;     // message boxes, clock, the packages' scratch folder
  FileChooser& files;
  RecentFiles& recent;  // the editor's working lists of files and scripts
  UsageLog& usage;
  UsageEventFilter* usageFilter = nullptr;
};

// Opens the real configuration list (with its appliance editor) and hotfix windows,
// each modal over the owner (the main window).
class QtDialogLauncher final : public DialogLauncher {
 public:
  explicit QtDialogLauncher(DialogParts parts, QWidget* owner = nullptr) : parts_(parts), owner_(owner) {}
  void setOwner(QWidget* owner) { owner_ = owner; }

  int configure() override;
  void chooseHotfixes() override;

 private:
  bool editAppliance(int level, ApplianceConfig& record, bool isNew, QWidget* owner);

  DialogParts parts_;
  QPointer<QWidget> owner_;
};

}  // namespace brevane
