#include "cli/cli.h"

#include <gtest/gtest.h>

#include <sstream>

#include "app/app_state.h"
#include "cli/terminal_messages.h"
#include "platform/host_file_system.h"
#include "platform/resources.h"
#include "platform/services.h"
#include "support/cli_run.h"
#include "support/fake_clock.h"
#include "support/recording_messages.h"
#include "support/temp_dir.h"

namespace brevane {
namespace {

TEST(Cli, VersionHelpAndBadUsage) {
  test::CliOutcome version = test::RunCliInProcess({"--version"});
  EXPECT_EQ(version.code, 0);
  EXPECT_NE(version.out.find("brevane-cli "), std::string::npos);
  test::CliOutcome help = test::RunCliInProcess({});
  EXPECT_EQ(help.code, 0);
  EXPECT_NE(help.out.find("Usage"), std::string::npos);
  test::CliOutcome bad = test::RunCliInProcess({"no-such-command"});
  EXPECT_EQ(bad.code, 2);
  EXPECT_FALSE(bad.err.empty());
}

TEST(TerminalMessages, PrintsAndAnswersFromTheFlags) {
  std::ostringstream err;
  TerminalMessages cautious(err, false), yes(err, true);
  Message q = InfoBox("Stop?", "Brevane");
  q.buttons = MessageButtons::YesNo;
  q.defaultAnswer = MessageAnswer::No;
  EXPECT_EQ(cautious.ask(q), MessageAnswer::No);
  EXPECT_EQ(yes.ask(q), MessageAnswer::Yes);
  yes.show(ErrorBox("plain"));
  EXPECT_EQ(err.str(), "Brevane: Stop?\nBrevane: Stop?\nplain\n");
}

}  // namespace
}  // namespace brevane
