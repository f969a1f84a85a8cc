#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace brevane {

class Messages;

// What the system says of a whole disk: it arrived, left, had its medium changed
// (a card swapped in its reader, a disc inserted), or changed in some other way (a
// partition table read again, a loop device attached, a desktop's disk service
// looking at it).
struct DriveEvent {
  enum class Kind { Arrived, Removed, MediumChanged, Changed };
  Kind kind;
  std::string devnode;  // "/dev/sdb"
  friend bool operator==(const DriveEvent&, const DriveEvent&) = default;
};

// One removable target as the drive list shows it.
struct DriveRecord {
  std::string root;   // the device path, or the image file's path
  std::string label;  // volume label of the first partition
  std::uint64_t diskSize = 0;
  std::uint64_t partitionSize = 0;
  std::string vendor;
  std::string product;
  // What tells this stick from another under the same name later: the writer
  // refuses a device whose size, vendor, model or serial no longer match.
  std::string serial{};
  friend bool operator==(const DriveRecord&, const DriveRecord&) = default;
};

inline constexpr std::size_t kMaxDrives = 255;

// The drive combo box's text of a record: "%s    (%s %s)" with root, vendor and
// product (four blanks before the parenthesis).
std::string DriveComboText(const DriveRecord& record);

// Lists the drives the operator may write to.
class DriveList {
 public:
  virtual ~DriveList() = default;
  // Rewrites `drives` with the removable drives, at most kMaxDrives, in a stable
  // order; shows its own messages and returns the number of records.
  virtual int EnumerateRemovableDrives(std::vector<DriveRecord>& drives, Messages& messages) = 0;
};

}  // namespace brevane
