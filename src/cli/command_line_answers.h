#pragma once

#include <optional>
#include <string>
#include <vector>

#include "app/config_list_model.h"
#include "app/file_chooser.h"
#include "app/warn_dialog_model.h"
#include "platform/drive_list.h"
#include "platform/messages.h"

// What the windows ask, answered from the command line: the write command drives
// the windows' models, and the operator has said everything up front.
namespace brevane {

// The operator chose the automatic install and the configuration to import on
// the command line already, so the windows' questions whether to switch to the
// automatic install and whether to replace the configuration are printed and
// answered as chosen. The typed "yes" still guards the write.
class ChosenOnCommandLine final : public Messages {
 public:
  explicit ChosenOnCommandLine(Messages& inner) : inner_(inner) {}
  MessageAnswer ask(const Message& message) override {
    Message chosen = message;
    if (message.text == warn_text::kAutoInstallQuestion) {
      chosen.defaultAnswer = MessageAnswer::Ok;
    } else if (message.text == config_list_text::kImportQuestion) {
      chosen.defaultAnswer = MessageAnswer::Yes;
    } else {
      return inner_.ask(message);
    }
    return inner_.ask(chosen);
  }

 private:
  Messages& inner_;
};

// Answers the windows' file dialogs with the files named on the command line.
class CommandLineFiles final : public FileChooser {
 public:
  std::optional<std::string> open(const FileRequest&) override { return one; }
  std::vector<std::string> openMany(const FileRequest&) override { return many; }
  std::optional<std::string> save(const FileRequest&) override { return std::nullopt; }
  std::optional<std::string> one;
  std::vector<std::string> many;
};

// The terminal shows no drive list: the target is named on the command line.
class NoDriveList final : public DriveList {
 public:
  int EnumerateRemovableDrives(std::vector<DriveRecord>& drives, Messages&) override {
    drives.clear();
    return 0;
  }
};

}  // namespace brevane
