#include "hotfix/hotfix_package.h"

#include <cerrno>
#include <cstdlib>
#include <memory>
#include <optional>

#include "hotfix/decompress.h"
#include "hotfix/tar_reader.h"
#include "platform/file_system.h"
#include "platform/messages.h"
#include "platform/services.h"
#include "platform/system_error.h"

namespace brevane {

namespace {

constexpr std::string_view kDeploymentAgentMarker = "DeploymentAgent";
// Where a wrapper's members go inside the inspection's folder.
constexpr std::string_view kUnpackedFolder = "unpacked";

std::string_view FileName(std::string_view path) {
  std::size_t slash = path.rfind('/');
  return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

// A fresh folder of the private temporary folder for one inspection, removed with
// everything in it when the inspection ends, whatever its outcome.
class InspectionFolder {
 public:
  explicit InspectionFolder(Services& services) : services_(services) {
    if (services.scratchDir.empty()) return;
    std::string pattern = JoinPath(services.scratchDir, "hotfix-XXXXXX");
    if (mkdtemp(pattern.data()) == nullptr) return;
    hostPath_ = pattern;
    name_ = std::string(BaseName(hostPath_));
  }
  ~InspectionFolder() {
    if (!name_.empty()) services_.scratch.removeTree(name_);
  }
  InspectionFolder(const InspectionFolder&) = delete;
  InspectionFolder& operator=(const InspectionFolder&) = delete;

  bool ok() const { return !name_.empty(); }
  const std::string& hostPath() const { return hostPath_; }
  // The folder as a path of the scratch volume.
  const std::string& name() const { return name_; }

 private:
  Services& services_;
  std::string hostPath_;
  std::string name_;
};

// Unpacks the wrapper into `folder` of the scratch volume. False when reading it
// failed, after the message that has always asked for a writable folder.
bool UnpackWrapper(Services& services, const std::string& wrapper, const std::string& folder) {
  std::unique_ptr<TarFile> file;
  bool ok = TarFile::Open(wrapper, file) == 0;
  if (ok) {
    TarReader reader(*file);
    int error = 0;
    // A folder that cannot be made leaves the wrapped package missing, which its
    // decompression then reports.
    ok = reader.extractAll(services.scratch, folder, error) != TarExtractResult::StreamFailed;
  }
  if (!ok) {
    Message box;
    box.text = "The hotfix should be in a directory with write permissions.";
    box.caption = kProgramCaption;
    box.icon = MessageIcon::Question;
    box.owned = false;
    services.messages.show(box);
  }
  return ok;
}

}  // namespace

bool IsDeploymentAgentPath(std::string_view path) {
  return path.find(kDeploymentAgentMarker) != std::string_view::npos;
}

std::string PackageName(std::string_view path) {
  std::string_view name = FileName(path);
  return std::string(name.substr(0, name.rfind('.')));
}

std::string PackageExtension(std::string_view path) {
  std::string_view name = FileName(path);
  std::size_t dot = name.rfind('.');
  return dot == std::string_view::npos ? std::string() : std::string(name.substr(dot));
}

std::string PackageDirectory(std::string_view path) {
  std::size_t slash = path.rfind('/');
  return slash == std::string_view::npos ? std::string() : std::string(path.substr(0, slash + 1));
}

bool FindPackageMember(Messages& messages, const std::string& display, const std::string& package,
                       const std::string& shown, const std::string& member) {
  std::unique_ptr<GzipTarSource> source;
  if (int error = GzipTarSource::Open(package, source)) {
    ShowProgramWarning(messages, "Fail to extract '" + shown + "': " + SystemErrorText(error));
    return false;
  }
  TarReader reader(*source);
  std::optional<TarHeader> entry;
  int error = reader.first(entry);
  bool found = false;
  while (error == 0 && entry && !found) {
    found = entry->name == member;
    if (!found) error = reader.next(entry);
  }
  // A package found good up to its member may still be corrupt or cut short after it,
  // and it is copied to the stick whole.
  if (error == 0) error = source->drain();
  if (!source->gzipError().empty()) {
    // zlib's text starts with the path it was opened with.
    std::string text = source->gzipError();
    if (text.starts_with(package + ": ")) text.replace(0, package.size(), shown);
    ShowProgramWarning(messages, "Error: " + text);
    return false;
  }
  if (error != 0) {
    ShowProgramWarning(messages, "Fail to extract " + shown + ": " + SystemErrorText(error));
    return false;
  }
  if (!found) ShowProgramWarning(messages, "The file " + display + " is not a Updock hotfix");
  return found;
}

bool InspectHotfixPackage(Services& services, const std::string& path) {
  // Only a wrapper needs the folder, but every inspection has always refused without
  // one, and the operator is told at the first package rather than at a wrapper.
  InspectionFolder work(services);
  if (!work.ok()) {
    ShowProgramWarning(services.messages, "Cannot get temporary path");
    return false;
  }

  if (IsDeploymentAgentPath(path)) {
    return FindPackageMember(services.messages, kDeploymentAgentMember, path, path, kDeploymentAgentMember);
  }

  std::string package = path;
  // What the messages call the package: for a wrapper, the wrapped package as it
  // would lie beside the wrapper, not its copy in the private folder, which is
  // gone by the time the operator reads the message.
  std::string shown = path;
  // Only an exact lower-case ".tar" is a wrapper; "X.TAR" is decompressed itself.
  if (PackageExtension(path) == ".tar") {
    const std::string unpacked = JoinPath(work.name(), kUnpackedFolder);
    if (!UnpackWrapper(services, path, unpacked)) return false;
    package = JoinPath(JoinPath(work.hostPath(), kUnpackedFolder), PackageName(path) + ".tgz");
    shown = PackageDirectory(path) + PackageName(path) + ".tgz";
  }
  return FindPackageMember(services.messages, shown, package, shown, kHotfixMember);
}

}  // namespace brevane
