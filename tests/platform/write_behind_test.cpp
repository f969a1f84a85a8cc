// Write-behind keeps what a device holds unwritten small. A model of the page
// cache stands in for the kernel: it remembers which pages were written, which
// were handed to writeback and which writeback finished, and so tells how much
// could still be lost or waited for at any moment.
#include "platform/linux/write_behind.h"

#include <fcntl.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <memory>
#include <vector>

#include "platform/linux/image_file.h"
#include "support/temp_dir.h"
#include "target_fixtures.h"

namespace brevane {
namespace {

using test::kMiB;
constexpr std::uint64_t kPage = 4096;

// Pages of one file: written and not yet on the medium, or clean.
struct PageCache {
  explicit PageCache(std::uint64_t size) : unwritten(size / kPage) {}

  void write(std::uint64_t offset, std::uint64_t length) {
    for (std::uint64_t p = offset / kPage; p < (offset + length + kPage - 1) / kPage; ++p) unwritten[p] = true;
  }
  int sync(std::uint64_t offset, std::uint64_t length, unsigned flags) {
    ++calls;
    if (failWith != 0) return failWith;
    // Only a wait for the range's writeback puts it on the medium for certain.
    if (flags & SYNC_FILE_RANGE_WAIT_AFTER) {
      for (std::uint64_t p = offset / kPage; p < (offset + length + kPage - 1) / kPage; ++p) unwritten[p] = false;
    }
    return 0;
  }
  std::uint64_t unwrittenBytes() const {
    return static_cast<std::uint64_t>(std::count(unwritten.begin(), unwritten.end(), true)) * kPage;
  }

  std::vector<bool> unwritten;
  int calls = 0;
  int failWith = 0;
};

class WriteBehindTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(ImageFile::Create(dir_ / "stick.img", kSize, image_), 0);
    image_->useWriteBehind(WriteBehind(kWindow, [this](int, std::uint64_t offset, std::uint64_t length,
                                                       unsigned flags) { return cache_.sync(offset, length, flags); }));
  }
  int write(std::uint64_t offset, std::uint64_t length) {
    const std::vector<std::uint8_t> data(length, 0x5a);
    cache_.write(offset, length);
    return image_->write(offset, data);
  }

  static constexpr std::uint64_t kSize = 128 * kMiB;
  static constexpr std::uint64_t kWindow = 8 * kMiB;
  test::TempDir dir_;
  PageCache cache_{kSize};
  std::unique_ptr<ImageFile> image_;
};

// A file system's copy: data streamed in pieces of every size up to far more than
// a window, with small metadata updates near the start in between.
TEST_F(WriteBehindTest, WhatIsUnwrittenStaysWithinTwoWindowsAndAWrite) {
  const std::uint64_t bound = 2 * kWindow + kWindow / 2;
  std::uint64_t data = 16 * kMiB;
  std::uint64_t peak = 0;
  for (std::uint64_t length : {kMiB, 3 * kMiB, 64 * kPage / 4, 20 * kMiB, 5 * kMiB, kMiB, 30 * kMiB, 2 * kMiB}) {
    ASSERT_EQ(write(data, length), 0);
    data += length;
    peak = std::max(peak, cache_.unwrittenBytes());
    ASSERT_EQ(write(kMiB + (data / kMiB) * kPage, kPage), 0);  // an MFT record, a bitmap block
    peak = std::max(peak, cache_.unwrittenBytes());
  }
  EXPECT_LE(peak, bound);
  // Most of the data went out while the copy ran, not at its end.
  EXPECT_GT(peak, kWindow);
  EXPECT_LT(cache_.unwrittenBytes(), bound);
  EXPECT_EQ(image_->flush(), 0);
}

// The kernel reports a failed writeback once; the device must keep failing, or
// the final flush would call a stick that lost data good.
TEST_F(WriteBehindTest, AWritebackErrorFailsTheWriteAndEveryOneAfterAndTheFlush) {
  cache_.failWith = EIO;
  EXPECT_EQ(write(0, 12 * kMiB), EIO);
  const int calls = cache_.calls;
  EXPECT_EQ(write(64 * kMiB, kPage), EIO);
  EXPECT_EQ(cache_.calls, calls) << "a failed medium is not asked again";
  EXPECT_EQ(image_->flush(), EIO);
}

// A file that cannot start its own writeback is written as it always was.
TEST_F(WriteBehindTest, WithoutWritebackControlWritesGoOnAsBefore) {
  cache_.failWith = EINVAL;
  EXPECT_EQ(write(0, 40 * kMiB), 0);
  EXPECT_EQ(cache_.calls, 1);
  EXPECT_EQ(image_->flush(), 0);
  std::vector<std::uint8_t> back(kPage);
  ASSERT_EQ(image_->read(40 * kMiB - kPage, back), 0);
  EXPECT_EQ(back.front(), 0x5a);
}

}  // namespace
}  // namespace brevane
