#include "hotfix/hotfix_package.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "hotfix_env.h"

namespace brevane {
namespace {

using test::Quote;

// Members the packages are made of, in the operator's folder "s".
constexpr const char* kMembers =
    "mkdir -p s && printf cfg > s/hf.config && printf x > s/other && printf rpm > s/HVda-00-00.i386.rpm && "
    "head -c 6000 /dev/urandom > s/noise && ";

const std::string kNotHotfix = "[Brevane warning] The file ";

struct PackageCase {
  std::string script;  // makes the package in the operator's folder
  std::string path;    // relative to it
  bool accepted;
  std::vector<std::string> messages;
};

TEST(InspectHotfixPackage, PackagesMadeWithTarAndGzip) {
  const std::string odd = "dir with space $x;&(1)'q'/pkg \"v2\" *.tgz";
  const PackageCase cases[] = {
      {"tar -czf good.tgz -C s other noise hf.config", "good.tgz", true, {}},
      // Member data larger than any buffer is passed over in the stream.
      {"head -c 3000000 /dev/urandom > s/big && tar -czf big.tgz -C s big hf.config", "big.tgz", true, {}},
      {"tar -cf plain.tgz -C s hf.config", "plain.tgz", true, {}},
      {"tar -czf pkg.gz -C s hf.config", "pkg.gz", true, {}},
      {"mkdir -p " + Quote(odd.substr(0, odd.find('/'))) + " && tar -czf " + Quote(odd) + " -C s hf.config",
       odd,
       true,
       {}},
      {"mkdir -p n/sub && cp s/hf.config n/sub && tar -czf nested.tgz -C n sub",
       "nested.tgz",
       false,
       {kNotHotfix + "{op}/nested.tgz is not a Updock hotfix"}},
      {"tar -czf dotted.tgz -C s ./hf.config",
       "dotted.tgz",
       false,
       {kNotHotfix + "{op}/dotted.tgz is not a Updock hotfix"}},
      {"tar -czf DeploymentAgent_R80.tgz -C s HVda-00-00.i386.rpm", "DeploymentAgent_R80.tgz", true, {}},
      {"tar -czf DeploymentAgent_old.tgz -C s hf.config",
       "DeploymentAgent_old.tgz",
       false,
       {kNotHotfix + "HVda-00-00.i386.rpm is not a Updock hotfix"}},
      {"mkdir DeploymentAgent && tar -czf DeploymentAgent/agent.tgz -C s HVda-00-00.i386.rpm",
       "DeploymentAgent/agent.tgz",
       true,
       {}},
      // Only ".tar" is a wrapper: ".TAR" is decompressed and must itself hold hf.config.
      {"tar -czf UPPER.TAR -C s hf.config", "UPPER.TAR", true, {}},
      {"tar -czf Wrapped.tgz -C s hf.config && tar -cf Wrapped.TAR Wrapped.tgz && rm Wrapped.tgz",
       "Wrapped.TAR",
       false,
       {kNotHotfix + "{op}/Wrapped.TAR is not a Updock hotfix"}},
      // The wrapper's members are unpacked away from the operator's own files of the same names.
      {"mkdir w && tar -czf w/X_FULL.tgz -C s hf.config && tar -czf w/X_METADATA.tgz -C s other && "
       "tar -cf X_FULL.tar -C w X_FULL.tgz X_METADATA.tgz && rm -r w && echo mine > X_FULL.tgz && "
       "echo mine > X_METADATA.tgz",
       "X_FULL.tar",
       true,
       {}},
      {"tar -cf Lone.tar -C s hf.config",
       "Lone.tar",
       false,
       {"[Brevane warning] Fail to extract '{op}/Lone.tgz': No such file or directory"}},
      {"mkdir w && tar -czf w/Other.tgz -C s other && tar -cf Other.tar -C w Other.tgz",
       "Other.tar",
       false,
       {kNotHotfix + "{op}/Other.tgz is not a Updock hotfix"}},
      // Messages about a wrapper's package name it beside the wrapper, where the
      // operator can look for it, never inside the private folder that is gone.
      {"mkdir w && tar -czf w/Crc.tgz -C s hf.config && printf ABCD | dd of=w/Crc.tgz bs=1 conv=notrunc "
       "seek=$(( $(stat -c %s w/Crc.tgz) - 8 )) 2>/dev/null && tar -cf Crc.tar -C w Crc.tgz && rm -r w",
       "Crc.tar",
       false,
       {"[Brevane warning] Error: {op}/Crc.tgz: incorrect data check"}},
      {"mkdir w && tar -czf w/Cut.tgz -C s noise hf.config && tar -cf Cut.tar -C w Cut.tgz && "
       "head -c 2048 Cut.tar > t && mv t Cut.tar",
       "Cut.tar",
       false,
       {"[Brevane question unowned] The hotfix should be in a directory with write permissions."}},
      {"tar -czf crc.tgz -C s hf.config && printf ABCD | dd of=crc.tgz bs=1 conv=notrunc "
       "seek=$(( $(stat -c %s crc.tgz) - 8 )) 2>/dev/null",
       "crc.tgz",
       false,
       {"[Brevane warning] Error: {op}/crc.tgz: incorrect data check"}},
      {"tar -czf full.tgz -C s hf.config noise && head -c 3000 full.tgz > half.tgz",
       "half.tgz",
       false,
       {"[Brevane warning] Error: {op}/half.tgz: unexpected end of file"}},
      {": > empty.tgz", "empty.tgz", false, {kNotHotfix + "{op}/empty.tgz is not a Updock hotfix"}},
      {"true", "none.tgz", false, {"[Brevane warning] Fail to extract '{op}/none.tgz': No such file or directory"}},
      {"mkdir dir.tgz", "dir.tgz", false, {"[Brevane warning] Error: {op}/dir.tgz: Is a directory"}},
  };
  for (const PackageCase& c : cases) {
    test::HotfixEnv env;
    std::string output;
    ASSERT_TRUE(env.sh(kMembers + c.script, &output)) << c.path << ": " << output;
    const auto before = test::Snapshot(env.root.path());
    EXPECT_EQ(InspectHotfixPackage(env.services, env / c.path), c.accepted) << c.path;
    EXPECT_EQ(env.shown(), c.messages) << c.path;
    // The operator's folder is untouched and the temporary folder left empty.
    EXPECT_EQ(test::Snapshot(env.root.path()), before) << c.path;
  }
}

// Wrappers and packages with headers that tar does not write.
TEST(InspectHotfixPackage, HandMadeHeaders) {
  test::HotfixEnv env;
  ASSERT_TRUE(env.sh(std::string(kMembers) + "tar -czf Climb.tgz -C s hf.config"));
  const std::string inner = test::ReadTextFile(env / "Climb.tgz");
  std::vector<std::uint8_t> wrapper;
  for (const char* name : {"../../../escape.tgz", "../Climb.tgz", "/Climb.tgz", "a/../../../x"}) {
    test::AddTarMember(wrapper, name, inner);
  }
  test::EndTar(wrapper);
  test::WriteTextFile(env / "Climb.tar", std::string(wrapper.begin(), wrapper.end()));
  ASSERT_TRUE(env.sh("rm Climb.tgz"));

  // hf.config behind a bad checksum, or behind a member whose size runs past the end.
  std::vector<std::uint8_t> badSum, pastEnd;
  test::AddTarMember(badSum, "hf.config", "cfg", '0', test::TarChecksum::Wrong);
  test::EndTar(badSum);
  auto big = test::TarHeaderBlock("big", 1 << 20);
  pastEnd.assign(big.begin(), big.end());
  test::AddTarMember(pastEnd, "hf.config", "cfg");
  test::WriteTextFile(env / "badsum", std::string(badSum.begin(), badSum.end()));
  test::WriteTextFile(env / "pastend", std::string(pastEnd.begin(), pastEnd.end()));
  ASSERT_TRUE(env.sh("gzip -c badsum > badsum.tgz && gzip -c pastend > pastend.tgz"));

  const auto before = test::Snapshot(env.root.path());
  EXPECT_TRUE(InspectHotfixPackage(env.services, env / "Climb.tar"));
  EXPECT_FALSE(InspectHotfixPackage(env.services, env / "badsum.tgz"));
  EXPECT_FALSE(InspectHotfixPackage(env.services, env / "pastend.tgz"));
  EXPECT_EQ(env.shown(), (std::vector<std::string>{kNotHotfix + "{op}/badsum.tgz is not a Updock hotfix",
                                                   kNotHotfix + "{op}/pastend.tgz is not a Updock hotfix"}));
  EXPECT_EQ(test::Snapshot(env.root.path()), before);
}

TEST(InspectHotfixPackage, WithoutATemporaryFolder) {
  for (const char* scratchDir : {"", "/nonexistent/brevane"}) {
    test::HotfixEnv env;
    env.services.scratchDir = scratchDir;
    ASSERT_TRUE(env.sh(std::string(kMembers) + "tar -czf good.tgz -C s hf.config"));
    EXPECT_FALSE(InspectHotfixPackage(env.services, env / "good.tgz"));
    EXPECT_EQ(env.shown(), std::vector<std::string>{"[Brevane warning] Cannot get temporary path"});
  }
}

// Packages of a few MiB that decompress to GiBs, inspected while no file may grow past
// 8 MiB: each is refused by the decompression bound, having written nothing but the
// copy a wrapper's members always get.
TEST(InspectHotfixPackage, GzipBombsAreRefusedWithoutWritingThem) {
  test::HotfixEnv env;
  std::vector<std::uint8_t> hf, big, under;
  test::AddTarMember(hf, "hf.config", "cfg");
  const auto bigHeader = test::TarHeaderBlock("big", 8ull << 30);
  big.assign(bigHeader.begin(), bigHeader.end());
  const auto underHeader = test::TarHeaderBlock("big", 200ull << 20);
  under.assign(underHeader.begin(), underHeader.end());
  std::vector<std::uint8_t> tail = hf;
  test::EndTar(tail);
  const auto text = [](const std::vector<std::uint8_t>& v) { return std::string(v.begin(), v.end()); };
  test::WriteTextFile(env / "zeros.tgz", test::GzipBomb("", 4096));
  test::WriteTextFile(env / "hf.tgz", test::GzipBomb(text(hf), 4096));
  test::WriteTextFile(env / "huge.tgz", test::GzipBomb(text(big), 4096));
  // 1000:1 too, but within the output that every package is allowed.
  test::WriteTextFile(env / "under.tgz", test::GzipBomb(text(under), 200, text(tail)));
  ASSERT_TRUE(
      env.sh("mkdir w && cp zeros.tgz w/Bomb.tgz && tar -cf Bomb.tar -C w Bomb.tgz && rm -r w && "
             "cp zeros.tgz DeploymentAgent.tgz"));

  const struct {
    std::string path;
    bool accepted;
    std::string message;
  } cases[] = {
      // The walk ends at the first zero block; reading on to check the stream meets the bound.
      {"zeros.tgz", false, "Fail to extract {op}/zeros.tgz: File too large"},
      {"hf.tgz", false, "Fail to extract {op}/hf.tgz: File too large"},
      // The walk passes over a member of 8 GiB.
      {"huge.tgz", false, "Fail to extract {op}/huge.tgz: File too large"},
      {"Bomb.tar", false, "Fail to extract {op}/Bomb.tgz: File too large"},
      {"DeploymentAgent.tgz", false, "Fail to extract {op}/DeploymentAgent.tgz: File too large"},
      {"under.tgz", true, ""},
  };
  for (const auto& c : cases) {
    env.messages.shown.clear();
    const auto before = test::Snapshot(env.root.path());
    const std::uint64_t wrapped = c.path.ends_with(".tar") ? std::filesystem::file_size(env / c.path) : 0;
    const std::uint64_t written = test::BytesWritten();
    bool accepted;
    {
      test::FileSizeLimit limit(8 << 20);
      accepted = InspectHotfixPackage(env.services, env / c.path);
    }
    EXPECT_EQ(accepted, c.accepted) << c.path;
    EXPECT_EQ(env.shown(), c.message.empty() ? std::vector<std::string>{}
                                             : std::vector<std::string>{"[Brevane warning] " + c.message})
        << c.path;
    EXPECT_LT(test::BytesWritten() - written, wrapped + (64 << 10)) << c.path;
    EXPECT_EQ(test::Snapshot(env.root.path()), before) << c.path;
  }
}

}  // namespace
}  // namespace brevane
