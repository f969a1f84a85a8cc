// The fault injectors themselves: a wrong injector would make every robustness test
// meaningless.
#include "support/faults.h"

#include <gtest/gtest.h>

#include "platform/host_file_system.h"
#include "support/temp_dir.h"

namespace brevane::test {
namespace {

// A buffer of n 512-byte sectors, every byte set to fill.
std::vector<std::uint8_t> Sectors(int n, std::uint8_t fill) {
  return std::vector<std::uint8_t>(n * 512u, fill);
}

// Reads and writes have separate counts, so the first read fails even though three writes came
// before it.
TEST(FaultyBlockDevice, BreaksAtTheCallThePlanNames) {
  FaultPlan plan;
  plan.eioOnWrite = 2;
  plan.shortWrite = 3;
  plan.eioOnRead = 1;
  auto memory = std::make_unique<MemoryBlockDevice>(8 * 512);
  MemoryBlockDevice& raw = *memory;
  FaultyBlockDevice device(std::move(memory), plan);
  EXPECT_EQ(device.write(0, Sectors(1, 1)), 0);
  EXPECT_EQ(device.write(512, Sectors(1, 2)), EIO);
  EXPECT_EQ(raw.bytes()[512], 0);
  // Half of 2048 bytes is 1024, so bytes 1024 to 2047 hold 3 and byte 2048 onwards stays zero.
  EXPECT_EQ(device.write(1024, Sectors(4, 3)), EIO);  // torn: two of four sectors land
  EXPECT_EQ(raw.bytes()[1024 + 1023], 3);
  EXPECT_EQ(raw.bytes()[1024 + 1024], 0);
  std::vector<std::uint8_t> buffer(512);
  EXPECT_EQ(device.read(0, buffer), EIO);
  // Only the first read fails; the second reaches memory and finds the first write's bytes.
  EXPECT_EQ(device.read(0, buffer), 0);
  EXPECT_EQ(buffer[0], 1);
}

TEST(FaultyBlockDevice, NoSpaceAfterABudgetAndVanishing) {
  FaultPlan plan;
  plan.enospcAfterBytes = 1024;
  FaultyBlockDevice device(std::make_unique<MemoryBlockDevice>(8 * 512), plan);
  EXPECT_EQ(device.write(0, Sectors(1, 1)), 0);
  // 512 bytes already counted plus 1024 more exceeds the 1024-byte budget.
  EXPECT_EQ(device.write(512, Sectors(2, 1)), ENOSPC);

  FaultPlan gone;
  gone.vanishAfter = 2;
  FaultyBlockDevice vanishing(std::make_unique<MemoryBlockDevice>(8 * 512), gone);
  std::vector<std::uint8_t> buffer(512);
  EXPECT_EQ(vanishing.read(0, buffer), 0);
  EXPECT_EQ(vanishing.write(0, buffer), 0);
  // With vanishAfter 2, the third call is the first to fail, and every read, write and flush fails
  // after it.
  EXPECT_EQ(vanishing.read(0, buffer), ENODEV);
  EXPECT_EQ(vanishing.write(0, buffer), ENODEV);
  EXPECT_EQ(vanishing.flush(), ENODEV);
}

TEST(FaultyFileSystem, WritesCopiesAndVanishing) {
  TempDir dir;
  HostFileSystem host(dir.path());
  FaultPlan plan;
  plan.enospcAfterBytes = 10;
  FaultyFileSystem fs(host, plan);
  EXPECT_EQ(fs.writeFile("a", "12345"), 0);
  // Only file contents count against the budget: 5 bytes fit, then 10 more leave 5 allowed, and
  // file b keeps those 5.
  EXPECT_EQ(fs.writeFile("b", "1234567890"), ENOSPC);
  EXPECT_EQ(ReadTextFile(dir / "b"), "12345");  // what fitted landed

  TempDir source;
  WriteTextFile(source / "big", std::string(100, 'x'));
  FaultPlan copyPlan;
  copyPlan.eioOnWrite = 1;
  FaultyFileSystem copying(host, copyPlan);
  // The copy's first progress step counts as write 1 and fails with EIO.
  EXPECT_EQ(copying.copyIn(source / "big", "copy", nullptr), EIO);

  FaultPlan gone;
  gone.vanishAfter = 1;
  FaultyFileSystem vanishing(host, gone);
  EXPECT_EQ(vanishing.makeDirectory("d"), 0);
  EXPECT_EQ(vanishing.makeDirectory("e"), ENODEV);
  // Once vanished, the existence check fails too, so even the folder made before reads as absent.
  EXPECT_FALSE(vanishing.exists("d"));
}

}  // namespace
}  // namespace brevane::test
