#include "writer/bootloader/install_boot_loader.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <memory>
#include <optional>
#include <ostream>
#include <string>

#include "platform/system_error.h"
#include "writer/bootloader/boot_sector.h"
#include "writer/bootloader/fat_reader.h"
#include "writer/bootloader/patch_loader.h"
#include "writer/bootloader/write_mbr.h"

namespace brevane {

namespace {

constexpr std::string_view kLoaderFile = "ldlinux.sys";
constexpr std::string_view kModuleFile = "ldlinux.c32";
// The loader must not be moved or changed by accident once its sectors are patched in.
constexpr FileAttributes kLoaderAttributes{.system = true, .hidden = true, .readOnly = true};

void Report(std::ostream& diag, std::string_view text, int error) {
  diag << text << ": " << SystemErrorText(error) << "\n";
}

// Writes a whole buffer; a short transfer counts as a failure without an errno.
int WriteAt(RawDevice& device, std::uint64_t offset, std::span<const std::uint8_t> data) {
  std::size_t wrote = 0;
  if (int error = device.write(offset, data, wrote); error != 0) return error;
  return wrote == data.size() ? 0 : EIO;
}

int WriteModule(FileSystem& files, std::span<const std::uint8_t> module, std::ostream& diag) {
  files.setAttributes(kModuleFile, {});
  files.remove(kModuleFile);
  int error = files.writeFile(kModuleFile, module);
  if (error == 0) error = files.setAttributes(kModuleFile, kLoaderAttributes);
  if (error != 0) Report(diag, "Could not write ldlinux.c32", error);
  return error;
}

// Writes the patched loader over its own sectors. Rewriting it through the file system
// would truncate and reallocate it, and an allocator that moves on (NTFS's does) would
// leave the sectors just patched in pointing at freed clusters.
int RewriteInPlace(RawDevice& volume, const LoaderImage& loader, std::span<const std::uint64_t> sectors) {
  const std::size_t count = (loader.file.size() + kSectorSize - 1) / kSectorSize;
  if (sectors.size() < count) return EINVAL;
  std::vector<std::uint8_t> padded(loader.file);
  padded.resize(count * kSectorSize, 0);
  std::size_t run = 0;
  while (run < count) {
    std::size_t end = run + 1;
    while (end < count && sectors[end] == sectors[end - 1] + 1) ++end;
    std::span<const std::uint8_t> data(padded.data() + run * kSectorSize, (end - run) * kSectorSize);
    if (int error = WriteAt(volume, sectors[run] * kSectorSize, data); error != 0) return error;
    run = end;
  }
  return 0;
}

}  // namespace

bool FatSectorList(RawDevice& volume, std::size_t wanted, std::vector<std::uint64_t>& sectors, std::ostream& diag) {
  sectors.clear();
  auto read = [&](std::uint64_t sector, std::span<std::uint8_t, 512> buffer) {
    std::size_t got = 0;
    if (volume.read(sector * kSectorSize, buffer, got) != 0 || got != buffer.size()) {
      diag << "Cannot read sector " << sector << "\n";
      return false;
    }
    return true;
  };
  std::optional<FatReader> fat = FatReader::Open(read);
  if (!fat) return false;
  const std::int64_t cluster = fat->searchRoot("LDLINUX SYS");
  if (cluster <= 0) return true;  // nothing to list: the patch step reports it
  std::uint64_t sector = fat->clusterToSector(static_cast<std::uint32_t>(cluster));
  while (sectors.size() < wanted) {
    sectors.push_back(sector);
    const std::int64_t next = fat->nextSector(sector);
    if (next <= 0) break;
    sector = static_cast<std::uint64_t>(next);
  }
  return true;
}

bool NtfsSectorList(std::span<const Extent> extents, std::uint64_t volumeSectors, std::size_t wanted,
                    std::vector<std::uint64_t>& sectors, std::ostream& diag) {
  sectors.clear();
  std::uint64_t filePosition = 0;
  for (const Extent& run : extents) {
    if (sectors.size() >= wanted) break;
    // The loader reads its sectors blindly: a hole in the file or a run that is not on
    // this volume would make it load garbage.
    if (run.fileSector != filePosition) {
      Report(diag, "Could not translate LDLINUX.SYS LCN to disk LBA", EINVAL);
      return false;
    }
    if (run.volumeSector >= volumeSectors || run.sectorCount > volumeSectors - run.volumeSector) {
      Report(diag, "Could not translate LDLINUX.SYS LCN to disk LBA", ERANGE);
      return false;
    }
    for (std::uint64_t i = 0; i < run.sectorCount && sectors.size() < wanted; ++i) {
      sectors.push_back(run.volumeSector + i);
    }
    filePosition += run.sectorCount;
  }
  return true;
}

int InstallBootLoader(BootTarget& target, const SyslinuxImages& images, std::ostream& diag) {
  FileSystem& files = target.files;

  std::array<std::uint8_t, 512> bootSector{};
  std::size_t got = 0;
  if (int error = target.volume.read(0, bootSector, got); error != 0) {
    Report(diag, "Reading boot sector", error);
    return -4;
  }
  if (got != bootSector.size()) {
    diag << "Could not read the whole boot sector\n";
    return -5;
  }
  int fsType = 0;
  if (std::optional<std::string> problem = CheckBootSector(bootSector, fsType)) {
    diag << *problem << "\n";
    return 1;
  }

  // Each install patches its own copy: the embedded images stay as built.
  LoaderImage loader = MakeLoaderImage(images);

  files.setAttributes(kLoaderFile, {});
  files.remove(kLoaderFile);
  std::unique_ptr<WritableFile> file;
  if (int error = files.createFile(kLoaderFile, file); error != 0) {
    Report(diag, "Unable to create ldlinux.sys", error);
    return -6;
  }
  if (int error = file->write(loader.file); error != 0) {
    Report(diag, "Could not write ldlinux.sys", error);
    return -7;
  }
  if (int error = file->close(); error != 0) {
    Report(diag, "FlushFileBuffers failed", error);
    return -9;
  }
  std::uint64_t written = 0;
  if (files.kind(kLoaderFile, &written) != FileKind::File || written != loader.file.size()) {
    diag << "Could not write whole ldlinux.sys\n";
    return -8;
  }
  if (int error = files.setAttributes(kLoaderFile, kLoaderAttributes); error != 0) {
    Report(diag, "Unable to create ldlinux.sys", error);
    return -6;
  }
  // Version 6 loaders read their core module from the volume at boot.
  if (!images.ldlinuxC32.empty() && WriteModule(files, images.ldlinuxC32, diag) != 0) return -7;

  std::vector<std::uint64_t> sectors;
  if (fsType == kFsTypeNtfs) {
    std::vector<Extent> extents;
    if (int error = files.extents(kLoaderFile, extents); error != 0) {
      Report(diag, "Could not fetch NTFS volume info", error);
      return 1;
    }
    if (!NtfsSectorList(extents, target.volumeSectors, loader.listLength(), sectors, diag)) return 1;
  } else if (!FatSectorList(target.volume, loader.listLength(), sectors, diag)) {
    return 1;
  }

  if (PatchLoader(loader, sectors, diag) < 0) return -11;
  if (int error = RewriteInPlace(target.volume, loader, sectors); error != 0) {
    Report(diag, "Could not write ldlinux.sys", error);
    return -7;
  }
  files.rewroteInPlace(kLoaderFile, loader.file);

  if (target.partitionNumber < 0) {
    diag << "Could not find device number for updating MBR; continuing...\n";
  } else if (target.partitionNumber > 0) {
    if (!WriteMbr(target.disk, target.diskSectorSize, target.partitionNumber, images.mbrCode, true, true, diag)) {
      diag << "Did not successfully update the MBR; continuing...\n";
    }
  }
  // Partition 0: the disk has no table and its first sector is the volume's boot
  // sector, which gets the loader's boot code below; master boot record code there
  // would only overwrite the volume's parameter block in between.

  MakeBootSector(bootSector, loader.bootSector, fsType);
  bool whole = WriteAt(target.volume, 0, bootSector) == 0;
  // NTFS keeps a copy of its boot sector in the partition's last sector and calls the
  // volume inconsistent when the two differ.
  if (whole && fsType == kFsTypeNtfs) {
    whole =
        target.volumeSectors > 1 && WriteAt(target.volume, (target.volumeSectors - 1) * kSectorSize, bootSector) == 0;
  }
  if (!whole) {
    diag << "Could not write the whole boot sector\n";
    return 5;
  }
  return 0;
}

}  // namespace brevane
