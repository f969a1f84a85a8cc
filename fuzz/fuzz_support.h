#pragma once

// What the file-writing fuzz targets share: message boxes that answer by default and
// print nothing, and a folder of the run's own below the temporary directory.
#include <stdlib.h>

#include <cstdlib>
#include <filesystem>
#include <initializer_list>
#include <string>

#include "platform/messages.h"

namespace brevane::fuzz {

class QuietMessages final : public Messages {
 public:
  MessageAnswer ask(const Message& message) override { return message.defaultAnswer; }
};

// A fresh folder "brevane-NAME-fuzz-XXXXXX" with the given subfolders, removed when
// the fuzzer exits normally.
struct RunFolder {
  RunFolder(const char* name, std::initializer_list<const char*> subfolders) {
    path = (std::filesystem::temp_directory_path() / (std::string("brevane-") + name + "-fuzz-XXXXXX")).string();
    if (!mkdtemp(path.data())) std::abort();
    for (const char* sub : subfolders) std::filesystem::create_directories(path + "/" + sub);
  }
  ~RunFolder() { std::filesystem::remove_all(path); }
  std::string path;
};

}  // namespace brevane::fuzz
