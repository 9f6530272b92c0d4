/*
 * Maps a page key to a full address by a linear search through a fixed table; each row chooses the
 * site or account base and adds its suffix.
 */
#include "external_pages.hpp"

#include <array>
#include <utility>

namespace norvan {

std::optional<QString> externalPageUrl(const QString& key, const QString& siteBase,
                                       const QString& accountBase) {
  struct Page {
    const char* key;
    bool account;
    const char* suffix;
  };
  static constexpr std::array<Page, 9> kPages{{
      {"home", false, ""},
      {"help", false, "/help"},
      {"help-vi", false, "/vi/help"},
      {"news", false, "/vi/news"},
      {"user-guide", false, "/vi/user-guide"},
      {"tai-ve", false, "/vi/tai-ve"},
      {"profile-basic", true, "/profile?t=1"},
      {"profile-cloud", true, "/profile?t=2"},
      {"profile-devices", true, "/profile?t=3"},
  }};
  for (const auto& page : kPages) {
    if (key == QLatin1String(page.key))
      return (page.account ? accountBase : siteBase) + page.suffix;
  }
  // Any other key, including one that differs only in case, gives nothing.
  return std::nullopt;
}

}  // namespace norvan
