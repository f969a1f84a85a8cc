/*
 * Runs the "hotfix check" command through RunCli with in-memory streams and a HotfixEnv's clock,
 * resources and scratch folder, then checks the exit code, the packages listed on standard output
 * and the messages on standard error. Check builds a fresh CliContext for every run and writes the
 * operator's folder as {op} in both outputs, so the expected text does not depend on the random
 * temporary root. The first test covers order, a second copy of the same name, the first refusal
 * and the usage error; the second runs a gzip bomb under a file size limit and requires the
 * scratch folder to stay empty.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>

#include "app/app_state.h"
#include "cli/cli.h"
#include "cli/terminal_messages.h"
#include "hotfix_env.h"
#include "support/memory_settings.h"

namespace brevane {
namespace {

struct CheckRun {
  int code;
  std::string out, err;
};

CheckRun Check(test::HotfixEnv& env, std::vector<std::string> files) {
  std::ostringstream out, err;
  TerminalMessages terminal(err, false);
  Services services{terminal, env.clock, env.resources, env.scratch, env.scratchDir};
  AppState state;
  test::MemorySettings settings;
  std::istringstream in;
  CliContext context{in, out, err, services, state, settings};
  std::vector<std::string> args = {"hotfix", "check"};
  for (const std::string& f : files) args.push_back(env / f);
  int code = RunCli(args, context);
  std::string text = err.str();
  // Each pass searches from the start again; this ends because "{op}" never contains the
  // operator's path.
  for (std::size_t at; (at = text.find(env.op)) != std::string::npos;) text.replace(at, env.op.size(), "{op}");
  std::string listed = out.str();
  for (std::size_t at; (at = listed.find(env.op)) != std::string::npos;) listed.replace(at, env.op.size(), "{op}");
  return {code, listed, text};
}

TEST(HotfixCheckCommand, InspectsInOrderAndStopsAtTheFirstRefused) {
  test::HotfixEnv env;
  ASSERT_TRUE(
      env.sh("mkdir s && printf cfg > s/hf.config && printf x > s/other && "
             "tar -czf A.tgz -C s hf.config && tar -czf B.tgz -C s hf.config && "
             "tar -czf bad.tgz -C s other && mkdir o && cp A.tgz o/A.tgz"));

  CheckRun all = Check(env, {"A.tgz", "o/A.tgz", "B.tgz"});
  EXPECT_EQ(all.code, 0);
  EXPECT_EQ(all.out, "{op}/A.tgz\n{op}/B.tgz\n");  // a second A adds nothing
  EXPECT_EQ(all.err, "");

  CheckRun refused = Check(env, {"A.tgz", "bad.tgz", "B.tgz"});
  EXPECT_EQ(refused.code, 1);
  EXPECT_EQ(refused.out, "{op}/A.tgz\n");
  EXPECT_EQ(refused.err, "Brevane: The file {op}/bad.tgz is not a Updock hotfix\n");

  // With no files named the command ends with code 2 and checks nothing.
  CheckRun usage = Check(env, {});
  EXPECT_EQ(usage.code, 2);
}

// The bomb that once filled the scratch folder with GiBs before its refusal: one
// line, exit 1, while no file may grow past 8 MiB.
TEST(HotfixCheckCommand, RefusesAGzipBombWithoutWritingIt) {
  test::HotfixEnv env;
  test::WriteTextFile(env / "bomb.tgz", test::GzipBomb("", 4096));
  CheckRun run;
  {
    // The limit lives in its own scope so it is lifted again before the assertions and the
    // emptiness check run.
    test::FileSizeLimit limit(8 << 20);
    run = Check(env, {"bomb.tgz"});
  }
  EXPECT_EQ(run.code, 1);
  EXPECT_EQ(run.out, "");
  EXPECT_EQ(run.err, "Brevane: Fail to extract {op}/bomb.tgz: File too large\n");
  // The refused extraction must leave no partial file behind in the program's private folder.
  EXPECT_TRUE(std::filesystem::is_empty(env.scratchDir));
}

}  // namespace
}  // namespace brevane
