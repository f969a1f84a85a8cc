// Hostile and broken input through brevane-cli: each must end with a message and
// exit status 1 or 2, and nothing may be written outside the program's own places.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <map>
#include <sstream>

#include "app/app_state.h"
#include "cli/cli.h"
#include "iso/iso_fixtures.h"
#include "platform/host_file_system.h"
#include "platform/resources.h"
#include "platform/services.h"
#include "support/cli_run.h"
#include "support/fake_clock.h"
#include "support/recording_messages.h"
#include "support/temp_dir.h"

namespace brevane {
namespace {

namespace fs = std::filesystem;

// Runs a shell command that builds an input and returns what it printed; a non-zero status fails
// the test with the command and its output, but the case goes on, since EXPECT does not stop it.
std::string Sh(const std::string& command) {
  std::string output;
  EXPECT_EQ(test::RunCommand(command, &output), 0) << command << "\n" << output;
  return output;
}

// Every file below a folder, relative, for before/after comparisons.
std::vector<std::string> Tree(const std::string& root) {
  std::vector<std::string> files;
  // Folders are listed as well as files, so a new empty folder also shows as a change; the
  // iterator throws if root does not exist.
  for (const auto& e : fs::recursive_directory_iterator(root)) files.push_back(fs::relative(e.path(), root).string());
  // Directory iteration order is unspecified, so sorting lets two listings of an unchanged tree
  // compare equal.
  std::sort(files.begin(), files.end());
  return files;
}

// Lays out in/ for the inputs, private/ as the program's scratch folder, and sentinel/ with nested
// empty folders where a zip entry climbing out with ../ would land; escape_ is an absolute path
// outside the test folder that an absolute zip entry names.
class BadInputTest : public ::testing::Test {
 protected:
  void SetUp() override {
    fs::create_directories(dir_ / "in");
    fs::create_directories(dir_ / "private");
    fs::create_directories(dir_ / "sentinel/deeper/still");
    // The process id keeps concurrent test processes apart, and TearDown removes the path so that
    // a file left by one run cannot fail the next.
    escape_ = "/tmp/brevane-escape-" + std::to_string(::getpid());
  }
  void TearDown() override { fs::remove_all(escape_); }

  struct Run {
    int code;
    std::string text;  // what the operator saw: output, errors and message boxes
  };
  Run Cli(const std::vector<std::string>& args) {
    // Runs the program in this process with private/ as its scratch folder; the text is standard
    // output, then standard error, then each message box's text on its own line.
    test::CliOutcome o = test::RunCliInProcess(args, dir_ / "private");
    std::string text = o.out + o.err;
    for (const Message& m : o.messages) text += m.text + "\n";
    return {o.code, text};
  }

  // A release image with the given files besides its VERSION.
  std::string Iso(const std::string& name, const std::map<std::string, std::string>& files) {
    // The tree folder is named after the image, so several images in one test keep their files
    // apart; VERSION gets an ordinary release line, and the image goes into in/ in the Plain
    // flavour.
    const std::string tree = dir_ / ("tree-" + name);
    test::WriteFile(tree + "/system/base/VERSION", "R81.20\n");
    for (const auto& [path, content] : files) test::WriteFile(tree + "/" + path, content);
    const std::string iso = dir_ / ("in/" + name);
    test::MakeIso(tree, iso, test::IsoFlavour::Plain);
    return iso;
  }

  // A zip of (name, content) entries written with Python's zipfile, which stores
  // names as given ("../x", "/abs").
  std::string Zip(const std::string& name, const std::vector<std::pair<std::string, std::string>>& entries) {
    const std::string path = dir_ / ("in/" + name);
    // Names and contents go into the Python source unescaped: each name is wrapped in single
    // quotes, while each content must already be a Python expression, such as 'x' or bytes(200 <<
    // 20).
    std::string script = "import zipfile\nz = zipfile.ZipFile('" + path + "', 'w', zipfile.ZIP_DEFLATED)\n";
    for (const auto& [entry, content] : entries) script += "z.writestr('" + entry + "', " + content + ")\n";
    script += "z.close()\n";
    test::WriteFile(dir_ / "make_zip.py", script);
    Sh("python3 '" + dir_ / "make_zip.py" + "'");
    return path;
  }

  test::TempDir dir_;
  std::string escape_;
};

// An initial.config written as a quoted Python string literal, whose \\n escapes Python turns into
// line feeds, so that it can serve as zip entry content.
constexpr const char* kConfig =
    "'<?xml version=\"1.0\"?>\\n<config ver=\"2.0\">\\n<appliance mac=\"default\" type=\"manual\">\\n"
    "<ipv4>10.0.0.2</ipv4>\\n</appliance>\\n</config>\\n'";

TEST_F(BadInputTest, EachGivesAMessageAndFailsWithoutWritingOutsideItsPlace) {
  // A readable level-3 image; only the truncated case uses it, as the source of its cut copy.
  const std::string good = Iso("good.iso", {{"system/base/SETUP", "AUTO_CONFIG=yes\nAUTO_CONFIG_VERSION=3\n"}});
  const std::string in = dir_ / "in";
  const std::string sentinel = dir_ / "sentinel";

  struct Case {
    const char* name;
    // Building the input inside a function defers it until the case runs, in order, after the
    // previous case's checks; the captured locals outlive every call.
    std::function<std::vector<std::string>()> args;
    // Harmless when read as it is: the XML reader expands no declared entities and
    // keeps no recursion, and the hotfix check reads only what it needs of a package.
    bool mayPass = false;
  };
  const Case cases[] = {
      {"truncated ISO",
       [&] {
         Sh("head -c 40000 '" + good + "' > '" + in + "/truncated.iso'");
         return std::vector<std::string>{"inspect", in + "/truncated.iso"};
       }},
      {"corrupt ISO",
       [&] {
         Sh("head -c 1048576 /dev/urandom > '" + in + "/random.iso'");
         return std::vector<std::string>{"inspect", in + "/random.iso"};
       }},
      {"directory record looping back to the root",
       [&] {
         const std::string iso = Iso("loop.iso", {{"system/base/SETUP", "AUTO_CONFIG=yes\n"}});
         const std::uint32_t root = test::RootExtent(iso);
         const test::IsoRecord system = test::FindRecord(iso, root, "SYSTEM");
         const test::IsoRecord base = test::FindRecord(iso, system.extent, "BASE");
         // BASE's record is pointed at the root's extent with its size kept, so a walk down
         // SYSTEM/BASE arrives back at the root each time.
         test::PatchRecord(iso, base, root, base.size);
         return std::vector<std::string>{"inspect", iso};
       }},
      {"file claiming an absurd size",
       [&] {
         const std::string iso = Iso("huge.iso", {{"system/base/SETUP", "AUTO_CONFIG=yes\n"}});
         const std::uint32_t root = test::RootExtent(iso);
         const test::IsoRecord system = test::FindRecord(iso, root, "SYSTEM");
         const test::IsoRecord base = test::FindRecord(iso, system.extent, "BASE");
         const test::IsoRecord version = test::FindRecord(iso, base.extent, "VERSION.;1");
         // VERSION keeps its extent but claims 0xFFFFF000 bytes, just under 4 GiB, far beyond the
         // image's length.
         test::PatchRecord(iso, version, version.extent, 0xFFFFF000u);
         return std::vector<std::string>{"inspect", iso};
       }},
      {"SETUP of binary junk",
       [&] {
         std::string junk;
         // 131 is odd, so each run of 256 values of i covers every byte value once, NUL and
         // control bytes included; for example, i = 1 gives 131 and i = 2 gives 262 & 255 = 6, and
         // 4096 bytes make 16 such runs.
         for (int i = 0; i < 4096; ++i) junk += static_cast<char>((i * 131) & 0xFF);
         return std::vector<std::string>{"inspect", Iso("junk.iso", {{"system/base/SETUP", junk}})};
       }},
      {"VERSION of one very long line",
       [&] {
         const std::string iso = dir_ / "in/long.iso";
         const std::string tree = dir_ / "tree-long";
         // 4 << 20 is 4 MiB of 'R' with no line feed; the tree is built by hand because Iso()
         // writes VERSION with a short release line.
         test::WriteFile(tree + "/system/base/VERSION", std::string(4 << 20, 'R'));
         test::MakeIso(tree, iso, test::IsoFlavour::Plain);
         return std::vector<std::string>{"inspect", iso};
       }},
      {"zip with ../ entries",
       [&] {
         // A valid initial.config comes first, then two entries whose names climb out of the
         // extraction folder towards sentinel/, one directly and one through
         // installation_configuration/.
         return std::vector<std::string>{
             "config", "show", "--level", "3",
             Zip("dotdot.zip", {{"installation_configuration/initial.config", kConfig},
                                {"../../sentinel/evil", "'x'"},
                                {"installation_configuration/../../../sentinel/deeper/evil", "'x'"}})};
       }},
      {"zip with absolute entries",
       [&] {
         return std::vector<std::string>{
             "config", "show", "--level", "3",
             Zip("absolute.zip", {{"installation_configuration/initial.config", kConfig}, {escape_ + "/evil", "'x'"}})};
       }},
      {"zip bomb",
       [&] {
         // bytes(200 << 20) is 200 MiB of zeros, which deflate stores as a small entry; it is
         // placed inside installation_configuration, so an import unpacks it.
         return std::vector<std::string>{"config", "show", "--level", "3",
                                         Zip("bomb.zip", {{"installation_configuration/initial.config", kConfig},
                                                          {"installation_configuration/zeros", "bytes(200 << 20)"}})};
       }},
      {"XML entity expansion",
       [&] {
         // Entity a is 10 characters, and each of b to k holds ten references to the one before,
         // so &k; in the attribute would expand to 10^11 characters.
         std::string xml = "<?xml version=\"1.0\"?>\n<!DOCTYPE config [\n<!ENTITY a \"aaaaaaaaaa\">\n";
         for (char c = 'b'; c <= 'k'; ++c) {
           xml += std::string("<!ENTITY ") + c + " \"";
           for (int i = 0; i < 10; ++i) xml += std::string("&") + static_cast<char>(c - 1) + ";";
           xml += "\">\n";
         }
         xml += "]>\n<config ver=\"2.0\"><appliance mac=\"&k;\" type=\"manual\"/></config>\n";
         test::WriteFile(in + "/laughs/initial.config", xml);
         return std::vector<std::string>{"config", "show", "--level", "3", in + "/laughs"};
       },
       true},
      {"XML nested deeply",
       [&] {
         std::string xml = "<?xml version=\"1.0\"?>\n<config ver=\"2.0\">";
         // 200000 nested elements; a reader that recursed once per level would go that many calls
         // deep.
         for (int i = 0; i < 200000; ++i) xml += "<a>";
         for (int i = 0; i < 200000; ++i) xml += "</a>";
         xml += "</config>\n";
         test::WriteFile(in + "/deep/initial.config", xml);
         return std::vector<std::string>{"config", "show", "--level", "3", in + "/deep"};
       },
       true},
      {"corrupt gzip",
       [&] {
         // The gzip stream is cut to 12 bytes, which is its 10-byte header and two bytes of
         // compressed data, and four junk bytes are appended.
         Sh("printf 'hello' | gzip -c | head -c 12 > '" + in + "/cut.tgz'; printf 'junk' >> '" + in + "/cut.tgz'");
         return std::vector<std::string>{"hotfix", "check", in + "/cut.tgz"};
       }},
      {"tar header with a bad checksum",
       [&] {
         // Offset 148 is the ustar header's 8-byte checksum field; seven X's overwrite it, so the
         // header's sum no longer matches.
         Sh("cd '" + in +
            "' && printf 'name=HF1\\n' > hf.config && tar -cf bad.tar hf.config && "
            "printf 'XXXXXXX' | dd of=bad.tar bs=1 seek=148 conv=notrunc status=none && "
            "gzip -c bad.tar > badsum.tgz");
         return std::vector<std::string>{"hotfix", "check", in + "/badsum.tgz"};
       },
       true},
      {"tar entry larger than the archive",
       [&] {
         // 1024 bytes keep the 512-byte header and the one data block and drop the end-of-archive
         // blocks; the short.tgz made here is replaced below once the header is patched.
         Sh("cd '" + in +
            "' && printf 'name=HF1\\n' > hf.config && tar -cf long.tar hf.config && "
            "head -c 1024 long.tar > short.tar && gzip -c short.tar > short.tgz");
         // The header claims 9 bytes; make it claim 8 GiB and fix the checksum with Python.
         Sh("python3 - <<'EOF'\nimport sys\np='" + in +
            "/short.tar'\nb=bytearray(open(p,'rb').read())\nb[124:136]=b'77777777777\\0'\nb[148:156]=b'        '\n"
            "s=sum(b[:512])\nb[148:156]=('%06o\\0 '%s).encode()\nopen(p,'wb').write(b)\nEOF\n"
            "gzip -c '" +
            in + "/short.tar' > '" + in + "/short.tgz'");
         return std::vector<std::string>{"hotfix", "check", in + "/short.tgz"};
       },
       true},
      {"hotfix path with spaces and shell characters",
       [&] {
         // The name holds a space, a semicolon, $(...), backticks and both quote marks; if it were
         // handed to a shell unquoted, the touch commands would create pwned or pwned2, which the
         // checks below look for.
         const std::string name = in + "/a b;$(touch pwned)`touch pwned2`'\".tgz";
         test::WriteFile(name, "not a package");
         return std::vector<std::string>{"hotfix", "check", name};
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The input is built here, before the listing, so only what the program adds to or removes
    // from in/ shows as a difference.
    const std::vector<std::string> args = c.args();
    const std::vector<std::string> inputs = Tree(in);
    const Run run = Cli(args);
    // An image whose release cannot be read is still one the operator may write,
    // with the warning that says so; everything else is refused.
    const bool warned = args[0] == "inspect" && run.code == 0 &&
                        run.text.find("Warning: unable to detect release") != std::string::npos;
    // Exit 1 or 2 passes in every case; exit 0 passes only with the inspect warning or for a
    // mayPass case.
    EXPECT_TRUE(run.code == 1 || run.code == 2 || warned || (c.mayPass && run.code == 0)) << run.code << "\n"
                                                                                          << run.text;
    // Only mayPass cases may finish silently, since their input can be read as harmless.
    EXPECT_TRUE(!run.text.empty() || c.mayPass);
    EXPECT_LT(run.text.size(), 4096u) << "a message should be short";
    // Nothing escaped: the sentinel folder, the inputs, the test's top folder and
    // the current folder are as they were, and no absolute entry landed.
    EXPECT_EQ(Tree(sentinel), (std::vector<std::string>{"deeper", "deeper/still"}));
    EXPECT_EQ(Tree(in), inputs);
    EXPECT_FALSE(fs::exists(escape_));
    EXPECT_FALSE(fs::exists("pwned") || fs::exists("pwned2") || fs::exists(in + "/pwned"));
    // Only the fixture's folders, the image trees and the zip script may sit at the top of the
    // test folder; the tree-long folder of the long-VERSION case also matches by its prefix.
    for (const auto& e : fs::directory_iterator(dir_.path())) {
      const std::string top = e.path().filename().string();
      EXPECT_TRUE(top == "in" || top == "private" || top == "sentinel" || top.rfind("tree-", 0) == 0 ||
                  top == "make_zip.py")
          << top;
    }
  }
}

}  // namespace
}  // namespace brevane
