/*
 * Tests the about box's model and text cache against a fake resource set that answers a single
 * number and type and counts how often it was asked, plus the program's own embedded resources.
 */
#include "app/about_model.h"

#include <gtest/gtest.h>

#include "brevane_resources.h"
#include "platform/resources.h"

namespace brevane {
namespace {

// One text resource, counting lookups.
class OneText final : public Resources {
 public:
  explicit OneText(std::string text) : text_(std::move(text)) {}
  std::optional<ResourceBytes> find(int number, std::string_view type) const override {
    ++finds;
    // Any other number or type finds nothing.
    if (number != 139 || type != "TXT") return std::nullopt;
    return ResourceBytes(reinterpret_cast<const std::uint8_t*>(text_.data()), text_.size());
  }
  mutable int finds = 0;

 private:
  std::string text_;
};

TEST(AboutModel, VersionLine) {
  OneText resources("");
  AboutTextCache cache(resources);
  // Leading zeros are stripped from the build, so "000" leaves an empty build, while no version
  // and an empty one both read as unknown.
  const std::pair<std::optional<std::string_view>, const char*> cases[] = {
      {"000000201", "Version 1.0.0 (Build 201)"}, {"1020", "Version 1.0.0 (Build 1020)"},
      {"000", "Version 1.0.0 (Build )"},          {std::nullopt, "Version 1.0.0 (Unknown build)"},
      {"", "Version 1.0.0 (Unknown build)"},
  };
  for (const auto& [version, line] : cases) {
    EXPECT_EQ(AboutModel(cache, version).versionLine(), line) << version.value_or("none");
  }
}

TEST(AboutModel, TextGetsCarriageReturnsAndIsReadOncePerProcess) {
  OneText resources("Line one\nLine two\n\nend");
  AboutTextCache cache(resources);
  AboutModel first(cache, std::nullopt);
  first.open();
  EXPECT_TRUE(first.isOpen());
  EXPECT_EQ(first.informationText(), "Line one\r\nLine two\r\n\r\nend");
  first.close();
  EXPECT_FALSE(first.isOpen());

  AboutModel second(cache, "1");
  second.open();
  EXPECT_EQ(second.informationText(), first.informationText());
  // Two models over one cache still made only one lookup.
  EXPECT_EQ(resources.finds, 1);
}

TEST(AboutModel, TextIsCutAt2048Characters) {
  struct Case {
    std::string resource;
    std::string shown;
  };
  const std::string a2046(2046, 'a');
  // 3000 characters are cut to 2048; exactly 2048 pass whole.
  const Case cases[] = {
      {std::string(3000, 'x'), std::string(2048, 'x')},
      {std::string(2048, 'x'), std::string(2048, 'x')},
      // The inserted carriage returns count: a line feed that no longer fits is lost.
      {a2046 + "\nb", a2046 + "\r\n"},
      {a2046 + "b\nc", a2046 + "b\r"},
      {std::string(1100, '\n'),
       [] {
         std::string s;
         for (int i = 0; i < 1024; ++i) s += "\r\n";
         return s;
       }()},
  };
  for (const Case& c : cases) {
    OneText resources(c.resource);
    AboutTextCache cache(resources);
    EXPECT_EQ(cache.text(), c.shown);
  }
}

TEST(AboutModel, MissingResourceShowsNoText) {
  EmbeddedResources none({});
  AboutTextCache cache(none);
  AboutModel model(cache, "201");
  model.open();
  // With no resource the text is empty while the version line still shows the build.
  EXPECT_EQ(model.informationText(), "");
  EXPECT_EQ(model.versionLine(), "Version 1.0.0 (Build 201)");
}

TEST(AboutModel, ProgramsOwnTextFitsAndNamesWhatItMust) {
  EmbeddedResources resources(embedded::brevane_resources());
  AboutTextCache cache(resources);
  const std::string& text = cache.text();
  // Staying under kMaxChars means the program's own text is never cut.
  EXPECT_LT(text.size(), about_text::kMaxChars);  // never cut
  for (const char* needed : {"kb10402", "libcdio", "SYSLINUX", "ntfs-3g", "GPL", "source code"}) {
    EXPECT_NE(text.find(needed), std::string::npos) << needed;
  }
}

}  // namespace
}  // namespace brevane
