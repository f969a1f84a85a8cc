#pragma once

#include <QAbstractButton>
#include <QLabel>
#include <QObject>
#include <QStringList>
#include <QUrl>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "app/recent_files.h"
#include "app/scripted_file_chooser.h"
#include "autoconf/configuration.h"
#include "stats/usage_log.h"
#include "support/memory_settings.h"
#include "support/services_fixture.h"
#include "ui/qt_dialog_launcher.h"
#include "ui/usage_event_filter.h"

class QTreeView;

// Readable failures for Qt's texts.
inline void PrintTo(const QString& text, std::ostream* out) {
  *out << '"' << text.toStdString() << '"';
}

namespace brevane::test {

// Takes the addresses the windows open in the browser, instead of a browser.
class UrlCatcher final : public QObject {
  Q_OBJECT
 public:
  UrlCatcher();
  ~UrlCatcher() override;
  QStringList opened;
 public slots:
  void open(const QUrl& url) { opened.append(url.toString()); }
};

// The configuration and hotfix windows over their real models, opened by the real
// launcher, with file dialogs scripted, boxes recorded and the browser caught.
class DialogHarness : public ServicesFixture {
 public:
  DialogHarness();
  ~DialogHarness();
  DialogHarness(const DialogHarness&) = delete;
  DialogHarness& operator=(const DialogHarness&) = delete;

  // The ISO's level; the lists start with its catch-all record (and `more`), committed.
  void setLevel(int level, std::vector<ApplianceConfig> more = {});
  // Runs a shell script in the harness's folder; fails the test when it fails.
  void sh(const std::string& script) const;
  // Hotfix packages A to D, bad.tgz (no hf.config) and DeploymentAgent/agent.tgz.
  void makePackages() const;
  std::vector<std::string> texts() const;   // the boxes' texts so far
  std::vector<std::string> events() const;  // "dialog|event" of the specific usage events

  MemorySettings settings;
  RecentFiles recent;
  Configuration config;
  ScriptedFileChooser files;
  UsageLog usage;
  UsageEventFilter filter;
  QtDialogLauncher launcher;
  UrlCatcher urls;
};

// A record of this level for the MAC, with valid network settings and password.
ApplianceConfig Appliance(int level, const std::string& mac, DeploymentType type = DeploymentType::SingleGw);

// Activates a label's (first) link from the keyboard, as the operator does with Tab
// and Enter.
void ActivateLink(QLabel* label);
// Clicks a check box or radio button on its mark, wherever the layout stretched it.
void ClickMark(QAbstractButton* button);
// Clicks a row of a list; with ctrl, adds it to the selection.
void ClickRow(QTreeView* list, int row, bool ctrl = false);
void DoubleClickRow(QTreeView* list, int row);
// The rows' texts, each as "cell|cell|...".
QStringList Rows(const QTreeView* list);
// The columns' headers.
QStringList Headers(const QTreeView* list);

}  // namespace brevane::test
