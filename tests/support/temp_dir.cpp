/*
 * Test folders plus small file and shell helpers. TempDir makes a unique folder under TMPDIR, or
 * under /tmp when that is unset or empty, and on destruction removes it with its contents,
 * ignoring errors. RunCommand runs a command through the shell with standard error merged into the
 * captured output. Shell turns an unexpected exit status into a test failure that shows the
 * command and its output.
 */
#include "support/temp_dir.h"

#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace brevane::test {

TempDir::TempDir() {
  const char* base = std::getenv("TMPDIR");
  std::string pattern = std::string(base && *base ? base : "/tmp") + "/brevane-test-XXXXXX";
  if (!mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
  path_ = pattern;
}

TempDir::~TempDir() {
  std::error_code ec;
  // Read-only files and folders made by tests must not stop the clean-up.
  std::filesystem::permissions(path_, std::filesystem::perms::owner_all, std::filesystem::perm_options::add, ec);
  std::filesystem::remove_all(path_, ec);
}

void WriteTextFile(const std::string& path, const std::string& text) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << text;
  // The check comes after writing, so a file that could not be opened and a failed write both
  // throw.
  if (!out) throw std::runtime_error("cannot write " + path);
}

// A file that cannot be opened reads as empty text; no exception is thrown.
std::string ReadTextFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

int RunCommand(const std::string& command, std::string* output) {
  FILE* pipe = popen((command + " 2>&1").c_str(), "r");
  if (!pipe) return -1;
  std::string text;
  char buffer[4096];
  while (std::size_t n = std::fread(buffer, 1, sizeof buffer, pipe)) text.append(buffer, n);
  int status = pclose(pipe);
  if (output) *output = text;
  // A command ended by a signal gives -1, the same as a failed popen.
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

std::string Shell(const std::string& command, int expectedStatus) {
  std::string output;
  EXPECT_EQ(RunCommand(command, &output), expectedStatus) << command << "\n" << output;
  return output;
}

std::string Quote(const std::string& text) {
  std::string quoted = "'";
  // Each single quote closes the word, adds an escaped quote and reopens the word: it's becomes
  // 'it'\''s'.
  for (char c : text) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return quoted + "'";
}

}  // namespace brevane::test
