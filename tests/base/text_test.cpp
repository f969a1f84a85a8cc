/*
 * Tests ToUtf8, which keeps well-formed UTF-8 as it is and reads every other byte as a
 * Windows-1252 character, and XmlText, which is expected to run its input through the same
 * conversion before escaping it.
 */
#include "base/text.h"

#include <gtest/gtest.h>

#include "base/json.h"
#include "base/xml_escape.h"

namespace brevane {
namespace {

TEST(ToUtf8, KeepsUtf8AndReadsOtherBytesAsWindows1252) {
  // Each case pairs an input with the UTF-8 it must become, and its name is streamed into any
  // failing expectation to tell the cases apart.
  const struct {
    const char* name;
    std::string in, out;
  } cases[] = {
      {"ASCII", "R81.20 \t\n", "R81.20 \t\n"},
      {"a Windows-1252 letter", "Caf\xE9 Q70", "Caf\xC3\xA9 Q70"},
      {"the code page's own characters", "\x80\x85\x99\x9F", "\xE2\x82\xAC\xE2\x80\xA6\xE2\x84\xA2\xC5\xB8"},
      {"its undefined bytes", "\x81\x8D\x8F\x90\x9D", "\xC2\x81\xC2\x8D\xC2\x8F\xC2\x90\xC2\x9D"},
      {"the top of the table", "\xA0\xFF", "\xC2\xA0\xC3\xBF"},
      {"valid UTF-8 of every length", "\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80", "\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80"},
      {"a UTF-8 path joined to a Windows-1252 name", "/home/jos\xC3\xA9/Caf\xE9", "/home/jos\xC3\xA9/Caf\xC3\xA9"},
      {"a sequence cut short", "\xE2\x82", "\xC3\xA2\xE2\x80\x9A"},
      {"an overlong form", "\xC0\xAF", "\xC3\x80\xC2\xAF"},
      {"a surrogate", "\xED\xA0\x80", "\xC3\xAD\xC2\xA0\xE2\x82\xAC"},
      {"empty", "", ""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(ToUtf8(c.in), c.out) << c.name;
    // Each expected output is already valid UTF-8, so converting it again must change nothing;
    // this keeps the function idempotent, even for the broken sequences above.
    EXPECT_EQ(ToUtf8(c.out), c.out) << c.name << ": converting twice changes nothing";
  }
}

TEST(ToUtf8, XmlTextsUseIt) {
  // XML keeps tab and line feed and drops every other control, C1 included.
  EXPECT_EQ(XmlText("a\tb\nc\rd\x01\x7F\x81<\xE9&"), "a\tb\ncd&lt;\xC3\xA9&amp;");
}

}  // namespace
}  // namespace brevane
