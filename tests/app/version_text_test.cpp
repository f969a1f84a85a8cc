/*
 * Checks that the version line names the program, the project version and the build, and reads
 * "unknown build" when the build is absent or empty.
 */
#include "app/version_text.h"

#include <gtest/gtest.h>

#include <regex>

namespace brevane {
namespace {

TEST(VersionText, NamesTheProgramVersionAndBuild) {
  const std::string version(ProjectVersion());
  // The version must be three dot-separated numbers, such as 1.2.3.
  EXPECT_TRUE(std::regex_match(version, std::regex(R"(\d+\.\d+\.\d+)"))) << version;
  const std::pair<std::optional<std::string>, std::string> cases[] = {
      {"000000201", "brevane-cli " + version + " (build 000000201)"},
      {"7.2-rc1", "brevane-cli " + version + " (build 7.2-rc1)"},
      {"", "brevane-cli " + version + " (unknown build)"},
      {std::nullopt, "brevane-cli " + version + " (unknown build)"},
  };
  for (const auto& [build, text] : cases) {
    EXPECT_EQ(VersionText("brevane-cli", build), text) << build.value_or("none");
  }
}

}  // namespace
}  // namespace brevane
