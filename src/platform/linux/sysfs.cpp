/*
 * Describes block disks from sysfs attributes rooted at `paths.sysfs`: their partitions, whether
 * they sit on USB or are removable, and their vendor, model and serial. It also parses mount
 * tables and swap lists. Missing or unreadable files give empty results, never errors.
 */
#include "platform/linux/sysfs.h"

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace brevane {

namespace fs = std::filesystem;

std::optional<std::string> ReadAttribute(const std::string& path) {
  std::ifstream in(path);
  if (!in) return std::nullopt;
  std::string line;
  // An empty file fails getline with end-of-file set and yields an empty string. Only a read error
  // without end-of-file gives nullopt.
  if (!std::getline(in, line) && !in.eof()) return std::nullopt;
  return line;
}

std::optional<std::uint64_t> ReadNumberAttribute(const std::string& path) {
  std::optional<std::string> text = ReadAttribute(path);
  if (!text || text->empty()) return std::nullopt;
  char* end = nullptr;
  // Parsing stops at the first non-digit, so "12abc" reads as 12. Only text with no leading number
  // gives nullopt.
  unsigned long long value = std::strtoull(text->c_str(), &end, 10);
  if (end == text->c_str()) return std::nullopt;
  return static_cast<std::uint64_t>(value);
}

std::string DiskDir(const SystemPaths& paths, const std::string& disk) {
  return paths.sysfs + "/block/" + disk;
}

std::vector<std::string> DiskPartitions(const SystemPaths& paths, const std::string& disk) {
  std::vector<std::pair<std::uint64_t, std::string>> found;
  std::error_code ec;
  // The error_code overload makes a missing disk folder an empty list. Entries without a
  // `partition` file are not partitions and are skipped.
  for (const fs::directory_entry& e : fs::directory_iterator(DiskDir(paths, disk), ec)) {
    std::optional<std::uint64_t> number = ReadNumberAttribute(e.path().string() + "/partition");
    if (number) found.emplace_back(*number, e.path().filename().string());
  }
  // Sorting by partition number puts (2, "sda2") before (10, "sda10"), which a name sort would
  // not.
  std::sort(found.begin(), found.end());
  std::vector<std::string> names;
  for (auto& f : found) names.push_back(std::move(f.second));
  return names;
}

namespace {

// The disk's folder with its links resolved, as the kernel places it in the device
// tree (…/usb2/2-1/2-1:1.0/host3/…/block/sdb).
fs::path DeviceTreePath(const SystemPaths& paths, const std::string& disk) {
  std::error_code ec;
  fs::path real = fs::canonical(DiskDir(paths, disk), ec);
  return ec ? fs::path() : real;
}

}  // namespace

bool DiskIsOnUsb(const SystemPaths& paths, const std::string& disk) {
  for (const fs::path& part : DeviceTreePath(paths, disk)) {
    const std::string name = part.string();
    // Only a component of "usb" followed by at least one digit matches, such as "usb2". "usb"
    // alone and "2-1:1.0" do not.
    if (name.size() > 3 && name.compare(0, 3, "usb") == 0 &&
        std::all_of(name.begin() + 3, name.end(), [](char c) { return c >= '0' && c <= '9'; })) {
      return true;
    }
  }
  return false;
}

bool DiskIsRemovable(const SystemPaths& paths, const std::string& disk) {
  // Only the exact text "1" counts; a missing file counts as "0".
  return ReadAttribute(DiskDir(paths, disk) + "/removable").value_or("0") == "1";
}

bool DiskIsTargetKind(const SystemPaths& paths, const std::string& disk) {
  return DiskIsRemovable(paths, disk) || (paths.allowFixedUsb && DiskIsOnUsb(paths, disk));
}

DiskDescription DescribeDisk(const SystemPaths& paths, const std::string& disk) {
  DiskDescription d;
  const std::string device = DiskDir(paths, disk) + "/device";
  d.vendor = ReadAttribute(device + "/vendor").value_or("");
  // When `model` is absent, `name` is read instead.
  d.model = ReadAttribute(device + "/model").value_or(ReadAttribute(device + "/name").value_or(""));
  // A USB stick's serial number sits on its USB device, the nearest ancestor with
  // an idVendor attribute; SD cards and others carry it on the device itself.
  if (auto serial = ReadAttribute(device + "/serial")) {
    d.serial = *serial;
    return d;
  }
  std::error_code ec;
  fs::path at = fs::canonical(device, ec);
  if (ec) return d;
  // The climb stops at the sysfs root. If that cannot be resolved, `top` is empty and only the
  // filesystem root ends it.
  const fs::path top = fs::canonical(paths.sysfs, ec);
  for (; !at.empty() && at != top && at != at.root_path(); at = at.parent_path()) {
    if (fs::exists(at / "idVendor", ec)) {
      d.serial = ReadAttribute((at / "serial").string()).value_or("");
      break;
    }
  }
  return d;
}

namespace {

// Mount table fields escape blanks, tabs, line feeds and backslashes as \ooo.
std::string UnescapeMountField(const std::string& field) {
  std::string out;
  for (std::size_t i = 0; i < field.size(); ++i) {
    // A backslash needs three characters after it: "a\040b" becomes "a b". A shorter or non-octal
    // tail is copied as it stands.
    if (field[i] == '\\' && i + 3 < field.size()) {
      const std::string digits = field.substr(i + 1, 3);
      if (std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '7'; })) {
        out += static_cast<char>(std::stoi(digits, nullptr, 8));
        i += 3;
        continue;
      }
    }
    out += field[i];
  }
  return out;
}

}  // namespace

std::vector<MountEntry> ReadMountInfo(const std::string& path) {
  std::vector<MountEntry> entries;
  std::ifstream in(path);
  std::string line;
  while (std::getline(in, line)) {
    std::istringstream fields(line);
    std::string id, parent, device, root, mountPoint, field;
    // Lines with fewer than five fields are skipped.
    if (!(fields >> id >> parent >> device >> root >> mountPoint)) continue;
    // Optional fields run up to a lone "-", then the type and the source.
    while (fields >> field && field != "-") {
    }
    std::string type, source;
    fields >> type >> source;
    // The third field is the device's major:minor pair; the mount point and source come unescaped.
    entries.push_back({device, UnescapeMountField(mountPoint), UnescapeMountField(source)});
  }
  return entries;
}

std::vector<std::string> ReadSwapDevices(const std::string& path) {
  std::vector<std::string> devices;
  std::ifstream in(path);
  std::string line;
  // Only the first field of each later line is kept, unescaped like a mount field.
  std::getline(in, line);  // the heading
  while (std::getline(in, line)) {
    std::istringstream fields(line);
    std::string name;
    if (fields >> name) devices.push_back(UnescapeMountField(name));
  }
  return devices;
}

}  // namespace brevane
