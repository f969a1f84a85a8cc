#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "app/window_texts.h"
#include "stats/resource_ids.h"

namespace brevane {

class Resources;

namespace about_text {
inline constexpr int kResourceNumber = res::IDR_TERMS;
inline constexpr std::size_t kMaxChars = 2048;
}  // namespace about_text

// The product version given when the program was configured (the cache variable
// BREVANE_BUILD_NUMBER), or nothing when it was left empty.
std::optional<std::string> ConfiguredProductVersion();

// The about box's information text: the embedded text with a carriage return put
// before every line feed, cut at about_text::kMaxChars. Made on first use and kept;
// the program owns one for the whole run and hands it to every about box, so the
// resource is read once however often the box opens.
class AboutTextCache {
 public:
  explicit AboutTextCache(const Resources& resources) : resources_(resources) {}
  const std::string& text();

 private:
  const Resources& resources_;
  std::optional<std::string> text_;
};

// What the about box (IDD_TERMS) shows: the version line (IDC_BUILD) and the
// information text (IDC_TERMS).
class AboutModel {
 public:
  // productVersion: the version text, leading zeros and all; nothing or an empty
  // text when the program has none.
  AboutModel(AboutTextCache& text, std::optional<std::string_view> productVersion);

  // The window opens: takes the information text from the cache.
  void open();
  // OK, Cancel or the close box.
  void close() { open_ = false; }
  bool isOpen() const { return open_; }

  int dialogResource() const { return res::IDD_TERMS; }
  const std::string& versionLine() const { return versionLine_; }
  const std::string& informationText() const { return informationText_; }
  // The text can be selected, scrolled and copied, but typing, cutting and the
  // context menu are swallowed.
  bool textReadOnly() const { return true; }
  bool textContextMenu() const { return false; }

 private:
  AboutTextCache& text_;
  std::string versionLine_;
  std::string informationText_;
  bool open_ = false;
};

}  // namespace brevane
