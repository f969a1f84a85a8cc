/*
 * Builds the shared harness for the dialog tests and small helpers that drive and read Qt widgets.
 * Harness members are built in their declared order: the recent list over the memory settings, the
 * event filter over the usage log and clock, then the launcher over all of these. The filter sees
 * every application event for as long as the harness lives. Rows and Headers flatten a view's
 * model into strings that tests can compare.
 */
#include "dialog_fixtures.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDesktopServices>
#include <QTest>
#include <QTreeView>
#include <filesystem>

#include "platform/messages.h"

namespace brevane::test {

UrlCatcher::UrlCatcher() {
  // QDesktopServices::openUrl now calls this object's open slot for https addresses instead of
  // starting a browser.
  QDesktopServices::setUrlHandler(QStringLiteral("https"), this, "open");
}

UrlCatcher::~UrlCatcher() {
  // Unregistering keeps a later openUrl from reaching a catcher that no longer exists.
  QDesktopServices::unsetUrlHandler(QStringLiteral("https"));
}

DialogHarness::DialogHarness()
    : ServicesFixture({}),
      recent(settings),
      filter(usage, clock),
      launcher({config, services, files, recent, usage, &filter}) {
  qApp->installEventFilter(&filter);
  // Each test starts at level 2 with only that level's default record.
  setLevel(2);
}

DialogHarness::~DialogHarness() {
  qApp->removeEventFilter(&filter);
}

// setLevel(3, {a, b}) leaves appliances and committedAppliances both as {DefaultRecord(3), a, b},
// and every call sets enabled.
void DialogHarness::setLevel(int level, std::vector<ApplianceConfig> more) {
  config.level = level;
  config.enabled = true;
  config.appliances = {DefaultRecord(level)};
  config.appliances.insert(config.appliances.end(), more.begin(), more.end());
  config.committedAppliances = config.appliances;
}

void DialogHarness::sh(const std::string& script) const {
  std::string output;
  // The folder path is quoted so that spaces in it survive, and the script's output is printed
  // only when it exits non-zero.
  ASSERT_EQ(RunCommand("cd '" + dir.path() + "' && " + script, &output), 0) << script << "\n" << output;
}

void DialogHarness::makePackages() const {
  // Hotfixes hold hf.config, the deployment agent its rpm.
  sh("mkdir -p s DeploymentAgent && printf cfg > s/hf.config && printf x > s/other && "
     "printf rpm > s/HVda-00-00.i386.rpm && for p in A B C D; do tar -czf $p.tgz -C s hf.config; done && "
     "tar -czf bad.tgz -C s other && tar -czf DeploymentAgent/agent.tgz -C s HVda-00-00.i386.rpm");
}

std::vector<std::string> DialogHarness::texts() const {
  std::vector<std::string> out;
  for (const Message& m : messages.shown) out.push_back(m.text);
  return out;
}

std::vector<std::string> DialogHarness::events() const {
  std::vector<std::string> out;
  for (const UsageEvent& e : usage.specific()) out.push_back(e.dialogName + "|" + e.item);
  return out;
}

ApplianceConfig Appliance(int level, const std::string& mac, DeploymentType type) {
  ApplianceConfig r = DefaultRecord(level);
  r.mac = mac;
  r.type = type;
  r.password = "Secret12";
  return r;
}

void ActivateLink(QLabel* label) {
  // Tab moves from the label into its first link; Enter follows it.
  label->setFocus(Qt::TabFocusReason);
  QTest::keyClick(label, Qt::Key_Tab);
  QTest::keyClick(label, Qt::Key_Return);
}

void ClickMark(QAbstractButton* button) {
  // The mark sits at the left end, so the click goes 8 pixels in at half height. A 20-pixel-high
  // box is clicked at (8, 10), however wide the layout stretched the widget.
  QTest::mouseClick(button, Qt::LeftButton, {}, QPoint(8, button->height() / 2));
}

void ClickRow(QTreeView* list, int row, bool ctrl) {
  const QRect rect = list->visualRect(list->model()->index(row, 0));
  QTest::mouseClick(list->viewport(), Qt::LeftButton, ctrl ? Qt::ControlModifier : Qt::NoModifier, rect.center());
}

void DoubleClickRow(QTreeView* list, int row) {
  const QRect rect = list->visualRect(list->model()->index(row, 0));
  QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, rect.center());
  // A real double click begins with a single press, so one click comes before the double-click
  // event.
  QTest::mouseDClick(list->viewport(), Qt::LeftButton, {}, rect.center());
}

QStringList Rows(const QTreeView* list) {
  const QAbstractItemModel* items = list->model();
  QStringList rows;
  for (int row = 0; row < items->rowCount(); ++row) {
    QStringList cells;
    for (int column = 0; column < items->columnCount(); ++column)
      cells.append(items->index(row, column).data().toString());
    rows.append(cells.join(QLatin1Char('|')));
  }
  return rows;
}

QStringList Headers(const QTreeView* list) {
  const QAbstractItemModel* items = list->model();
  QStringList headers;
  for (int column = 0; column < items->columnCount(); ++column) {
    headers.append(items->headerData(column, Qt::Horizontal).toString());
  }
  return headers;
}

}  // namespace brevane::test
