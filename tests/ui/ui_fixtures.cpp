/*
 * Test helpers that run the real main window over fakes. WindowHarness builds the model and window
 * from faked settings, drives, dialogs and a recording job runner, and writes RockRidge ISO images
 * into its folder for the window to take. open() must come before find() or any use of window,
 * since it creates the window and hands it to FakeRunner, which notes the window's state while a
 * job runs. The free functions act on widgets as an operator does, or flatten the usage log for
 * comparison.
 */
#include "ui_fixtures.h"

#include <gtest/gtest.h>

#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QTest>
#include <QTimer>
#include <filesystem>

#include "brevane_resources.h"
#include "iso/iso_fixtures.h"

namespace brevane::test {

// The window is read through its QPointer, so a window that was never set or has been deleted
// counts as not visible. onRun is called after both snapshots, so changes it makes to state do not
// alter them.
int FakeRunner::run(AppState& state) {
  ++runs;
  windowVisibleDuringRun = window && window->isVisible();
  bootOptionDuringRun = state.bootOption;
  if (onRun) onRun(state);
  return result;
}

// Polls every 10 ms from the event loop, so act runs inside the modal loop that the caller's next
// action starts. After more than 500 empty ticks, about five seconds, it stops and records a
// failure. The counter sits behind a shared pointer, so every copy of the lambda counts the same
// ticks.
void WhenModal(std::function<void(QWidget*)> act) {
  auto* timer = new QTimer;
  auto waited = std::make_shared<int>(0);
  timer->setInterval(10);
  QObject::connect(timer, &QTimer::timeout, [timer, waited, act] {
    QWidget* modal = QApplication::activeModalWidget();
    if (modal && modal->isVisible()) {
      timer->stop();
      timer->deleteLater();
      act(modal);
      return;
    }
    if (++*waited > 500) {
      timer->stop();
      timer->deleteLater();
      ADD_FAILURE() << "no modal window opened";
    }
  });
  timer->start();
}

DriveRecord Drive(const std::string& root, std::uint64_t size, const std::string& vendor, const std::string& product) {
  DriveRecord record;
  record.root = root;
  record.diskSize = size;
  // The partition is one MiB smaller than the disk: 16,000,000,000 gives 15,998,951,424.
  record.partitionSize = size - 1'048'576;
  record.vendor = vendor;
  record.product = product;
  return record;
}

// The initializers rely on the header's declaration order: settings comes before recent, and
// state, drives and recent come before model.
WindowHarness::WindowHarness()
    : ServicesFixture(embedded::brevane_resources()),
      recent(settings),
      model(state, services, drives, recent),
      aboutText(resources),
      usage(state.usage, clock) {
  drives.plugged = {Drive("/dev/sdb", 16'000'000'000), Drive("/dev/sdc", 8'000'000, "Tiny", "Stick")};
  // Installed on the application, the usage filter sees the events of every widget, not only those
  // of the window.
  qApp->installEventFilter(&usage);
}

WindowHarness::~WindowHarness() {
  // The filter comes off before the window is destroyed, so the window's teardown events never
  // reach it.
  qApp->removeEventFilter(&usage);
  window.reset();
}

void WindowHarness::open() {
  window = std::make_unique<MainWindow>(
      model, MainWindowParts{state, files, runner, dialogs, aboutText, std::string("000000201"), &usage});
  // The runner gets the window so that run() can note whether it was visible.
  runner.window = window.get();
  window->start();
  window->show();
  window->activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
}

std::string WindowHarness::iso(const std::string& name, const std::string& versionPath, const std::string& flags) {
  const std::string tree = dir / ("tree-" + name);
  WriteFile(tree + "/" + versionPath, "Halvern System R81.20\n");
  if (!flags.empty()) WriteFile(tree + "/system/base/SETUP", flags);
  const std::string path = dir / (name + ".iso");
  MakeIso(tree, path, IsoFlavour::RockRidge);
  return path;
}

std::string WindowHarness::levelIso(int level, bool pci) {
  std::string flags;
  // Level 2 with PCI gives the flags AUTO_CONFIG=yes and AUTO_CONFIG_VERSION=2 and the name
  // level2. Level 0 without PCI gives only PCI_FLAG=no and the name level0-nopci.
  if (level > 0) flags = "AUTO_CONFIG=yes\nAUTO_CONFIG_VERSION=" + std::to_string(level) + "\n";
  if (!pci) flags += "PCI_FLAG=no\n";
  return iso("level" + std::to_string(level) + (pci ? "" : "-nopci"), "system/base/VERSION", flags);
}

std::string WindowHarness::diagIso() {
  return iso("diag", "diag/VERSION", "");
}

std::vector<std::string> GenericEvents(const UsageLog& usage) {
  std::vector<std::string> lines;
  for (const UsageEvent& e : usage.generic()) lines.push_back(e.dialogName + "|" + e.item + "|" + e.detail);
  return lines;
}

std::vector<std::string> GenericEvents(const AppState& state) {
  return GenericEvents(state.usage);
}

}  // namespace brevane::test

namespace brevane::test {

void PickFromPopup(QComboBox* combo, int row) {
  // A click on the box (on the arrow of one with an edit field) opens the drop-down.
  const QPoint where = combo->isEditable() ? QPoint(combo->width() - 6, combo->height() / 2) : combo->rect().center();
  QTest::mouseClick(combo, Qt::LeftButton, {}, where);
  QAbstractItemView* view = combo->view();
  ASSERT_TRUE(QTest::qWaitFor([view] { return view->isVisible(); }));
  // The drop-down ignores a release so soon after the click that opened it.
  QTest::qWait(QApplication::doubleClickInterval() + 50);
  // The row's rectangle is looked up in the combo's model column and clicked at its centre.
  const QRect rect = view->visualRect(view->model()->index(row, combo->modelColumn()));
  QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, rect.center());
}

QStringList ItemTexts(const QComboBox* combo) {
  QStringList texts;
  for (int i = 0; i < combo->count(); ++i) texts.append(combo->itemText(i));
  return texts;
}

}  // namespace brevane::test
