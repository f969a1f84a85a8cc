#pragma once

#include <sys/resource.h>

#include <csignal>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <string>
#include <vector>

#include "platform/host_file_system.h"
#include "platform/resources.h"
#include "platform/services.h"
#include "support/fake_clock.h"
#include "support/recording_messages.h"
#include "support/temp_dir.h"
#include "tar_test_util.h"

namespace brevane::test {

// One fresh folder holding the operator's folder, that packages are made in, and
// the program's private temporary folder two levels down, so that anything written
// where it should not be still lands where a snapshot sees it.
struct HotfixEnv {
  TempDir root;
  std::string op = MakeFolder(root / "operator");
  std::string scratchDir = MakeFolder(root / "private/brevane-0");
  RecordingMessages messages;
  FakeClock clock;
  EmbeddedResources resources{{}};
  HostFileSystem scratch{scratchDir};
  Services services{messages, clock, resources, scratch, scratchDir};

  static std::string MakeFolder(const std::string& path) {
    std::filesystem::create_directories(path);
    return path;
  }
  std::string operator/(const std::string& name) const { return op + "/" + name; }

  // Runs a shell script in the operator's folder; true when it succeeded.
  bool sh(const std::string& script, std::string* output = nullptr) const {
    return RunCommand("cd " + Quote(op) + " && " + script, output) == 0;
  }

  // The boxes shown so far, with the folders written as {op} and {work} (the
  // inspection's own folder, whose name is random).
  std::vector<std::string> shown() const {
    std::vector<std::string> texts;
    const std::regex work(std::regex_replace(scratchDir, std::regex(R"([.^$|()\[\]{}*+?\\])"), R"(\$&)") +
                          "/hotfix-[A-Za-z0-9]{6}");
    for (const Message& m : messages.shown) {
      std::string text = std::regex_replace(m.text, work, "{work}");
      for (std::size_t at; (at = text.find(op)) != std::string::npos;) text.replace(at, op.size(), "{op}");
      std::string kind = m.icon == MessageIcon::Warning    ? "warning"
                         : m.icon == MessageIcon::Question ? "question"
                                                           : "other";
      texts.push_back("[" + m.caption + " " + kind + (m.owned ? "" : " unowned") + "] " + text);
    }
    return texts;
  }
};

// Every file below a folder with its contents, to prove a folder was left alone.
inline std::map<std::string, std::string> Snapshot(const std::string& root) {
  std::map<std::string, std::string> tree;
  for (const auto& e : std::filesystem::recursive_directory_iterator(root)) {
    tree[e.path().string()] = e.is_directory() ? "<dir>" : ReadTextFile(e.path().string());
  }
  return tree;
}

// While it lives, no file of this process may grow past `bytes`, and a write that
// would is refused with EFBIG instead of killing the test with SIGXFSZ.
class FileSizeLimit {
 public:
  explicit FileSizeLimit(rlim_t bytes) {
    getrlimit(RLIMIT_FSIZE, &saved_);
    rlimit limit = saved_;
    limit.rlim_cur = bytes;
    setrlimit(RLIMIT_FSIZE, &limit);
    savedSignal_ = std::signal(SIGXFSZ, SIG_IGN);
  }
  ~FileSizeLimit() {
    setrlimit(RLIMIT_FSIZE, &saved_);
    std::signal(SIGXFSZ, savedSignal_);
  }
  FileSizeLimit(const FileSizeLimit&) = delete;
  FileSizeLimit& operator=(const FileSizeLimit&) = delete;

 private:
  rlimit saved_{};
  void (*savedSignal_)(int) = SIG_DFL;
};

// The bytes this process has handed to write() and its kin so far.
inline std::uint64_t BytesWritten() {
  std::ifstream io("/proc/self/io");
  std::string key;
  std::uint64_t value = 0;
  while (io >> key >> value) {
    if (key == "wchar:") return value;
  }
  return 0;
}

}  // namespace brevane::test
