// End to end: a configuration of two appliances and two hotfixes made through the
// windows, exported as a package by the configuration list and written to a disk
// image by `brevane-cli write --image`, then read back from the image with the ntfs-3g
// tools. Runs only when BREVANE_E2E_CLI names the built brevane-cli (ctest label e2e).
#include <gtest/gtest.h>

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <filesystem>
#include <set>
#include <sstream>

#include "iso/iso_fixtures.h"
#include "ui/main_window.h"
#include "ui/qt_dialog_launcher.h"
#include "ui_fixtures.h"

namespace brevane::test {
namespace {

// Clicks into a box of the window and types.
void Type(QWidget* window, const char* box, const char* text) {
  auto* edit = window->findChild<QLineEdit*>(box);
  ASSERT_NE(edit, nullptr) << box;
  QTest::mouseClick(edit, Qt::LeftButton);
  QTest::keyClicks(edit, text);
}

void Click(QWidget* window, const char* button) {
  auto* widget = window->findChild<QPushButton*>(button);
  ASSERT_NE(widget, nullptr) << button;
  QTest::mouseClick(widget, Qt::LeftButton);
}

// "Add..." in the list, and the editor filled as the operator does: the MAC, the
// configuration type (an entry of its drop-down, or -1 to keep it), the address and
// mask and the OS password twice.
void AddAppliance(QWidget* list, const char* mac, int type, const char* address) {
  WhenModal([=](QWidget* editor) {
    EXPECT_EQ(editor->objectName(), "IDD_ADD_CONFIG_APPLIANCE_VERSION_2");
    Type(editor, "IDC_APP_EDIT_MAC", mac);
    if (type >= 0) PickFromPopup(editor->findChild<QComboBox*>("IDC_CONFIGURATION_TYPE"), type);
    Type(editor, "IDC_APP_IPADDRESS", address);
    Type(editor, "IDC_APP_SUBNET_MASK", "255.255.255.0");
    Type(editor, "IDC_APP_PASSWORD", "Secret12");
    Type(editor, "IDC_APP_CONFIRM", "Secret12");
    Click(editor, "IDOK");
    EXPECT_FALSE(editor->isVisible()) << "the editor refused the appliance " << mac;
  });
  Click(list, "IDB_CONF_ADD");
}

TEST(WindowConfigurationE2e, TwoAppliancesAndTwoHotfixesReachTheImage) {
  const std::string cli = qEnvironmentVariable("BREVANE_E2E_CLI").toStdString();
  if (cli.empty()) GTEST_SKIP() << "BREVANE_E2E_CLI is not set";
  ASSERT_TRUE(std::filesystem::is_regular_file(cli)) << cli << " is not built";

  WindowHarness h;
  const std::string dir = h.dir.path();
  // A level-3 ISO in the newer layout; nothing boots it, so kernel and ramdisk are filler.
  const std::string tree = h.dir / "tree";
  WriteFile(tree + "/system/base/VERSION", "Halvern R82.10\n");
  WriteFile(tree + "/system/base/SETUP", "AUTO_CONFIG=yes\nAUTO_CONFIG_VERSION=3\n");
  WritePatternFile(tree + "/system/kernel", 90000, 2);
  WritePatternFile(tree + "/system/ramdisk.dok", 40000, 3);
  const std::string iso = h.dir / "image.iso";
  MakeIso(tree, iso, IsoFlavour::RockRidge);
  Shell("cd " + Quote(dir) +
        " && mkdir -p s && printf cfg > s/hf.config && printf rpm > s/HVda-00-00.i386.rpm && "
        "tar -czf A.tgz -C s hf.config && tar -czf DeploymentAgent.tgz -C s HVda-00-00.i386.rpm");

  // The main window with the real configuration and hotfix windows.
  QtDialogLauncher launcher({h.state.config, h.services, h.files, h.recent, h.state.usage, &h.usage});
  MainWindow window(h.model, {h.state, h.files, h.runner, launcher, h.aboutText, std::string("000000201"), &h.usage});
  launcher.setOwner(&window);
  window.start();
  window.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
  ASSERT_TRUE(window.takeIso(QString::fromStdString(iso)));

  h.files.answers = {h.dir / "conf"};
  WhenModal([](QWidget* list) {
    EXPECT_EQ(list->objectName(), "IDD_ADD_CONFIG");
    AddAppliance(list, "00:11:22:33:44:55", -1, "192.168.1.10");  // the new record's Basic gateway
    AddAppliance(list, "00:11:22:33:44:aa", 2, "192.168.1.11");   // Manual
    Click(list, "IDB_CONF_ADD_SAVE");
    Click(list, "IDOK");
  });
  Click(&window, "ID_DO_CONFIGURE");
  EXPECT_EQ(window.findChild<QLabel*>("IDC_MSG_CONFIGURED")->text(), "Multiple appliance configuration");
  ASSERT_EQ(h.state.config.appliances.size(), 3u);
  const std::string package = h.dir / "conf.zip";
  ASSERT_TRUE(std::filesystem::is_regular_file(package));

  h.files.many = {{h.dir / "A.tgz", h.dir / "DeploymentAgent.tgz"}};
  WhenModal([](QWidget* hotfixes) {
    EXPECT_EQ(hotfixes->objectName(), "IDD_HOTFIX");
    Click(hotfixes, "IDB_HOTFIX_NAME_ADD");
    Click(hotfixes, "IDOK");
  });
  Click(&window, "ID_ADD_HOTFIX");
  EXPECT_EQ(window.findChild<QLabel*>("IDC_MSG_HOTFIX")->text(), "2 hotfixes were selected");
  ASSERT_EQ(h.state.config.hotfixes.size(), 2u);
  EXPECT_TRUE(h.messages.shown.empty()) << h.messages.shown.front().text;

  // The window's own write path is the writer process's; the command line writes
  // what the window made.
  const std::string stick = h.dir / "stick.img";
  std::string command = "cd " + Quote(dir) + " && XDG_CONFIG_HOME=" + Quote(h.dir / "config") + " " + Quote(cli) +
                        " write --yes --iso " + Quote(iso) + " --image " + Quote(stick) + " --config " + Quote(package);
  for (const std::string& hotfix : h.state.config.hotfixes) command += " --hotfix " + Quote(hotfix);
  Shell(command + " 2>&1 </dev/null");

  // The partition starts 1 MiB into the image.
  const std::string part = h.dir / "part.img";
  Shell("dd if=" + Quote(stick) + " of=" + Quote(part) + " bs=1M skip=1 status=none");
  const std::string ic = "/installation_configuration";
  std::istringstream listing(Shell("ntfsls " + Quote(part) + " -p " + ic + "/hotfixes 2>/dev/null"));
  std::set<std::string> names;
  for (std::string line; std::getline(listing, line);) {
    if (!line.empty() && line != "." && line != "..") names.insert(line);
  }
  EXPECT_EQ(names, (std::set<std::string>{"A.tgz", "DeploymentAgent.tgz"}));
  for (const char* name : {"A.tgz", "DeploymentAgent.tgz"}) {
    EXPECT_EQ(Shell("ntfscat " + Quote(part) + " " + ic + "/hotfixes/" + name + " | sha256sum"),
              Shell("sha256sum < " + Quote(h.dir / name)))
        << name;
  }
  const std::string config = Shell("ntfscat " + Quote(part) + " " + ic + "/initial.config");
  for (const char* expected : {"mac=\"00:11:22:33:44:55\"", "type=\"single_gw\"", "mac=\"00:11:22:33:44:AA\"",
                               "type=\"manual\"", "<ipv4>192.168.1.10</ipv4>", "<ipv4>192.168.1.11</ipv4>",
                               "<hotfix>A.tgz</hotfix>", "<hotfix>DeploymentAgent.tgz</hotfix>"}) {
    EXPECT_NE(config.find(expected), std::string::npos) << expected << "\n" << config;
  }
}

}  // namespace
}  // namespace brevane::test
