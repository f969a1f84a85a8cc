/*
 * Tests lookup in an embedded resource table by number and type string, and SystemErrorText's
 * wording for errno values.
 */
#include "platform/resources.h"

#include <gtest/gtest.h>

#include <cerrno>

#include "brevane_test_resources.h"
#include "platform/system_error.h"

namespace brevane {
namespace {

std::string Text(const std::optional<ResourceBytes>& bytes) {
  return bytes ? std::string(reinterpret_cast<const char*>(bytes->data()), bytes->size()) : "<none>";
}

TEST(EmbeddedResources, LookupByNumberAndType) {
  EmbeddedResources resources(embedded::brevane_test_resources());
  EXPECT_EQ(Text(resources.find(7, "TXT")), "hello, resources\n");
  EXPECT_EQ(Text(resources.find(7, "BIN")), std::string("\x00\x01\x02\xff", 4));
  // Resource 8 of type BIN exists but is empty. Other types, and number 9, are absent.
  EXPECT_EQ(Text(resources.find(8, "BIN")), "");
  EXPECT_FALSE(resources.find(8, "TXT"));
  EXPECT_FALSE(resources.find(9, "BIN"));
  EXPECT_EQ(resources.entries().size(), 3u);
  EXPECT_STREQ(resources.entries()[1].name, "sample_bin");
}

// The text is the system's own message for each errno value.
TEST(SystemErrorText, TheSystemsWords) {
  EXPECT_EQ(SystemErrorText(ENOENT), "No such file or directory");
  EXPECT_EQ(SystemErrorText(ENOSPC), "No space left on device");
}

}  // namespace
}  // namespace brevane
