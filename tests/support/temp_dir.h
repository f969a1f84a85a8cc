#pragma once

#include <string>

namespace brevane::test {

// A fresh folder for one test, removed with everything in it afterwards.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const std::string& path() const { return path_; }
  std::string operator/(const std::string& name) const { return path_ + "/" + name; }

 private:
  std::string path_;
};

// Small file helpers for fixtures.
void WriteTextFile(const std::string& path, const std::string& text);
std::string ReadTextFile(const std::string& path);
// Runs a shell command; returns its exit status (and its output when asked).
int RunCommand(const std::string& command, std::string* output = nullptr);
// Runs a shell command that must end with `expectedStatus` (a test failure
// otherwise) and returns its output.
std::string Shell(const std::string& command, int expectedStatus = 0);
// A text as one single-quoted shell word.
std::string Quote(const std::string& text);

}  // namespace brevane::test
