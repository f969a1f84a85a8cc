#pragma once

#include <optional>
#include <string>
#include <vector>

namespace brevane {

// One entry of a file dialog's type list: its name and its patterns, several
// separated by ';' ({"tgz,gz,tar", "*.tgz;*.gz;*.tar"}).
struct FileFilter {
  std::string name;
  std::string patterns;
  friend bool operator==(const FileFilter&, const FileFilter&) = default;
};

// What a model asks a file dialog for. The dialogs of the program carry no title
// of their own, so the platform's ("Open", "Save As") shows.
struct FileRequest {
  std::string title;
  std::vector<FileFilter> filters;  // the first is selected
  bool fileMustExist = false;       // open dialogs: only an existing file can be chosen
  bool pathMustExist = true;        // the folder of the chosen name must exist
  std::string folder;               // where the dialog starts; empty: the platform's choice
  friend bool operator==(const FileRequest&, const FileRequest&) = default;
};

// The open and save file dialogs, owned by the window that asks. The window shows
// the platform's dialogs; tests script the answers. Paths are full host paths.
class FileChooser {
 public:
  virtual ~FileChooser() = default;
  // One existing file, or nothing when the dialog was cancelled or failed.
  virtual std::optional<std::string> open(const FileRequest& request) = 0;
  // Several files at once, in the order the dialog returns them; empty when the
  // dialog was cancelled or failed.
  virtual std::vector<std::string> openMany(const FileRequest& request) = 0;
  // A name to write, exactly as chosen. The dialog itself never asks about
  // replacing an existing file: the models ask their own question.
  virtual std::optional<std::string> save(const FileRequest& request) = 0;
};

}  // namespace brevane
