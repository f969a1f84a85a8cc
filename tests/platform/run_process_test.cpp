#include "platform/linux/run_process.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>

namespace brevane {
namespace {

ProcessResult Sh(const std::string& script, ProcessOptions options = {}) {
  options.searchPath = true;
  return RunProcess({"sh", "-c", script}, options);
}

TEST(RunProcess, TellsHowTheProgramEnded) {
  const ProcessResult exited = Sh("echo out; echo err >&2; exit 3");
  EXPECT_EQ(exited.status, 3);
  EXPECT_EQ(exited.signal, 0);
  EXPECT_EQ(exited.out, "out\n");
  EXPECT_EQ(exited.err, "err\n");
  EXPECT_TRUE(exited.exitedWith(3));

  // A killed tool is neither a success nor an exit status.
  const ProcessResult killed = Sh("kill -9 $$");
  EXPECT_EQ(killed.signal, SIGKILL);
  EXPECT_FALSE(killed.exitedWith(0));
  EXPECT_EQ(killed.error, 0);

  const ProcessResult missing = RunProcess({"/nonexistent/tool"});
  EXPECT_EQ(missing.error, ENOENT);
  EXPECT_FALSE(missing.exitedWith(0));

  // Standard input is empty, so a tool that reads it does not wait.
  EXPECT_TRUE(Sh("cat").exitedWith(0));
}

TEST(RunProcess, OutputAndEnvironmentOptions) {
  ProcessOptions merged;
  merged.mergeErrors = true;
  EXPECT_EQ(Sh("echo a; echo b >&2; echo c", merged).out, "a\nb\nc\n");

  ProcessOptions limited;
  limited.outputLimit = 10;
  const ProcessResult big = Sh("yes x | head -c 100000", limited);
  EXPECT_TRUE(big.exitedWith(0));  // the rest was read, so the tool was never blocked
  EXPECT_EQ(big.out, "x\nx\nx\nx\nx\n");

  setenv("BREVANE_TEST_DROPPED", "1", 1);
  ProcessOptions env;
  env.dropPrefixes = {"BREVANE_TEST_"};
  env.addEnvironment = {"LC_ALL=C", "EXTRA=yes"};
  EXPECT_EQ(Sh("echo \"${BREVANE_TEST_DROPPED:-none} $LC_ALL $EXTRA\"", env).out, "none C yes\n");
  unsetenv("BREVANE_TEST_DROPPED");
}

}  // namespace
}  // namespace brevane
