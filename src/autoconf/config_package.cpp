#include "autoconf/config_package.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <vector>

#include "autoconf/config_folder.h"
#include "autoconf/initial_config_reader.h"
#include "platform/clock.h"
#include "platform/file_system.h"
#include "platform/messages.h"
#include "platform/services.h"

namespace brevane {

namespace {

// A host path of the scratch folder, as messages show it.
std::string ScratchPath(const Services& services, std::string_view path) {
  return services.scratchDir + "/" + std::string(path);
}

bool HaveScratch(Services& services) {
  if (!services.scratchDir.empty()) return true;
  ShowSystemError(services.messages, "Cannot get temporary path", ENOENT);
  return false;
}

// A fresh, empty folder in the scratch folder. Whatever had the name is removed
// first, a link included, without following it.
bool FreshScratchFolder(Services& services, std::string_view name) {
  services.scratch.removeTree(name);
  if (int error = services.scratch.makeDirectory(name)) {
    ShowSystemError(services.messages, "Cannot create the path: " + ScratchPath(services, name) + "/", error);
    return false;
  }
  return true;
}

void AddRecord(Configuration& state, ApplianceRows* rows, const ApplianceConfig& record) {
  state.appliances.push_back(record);
  if (rows) rows->addRow(record);
}

}  // namespace

void ShowArchiveError(Messages& messages, const std::string& message, const ZipWriter& archive) {
  messages.show(ErrorBox(message + "\n" + ArchiveErrorText(archive.lastError()), "", true));
}

void ShowExtractError(Messages& messages, const std::string& message, const ZipReader& archive) {
  messages.show(ErrorBox(message + "\n" + ArchiveErrorText(archive.lastError()), "", true));
}

bool AddFolderToArchive(Messages& messages, ZipWriter& archive, FileSystem& fs, const std::string& dir,
                        const std::string& prefix, std::int64_t modifiedSeconds) {
  std::vector<DirectoryEntry> entries;
  if (int error = fs.listDirectory(dir, entries)) {
    // A listing that broke off would leave files out of the package unnoticed, so
    // it fails the export as a listing that never started does.
    ShowSystemError(messages,
                    (entries.empty() ? "Error getting list of files in the " : "Error getting the next file in the ") +
                        dir + " directory.",
                    error);
    return false;
  }
  // The stick's file system lists names in order; doing the same here makes
  // packages of the same configuration identical.
  std::sort(entries.begin(), entries.end(), [](const auto& a, const auto& b) { return a.name < b.name; });
  for (const DirectoryEntry& entry : entries) {
    const std::string path = JoinPath(dir, entry.name);
    const std::string name = prefix + "/" + entry.name;
    if (entry.isDirectory) {
      if (!AddFolderToArchive(messages, archive, fs, path, name, modifiedSeconds)) return false;
    } else if (!archive.addFile(fs, path, name, modifiedSeconds)) {
      ShowArchiveError(messages, "Could not add the file: " + name + " to zip", archive);
      return false;
    }
  }
  return true;
}

void ResetConfiguration(Configuration& state, ApplianceRows* rows, bool clearAppliances, bool clearHotfixes) {
  if (clearHotfixes) state.hotfixes.clear();
  if (clearAppliances) {
    state.appliances.clear();
    if (rows) rows->clearRows();
  }
}

bool ExportConfigurationPackage(Services& services, const Configuration& state, const std::string& archivePath) {
  if (!HaveScratch(services)) return false;
  FileSystem& scratch = services.scratch;
  if (!FreshScratchFolder(services, kExportFolder)) return false;

  bool ok = false;
  ConfigFolderOptions options;
  options.hotfixes = false;
  options.appliances = true;
  options.debug = false;
  if (WriteConfigurationFolder(services.messages, scratch, kExportFolder, state, options, services.scratchDir + "/")) {
    ZipWriter archive;
    if (!archive.create(archivePath)) {
      ShowArchiveError(services.messages, "Cannot create the zip file: " + archivePath, archive);
    } else if (!AddFolderToArchive(services.messages, archive, scratch, JoinPath(kExportFolder, kConfigFolderName),
                                   kConfigFolderName, services.clock.nowSeconds())) {
      archive.close();
      std::remove(archivePath.c_str());
    } else if (!archive.close()) {
      // The directory at the end did not get written: the file is no package.
      ShowArchiveError(services.messages, "Cannot create the zip file: " + archivePath, archive);
      std::remove(archivePath.c_str());
    } else {
      ok = true;
    }
  }
  scratch.removeTree(kExportFolder);
  return ok;
}

bool ImportConfigurationPackage(Services& services, Configuration& state, ApplianceRows* rows,
                                const std::string& archivePath, const ZipLimits& limits) {
  if (!HaveScratch(services)) return false;
  FileSystem& scratch = services.scratch;
  Messages& messages = services.messages;
  if (!FreshScratchFolder(services, kImportStagingFolder)) return false;
  auto fail = [&] {
    scratch.removeTree(kImportStagingFolder);
    return false;
  };

  {
    ZipReader archive;
    if (!archive.open(archivePath)) {
      ShowExtractError(messages, "Fail to open: " + archivePath, archive);
      return fail();
    }
    if (!archive.extractAll(scratch, kImportStagingFolder, limits)) {
      ShowExtractError(messages, "Fail to extract zip file: " + archivePath, archive);
      return fail();
    }
  }

  // The records are read from the staging folder but point where their files will
  // be once it has become the import folder.
  InitialConfigRead request;
  request.level = state.level;
  request.appliances = true;
  request.hotfixes = false;
  request.folder = ScratchPath(services, std::string(kImportFolder) + "/" + kConfigFolderName + "/");
  std::vector<std::string> hotfixes;
  std::vector<ApplianceConfig> read;
  const std::string config = JoinPath(JoinPath(kImportStagingFolder, kConfigFolderName), "initial.config");
  if (!ReadInitialConfig(messages, scratch, config, request, hotfixes, read)) return fail();
  // A MAC names the folder of the record's own files, so it must be a harmless
  // name; records without own files get no folder, and any MAC the reader takes
  // will do for them.
  for (const ApplianceConfig& record : read) {
    if (NeedsFolder(record) && !ApplianceFolderName(record.mac)) {
      messages.show(ErrorBox("Fail to parse: \"initial.config\": invalid MAC address \"" + record.mac + "\"",
                             kProgramCaption, true));
      return fail();
    }
  }

  // Only now is the earlier import given up for this one.
  const bool hadEarlier = scratch.exists(kImportFolder);
  int error = scratch.removeTree(kImportFolder);
  if (!error) error = scratch.rename(kImportStagingFolder, kImportFolder);
  if (error) {
    ShowSystemError(messages, "Cannot create the path: " + ScratchPath(services, kImportFolder) + "/", error);
    fail();
    if (hadEarlier) {
      // The current records may refer to files that are gone.
      ResetConfiguration(state, rows, true, false);
      AddRecord(state, rows, DefaultRecord(state.level));
      state.committedAppliances = state.appliances;
    }
    return false;
  }

  ResetConfiguration(state, rows, true, false);
  bool hasCatchAll = false;
  for (const ApplianceConfig& record : read) {
    AddRecord(state, rows, record);
    hasCatchAll = hasCatchAll || record.mac == kCatchAllMac;
  }
  if (!hasCatchAll) AddRecord(state, rows, DefaultRecord(state.level));
  state.committedAppliances = state.appliances;
  return true;
}

}  // namespace brevane
