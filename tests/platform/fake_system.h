#pragma once

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/linux/system_paths.h"
#include "support/temp_dir.h"

namespace brevane::test {

// A disk as sysfs describes it.
struct FakeDisk {
  std::string name;  // "sdb"
  std::string dev;   // "8:16"
  std::uint64_t sectors = 0;
  bool removable = false;
  bool usb = false;
  std::string vendor;  // as the kernel shows it, padded
  std::string model;
  std::string serial;
  struct Partition {
    std::string name, dev;
  };
  std::vector<Partition> partitions;
};

// A fake sysfs tree, mount table and swap table in a test folder, laid out as the
// kernel lays out the real ones (block/<name> links into the device tree).
class FakeSystem {
 public:
  explicit FakeSystem(const TempDir& dir) : root_(dir / "fake") {
    std::filesystem::create_directories(root_ + "/sys/block");
    std::filesystem::create_directories(root_ + "/dev");
    Write(root_ + "/mountinfo", "");
    Write(root_ + "/swaps", "Filename\t\t\t\tType\t\tSize\t\tUsed\t\tPriority\n");
  }

  SystemPaths paths() const { return {root_ + "/sys", root_ + "/dev", root_ + "/mountinfo", root_ + "/swaps"}; }

  // The disk's folder in the device tree.
  std::string addDisk(const FakeDisk& d) {
    const std::string scsi = d.usb ? "/sys/devices/pci0000:00/0000:00:14.0/usb2/2-1/2-1:1.0/host6/target6:0:0/6:0:0:0"
                                   : "/sys/devices/pci0000:00/0000:00:17.0/ata1/host0/target0:0:0/0:0:0:0";
    const std::string scsiDir = root_ + scsi + "-" + d.name;
    if (d.usb) {
      const std::string usbDevice =
          std::filesystem::path(scsiDir).parent_path().parent_path().parent_path().parent_path();
      Write(usbDevice + "/idVendor", "0781\n");
      Write(usbDevice + "/serial", d.serial + "\n");
    }
    Write(scsiDir + "/vendor", d.vendor + "\n");
    Write(scsiDir + "/model", d.model + "\n");
    Write(scsiDir + "/type", "0\n");
    const std::string diskDir = scsiDir + "/block/" + d.name;
    Write(diskDir + "/dev", d.dev + "\n");
    Write(diskDir + "/size", std::to_string(d.sectors) + "\n");
    Write(diskDir + "/removable", d.removable ? "1\n" : "0\n");
    std::filesystem::create_directory_symlink(scsiDir, diskDir + "/device");
    for (std::size_t i = 0; i < d.partitions.size(); ++i) {
      Write(diskDir + "/" + d.partitions[i].name + "/partition", std::to_string(i + 1) + "\n");
      Write(diskDir + "/" + d.partitions[i].name + "/dev", d.partitions[i].dev + "\n");
    }
    std::filesystem::create_directory_symlink(diskDir, root_ + "/sys/block/" + d.name);
    return diskDir;
  }

  // A removable disk described by its two essential attributes only.
  void addBareDisk(const std::string& name, std::uint64_t sectors) {
    Write(root_ + "/sys/block/" + name + "/removable", "1\n");
    Write(root_ + "/sys/block/" + name + "/size", std::to_string(sectors) + "\n");
  }

  // A device stacked on `below` (a disk or a partition folder), such as dm-0.
  void addHolder(const std::string& belowDir, const std::string& name, const std::string& dev) {
    std::filesystem::create_directories(belowDir + "/holders");
    const std::string dir = root_ + "/sys/devices/virtual/block/" + name;
    Write(dir + "/dev", dev + "\n");
    std::filesystem::create_directory_symlink(dir, belowDir + "/holders/" + name);
    if (!std::filesystem::exists(root_ + "/sys/block/" + name)) {
      std::filesystem::create_directory_symlink(dir, root_ + "/sys/block/" + name);
    }
  }

  void mount(const std::string& dev, const std::string& mountPoint, const std::string& source) {
    std::ofstream(root_ + "/mountinfo", std::ios::app)
        << "36 25 " << dev << " / " << mountPoint << " rw,relatime shared:1 - vfat " << source << " rw\n";
  }
  void swap(const std::string& device) {
    std::ofstream(root_ + "/swaps", std::ios::app) << device << "\t\tpartition\t1048572\t\t0\t\t-2\n";
  }

  const std::string& root() const { return root_; }

  static void Write(const std::string& path, const std::string& text) {
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    std::ofstream(path, std::ios::trunc) << text;
  }

 private:
  std::string root_;
};

}  // namespace brevane::test
