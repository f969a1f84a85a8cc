// Every input kept under tests/fuzz_regressions/TARGET/ (the seeds and each crash a
// fuzzer ever found) goes through that fuzzer's own entry, with its own checks.
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

extern "C" {
int Fuzz_zip_import(const std::uint8_t* data, std::size_t size);
int Fuzz_tar(const std::uint8_t* data, std::size_t size);
int Fuzz_gzip(const std::uint8_t* data, std::size_t size);
int Fuzz_initial_config(const std::uint8_t* data, std::size_t size);
int Fuzz_legacy_import(const std::uint8_t* data, std::size_t size);
int Fuzz_iso(const std::uint8_t* data, std::size_t size);
int Fuzz_request(const std::uint8_t* data, std::size_t size);
}

namespace brevane {
namespace {

struct Target {
  const char* name;
  int (*entry)(const std::uint8_t*, std::size_t);
};

class FuzzRegressions : public ::testing::TestWithParam<Target> {};

TEST_P(FuzzRegressions, KeptInputsPassTheFuzzersChecks) {
  const std::filesystem::path folder = std::filesystem::path(BREVANE_FUZZ_REGRESSIONS_DIR) / GetParam().name;
  int fed = 0;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) {
    if (!entry.is_regular_file() || entry.path().filename() == ".gitkeep") continue;
    SCOPED_TRACE(entry.path().string());
    std::ifstream in(entry.path(), std::ios::binary);
    const std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(GetParam().entry(bytes.data(), bytes.size()), 0);
    ++fed;
  }
  // An empty input is every target's first test case too; libFuzzer hands it over
  // as a valid pointer with size 0, never a null one.
  static const std::uint8_t kNothing = 0;
  EXPECT_EQ(GetParam().entry(&kNothing, 0), 0);
  RecordProperty("inputs", fed);
}

INSTANTIATE_TEST_SUITE_P(Targets, FuzzRegressions,
                         ::testing::Values(Target{"zip_import", Fuzz_zip_import}, Target{"tar", Fuzz_tar},
                                           Target{"gzip", Fuzz_gzip}, Target{"initial_config", Fuzz_initial_config},
                                           Target{"legacy_import", Fuzz_legacy_import}, Target{"iso", Fuzz_iso},
                                           Target{"request", Fuzz_request}),
                         [](const ::testing::TestParamInfo<Target>& target) { return std::string(target.param.name); });

}  // namespace
}  // namespace brevane
