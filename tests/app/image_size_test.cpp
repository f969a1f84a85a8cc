/*
 * Checks the sizing of a new disk image: ImageSizeFor turns a payload byte count into a whole
 * number of MiB, ImagePayloadBytes adds up the files a write would put on the image, and
 * NewImageTarget builds the drive record shown for such a file.
 */
#include "app/image_size.h"

#include <gtest/gtest.h>

#include "iso/iso_fixtures.h"
#include "platform/target.h"
#include "support/temp_dir.h"

namespace brevane {
namespace {

// One mebibyte, 1048576 bytes.
constexpr std::uint64_t kMiB = 1u << 20;

TEST(ImageSizeTest, LeavesRoomForThePayloadInWholeMiB) {
  const struct {
    std::uint64_t payload;
    std::uint64_t size;
  } cases[] = {
      {0, 97 * kMiB},  // the offset and NTFS's own structures only
      {1, 98 * kMiB},  // a byte more starts another MiB
      {7 * kMiB, 105 * kMiB},
      {4'700'000'000, 5220 * kMiB},
  };
  // Each expected size is a whole MiB count. The check below ties ImageSizeFor to
  // PartitionSizeFor: the partition of an image made for a payload must hold that payload with
  // some bytes to spare.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.payload);
    const std::uint64_t size = ImageSizeFor(c.payload);
    EXPECT_EQ(size % kMiB, 0u);
    EXPECT_EQ(size, c.size);
    // The capacity check must pass for the payload it was made for.
    EXPECT_GE(PartitionSizeFor(size), c.payload + 6100);
  }
}

TEST(ImageSizeTest, PayloadCountsTheIsoHotfixesAndTheAppliancesFiles) {
  test::TempDir dir;
  test::WritePatternFile(dir / "a.iso", 5000);
  test::WritePatternFile(dir / "h1.tgz", 300);
  test::WritePatternFile(dir / "h2.tgz", 20);
  test::WritePatternFile(dir / "ftw.cfg", 7);
  test::WritePatternFile(dir / "post.sh", 11);
  Configuration config;
  // gone.tgz does not exist; it adds nothing and does not fail the count.
  config.hotfixes = {dir / "h1.tgz", dir / "h2.tgz", dir / "gone.tgz"};
  ApplianceConfig ftw;
  ftw.type = DeploymentType::CustomFtw;
  ftw.configFile = dir / "ftw.cfg";
  ApplianceConfig scripted;
  scripted.type = DeploymentType::SingleGw;
  scripted.configFile = dir / "ftw.cfg";  // not a first-time-wizard appliance: not written
  scripted.hasScript = true;
  scripted.scriptFile = dir / "post.sh";
  ApplianceConfig unticked;
  unticked.scriptFile = dir / "post.sh";  // the script box is not ticked
  config.appliances = {ftw, scripted, unticked};

  // 5000 for the ISO, 320 for the two hotfixes that exist, 7 for the first-time-wizard config and
  // 11 for the one ticked script; the second config file and the unticked script are left out.
  EXPECT_EQ(ImagePayloadBytes(dir / "a.iso", config), 5000u + 300 + 20 + 7 + 11);
  // An empty path, or a missing ISO with no configuration, gives 0.
  EXPECT_EQ(ImagePayloadBytes("", {}), 0u);
  EXPECT_EQ(ImagePayloadBytes(dir / "missing.iso", {}), 0u);
}

TEST(ImageSizeTest, TheTargetRecordOfANewImage) {
  const DriveRecord record = NewImageTarget("/home/op/stick.img", 200 * kMiB);
  EXPECT_EQ(record.root, "/home/op/stick.img");
  EXPECT_EQ(record.vendor, "Disk");
  EXPECT_EQ(record.product, "image file");
  EXPECT_EQ(record.diskSize, 200 * kMiB);
  // The partition is one MiB smaller than the 200 MiB file.
  EXPECT_EQ(record.partitionSize, 199 * kMiB);
  // The combo text is the root, four spaces, then vendor and product in parentheses.
  EXPECT_EQ(DriveComboText(record), "/home/op/stick.img    (Disk image file)");
}

}  // namespace
}  // namespace brevane
