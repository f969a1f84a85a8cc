/*
 * Tests the config show command on what it must read: a folder written by WriteInitialConfig, a
 * legacy XML file, a zip package, and missing or broken inputs. Show prepends the two command
 * words and runs the program in process. Each test checks the exit code, the JSON or line output,
 * and the message boxes raised.
 */
#include <gtest/gtest.h>

#include <sstream>

#include "app/app_state.h"
#include "autoconf/initial_config_writer.h"
#include "cli/cli.h"
#include "platform/host_file_system.h"
#include "platform/resources.h"
#include "platform/services.h"
#include "support/cli_run.h"
#include "support/fake_clock.h"
#include "support/recording_messages.h"
#include "support/temp_dir.h"

namespace brevane {
namespace {

test::CliOutcome Show(std::vector<std::string> args) {
  args.insert(args.begin(), {"config", "show"});
  return test::RunCliInProcess(args);
}

TEST(ConfigShow, ReadsAFolderTheWriterWrote) {
  test::TempDir dir;
  // Rooted at the temporary folder, so the writer's initial.config lands where config show is
  // pointed below.
  HostFileSystem fs(dir.path());
  AppState state;
  state.config.level = 2;
  state.config.enabled = true;
  ApplianceConfig gw;
  gw.mac = "00:11:22:33:44:55";
  gw.type = DeploymentType::SingleGw;
  gw.hostname = "gw-1";
  gw.ipv4 = "10.0.0.2";
  gw.subnet = "255.255.255.0";
  gw.defaultGw = "10.0.0.1";
  // Given as plain text; the record shown later must flag its password as a hash.
  gw.password = "s3cret!";
  ApplianceConfig any;
  any.mac = "default";
  any.type = DeploymentType::Manual;
  any.password = "velka";
  state.config.appliances = {gw, any};
  // Read back not as given but as the folder's hotfixes/fix_one.tgz, with the file name resolved
  // against the folder.
  state.config.hotfixes = {"/srv/hf/fix_one.tgz"};
  test::RecordingMessages messages;
  ASSERT_TRUE(WriteInitialConfig(messages, fs, "initial.config", state.config, {.hotfixes = true}));

  test::CliOutcome o = Show({dir.path(), "--level", "2", "--json"});
  EXPECT_EQ(o.code, 0);
  EXPECT_TRUE(o.messages.empty());
  // rfind with position 0 tests for a prefix: the document must start with ok and the first
  // appliance's fields in this order.
  EXPECT_EQ(o.out.rfind("{\"ok\":true,\"appliances\":[{\"mac\":\"00:11:22:33:44:55\",\"type\":\"single_gw\","
                        "\"hostname\":\"gw-1\",\"ipv4\":\"10.0.0.2\"",
                        0),
            0u)
      << o.out;
  EXPECT_NE(o.out.find("\"passwordIsHash\":true"), std::string::npos);
  EXPECT_NE(o.out.find("\"hotfixes\":[\"" + dir.path() + "/hotfixes/fix_one.tgz\"]}"), std::string::npos) << o.out;

  test::CliOutcome lines = Show({dir.path(), "--level", "2"});
  EXPECT_EQ(lines.code, 0);
  // The text form is the MAC, then type, hostname, address/mask and "via" the gateway.
  EXPECT_NE(lines.out.find("00:11:22:33:44:55: single_gw, hostname gw-1, 10.0.0.2/255.255.255.0 via 10.0.0.1\n"),
            std::string::npos)
      << lines.out;
}

TEST(ConfigShow, LegacyFilesFailuresAndBadArguments) {
  test::TempDir dir;
  // A legacy file: no version attribute, and no type on the appliance.
  test::WriteTextFile(dir / "old.xml",
                      "<config><appliance mac=\"0A:0B:0C:0D:0E:0F\"><ipv4>10.0.0.2</ipv4></appliance></config>");
  test::CliOutcome legacy = Show({dir / "old.xml", "--level", "1", "--json"});
  EXPECT_EQ(legacy.code, 0);
  EXPECT_NE(legacy.out.find("\"mac\":\"0A:0B:0C:0D:0E:0F\""), std::string::npos) << legacy.out;
  // A default record is added beside the file's own appliance.
  EXPECT_NE(legacy.out.find("\"mac\":\"default\""), std::string::npos);
  EXPECT_EQ(legacy.messages.size(), 1u);  // the password notice

  // The folder holds old.xml but no initial.config, so the read fails with exit 1, an empty
  // document and at least one message.
  test::CliOutcome broken = Show({dir.path(), "--level", "2", "--json"});  // no initial.config in it
  EXPECT_EQ(broken.code, 1);
  EXPECT_EQ(broken.out, "{\"ok\":false,\"appliances\":[],\"hotfixes\":[]}\n");
  EXPECT_FALSE(broken.messages.empty());

  // A level outside the accepted range is a usage error, and so is no --level at all.
  EXPECT_EQ(Show({dir.path(), "--level", "7"}).code, 2);
  EXPECT_EQ(Show({dir.path()}).code, 2);
}

TEST(ConfigShow, ReadsAPackageAsTheImportDoes) {
  test::TempDir dir;
  // The per-appliance folder is named by the MAC without colons and holds the script that the
  // record names.
  ASSERT_EQ(test::RunCommand("mkdir -p '" + dir / "pkg/installation_configuration/001122334455" + "'"), 0);
  test::WriteTextFile(dir / "pkg/installation_configuration/initial.config",
                      "<config ver=\"2.0\"><appliances><appliance mac=\"00:11:22:33:44:55\" type=\"standalone\">"
                      "<hostname>sa-1</hostname><script>go.sh</script></appliance></appliances></config>");
  test::WriteTextFile(dir / "pkg/installation_configuration/001122334455/script", "#!/bin/sh\n");
  ASSERT_EQ(test::RunCommand("cd '" + dir / "pkg" + "' && zip -qr ../conf.zip installation_configuration"), 0);

  test::CliOutcome o = Show({dir / "conf.zip", "--level", "2"});
  EXPECT_EQ(o.code, 0);
  EXPECT_TRUE(o.messages.empty());
  EXPECT_NE(o.out.find("00:11:22:33:44:55: standalone, hostname sa-1, script "), std::string::npos) << o.out;
  // The script is reported at its unpacked place under the import scratch folder, so show unpacks
  // the package as the import does.
  EXPECT_NE(o.out.find("/Brevane_import/installation_configuration/001122334455/script\n"), std::string::npos);
  EXPECT_NE(o.out.find("\ndefault: "), std::string::npos) << "the catch-all record is added";

  test::WriteTextFile(dir / "bad.zip", "not a zip");
  test::CliOutcome bad = Show({dir / "bad.zip", "--level", "2", "--json"});
  EXPECT_EQ(bad.code, 1);
  EXPECT_EQ(bad.out, "{\"ok\":false,\"appliances\":[],\"hotfixes\":[]}\n");
  ASSERT_EQ(bad.messages.size(), 1u);
  // The whole message is fixed: the prefix with the path, then the reason on a second line.
  EXPECT_EQ(bad.messages[0].text, "Fail to open: " + dir / "bad.zip" + "\nZipfile is corrupt or not a zipfile");
}

}  // namespace
}  // namespace brevane
