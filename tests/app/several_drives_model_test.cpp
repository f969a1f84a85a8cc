/*
 * Checks the dialog model for choosing several drives at once: each row's texts and the summaries
 * that name a drive or the set, an OK that needs at least two checked drives, and checks that
 * survive a refreshed drive list only for drives that are still the same stick. A drive keeps its
 * check through drivesChanged when its root and serial still match and no medium change was
 * reported for it; a relabel alone keeps it.
 */
#include "app/several_drives_model.h"

#include <gtest/gtest.h>

namespace brevane {
namespace {

// The fields run root, label, two sizes, vendor, model and serial; kSdd has no names and no
// serial, to show how the texts do without them.
const DriveRecord kSdb{"/dev/sdb", "OLD", 16'000'000'000, 15'990'000'000, "Kingston", "DataTraveler", "K1"};
const DriveRecord kSdc{"/dev/sdc", "", 8'000'000'000, 7'990'000'000, "SanDisk", "", "S1"};
const DriveRecord kSdd{"/dev/sdd", "", 32'000'000'000, 31'990'000'000, "", "", ""};

// Turns drives into their roots so that checked sets compare as plain strings.
std::vector<std::string> Roots(const std::vector<DriveRecord>& drives) {
  std::vector<std::string> roots;
  for (const DriveRecord& drive : drives) roots.push_back(drive.root);
  return roots;
}

TEST(SeveralDrivesTexts, NameEachDriveAndTheSet) {
  // The size reads in decimal gigabytes with two places: 16 000 000 000 bytes gives "16.00 GB".
  EXPECT_EQ(SeveralDrivesModel::Row{kSdb}.texts(),
            (std::vector<std::string>{"/dev/sdb", "Kingston DataTraveler", "16.00 GB"}));
  const struct {
    DriveRecord drive;
    const char* summary;
  } cases[] = {
      {kSdb, "/dev/sdb: Kingston DataTraveler, 16.00 GB"},
      {kSdc, "/dev/sdc: SanDisk, 8.00 GB"},
      {kSdd, "/dev/sdd: 32.00 GB"},  // a device that reports no names
  };
  for (const auto& c : cases) EXPECT_EQ(DriveSummary(c.drive), c.summary);
  // The set is named by its count and each root without the /dev/ prefix.
  EXPECT_EQ(SeveralDrivesText({kSdb, kSdc, kSdd}), "3 drives (sdb, sdc, sdd)");
}

TEST(SeveralDrivesModelTest, OkTakesAtLeastTwoCheckedDrives) {
  // The second list holds the drives checked when the dialog opens; only kSdd starts checked here.
  SeveralDrivesModel list({kSdb, kSdc, kSdd}, {kSdd});
  list.open();
  EXPECT_EQ(Roots(list.checkedDrives()), std::vector<std::string>{"/dev/sdd"});
  list.pressOk();  // one is not several
  EXPECT_FALSE(list.okEnabled());
  EXPECT_TRUE(list.isOpen());
  list.setChecked(0, true);
  list.setChecked(7, true);  // no such row
  ASSERT_TRUE(list.okEnabled());
  // Unchecking sdd leaves only sdb checked, one drive, so OK turns off again.
  list.setChecked(2, false);
  EXPECT_FALSE(list.okEnabled());
  list.setChecked(1, true);
  list.pressOk();
  EXPECT_FALSE(list.isOpen());
  EXPECT_EQ(list.result(), 1);
  // The checked drives come back in row order, sdb before sdc.
  EXPECT_EQ(Roots(list.checkedDrives()), (std::vector<std::string>{"/dev/sdb", "/dev/sdc"}));

  // Cancel gives result 0 even when two drives are checked.
  SeveralDrivesModel cancelled({kSdb, kSdc}, {kSdb, kSdc});
  cancelled.open();
  cancelled.pressCancel();
  EXPECT_EQ(cancelled.result(), 0);
}

// A drive keeps its check while it is the same stick under the same name; a stick
// that left, another one plugged in under its name and a swapped card lose it, and
// a new drive comes unchecked.
TEST(SeveralDrivesModelTest, DrivesComingAndGoingKeepTheChecksOfThoseStillThere) {
  // The same root with another serial stands for a different stick plugged in under the same name.
  DriveRecord otherStick = kSdc;
  otherStick.serial = "S2";
  DriveRecord relabelled = kSdb;
  relabelled.label = "NEW";
  using K = DriveEvent::Kind;
  const struct {
    const char* name;
    std::vector<DriveRecord> listed;
    std::vector<DriveEvent> events;
    std::vector<std::string> checked;
  } cases[] = {
      {"a new drive", {kSdb, kSdc, kSdd}, {{K::Arrived, "/dev/sdd"}}, {"/dev/sdb", "/dev/sdc"}},
      {"one left", {kSdb}, {{K::Removed, "/dev/sdc"}}, {"/dev/sdb"}},
      {"another stick under its name", {kSdb, otherStick}, {}, {"/dev/sdb"}},
      {"a swapped card", {kSdb, kSdc}, {{K::MediumChanged, "/dev/sdb"}}, {"/dev/sdc"}},
      {"a label read again", {relabelled, kSdc}, {}, {"/dev/sdb", "/dev/sdc"}},
      {"all gone", {}, {}, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Every case starts with both sdb and sdc checked, so each line shows which of the two checks
    // the change keeps.
    SeveralDrivesModel list({kSdb, kSdc}, {kSdb, kSdc});
    list.open();
    list.drivesChanged(c.listed, c.events);
    // The rows follow the new list exactly, with new drives added unchecked and departed ones
    // removed.
    EXPECT_EQ(list.rows().size(), c.listed.size());
    EXPECT_EQ(Roots(list.checkedDrives()), c.checked);
    EXPECT_TRUE(list.isOpen());
  }
}

}  // namespace
}  // namespace brevane
