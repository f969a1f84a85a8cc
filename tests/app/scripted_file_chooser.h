#pragma once

#include <deque>
#include <optional>
#include <string>
#include <vector>

#include "app/file_chooser.h"

namespace brevane::test {

// Answers file dialogs from a script and records what each was asked. A dialog
// without a scripted answer is cancelled.
class ScriptedFileChooser final : public FileChooser {
 public:
  std::optional<std::string> open(const FileRequest& request) override { return Next("open", request); }
  std::vector<std::string> openMany(const FileRequest& request) override {
    asked.push_back({"openMany", request});
    if (many.empty()) return {};
    std::vector<std::string> answer = many.front();
    many.pop_front();
    return answer;
  }
  std::optional<std::string> save(const FileRequest& request) override { return Next("save", request); }

  struct Asked {
    std::string kind;
    FileRequest request;
  };
  std::vector<Asked> asked;
  std::deque<std::optional<std::string>> answers;  // for open and save
  std::deque<std::vector<std::string>> many;       // for openMany

 private:
  std::optional<std::string> Next(const char* kind, const FileRequest& request) {
    asked.push_back({kind, request});
    if (answers.empty()) return std::nullopt;
    std::optional<std::string> answer = answers.front();
    answers.pop_front();
    return answer;
  }
};

}  // namespace brevane::test
