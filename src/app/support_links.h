#pragma once

#include <string>
#include <string_view>

namespace brevane {

// The support site's article pages that the windows' help links open, e.g.
// SupportArticleUrl("kb10402").
inline constexpr std::string_view kSupportSite = "https://support.halvern.com";

inline std::string SupportArticleUrl(std::string_view article) {
  return std::string(kSupportSite) + "/solutions?id=" + std::string(article);
}

}  // namespace brevane
