/*
 * Turns the studio page into the desktop index page as pure text. assemblePage first refuses
 * inputs that look truncated or cannot be spliced, and returns the page untouched when it already
 * carries the bridge marker. Otherwise it strips digit-only ?v= suffixes from .js and .css
 * references, swaps the Google Fonts stylesheet link for a local one and drops its preconnect
 * links. It then puts the bridge right after the first head start tag and all layers, in the order
 * given, as one block before the last </body>. The helpers are linear scans over string views and
 * share case-insensitive matching through lower and startsWithNoCase.
 */
#include "assemble.hpp"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <string_view>

namespace norvan::assemble {
namespace {

// A stylesheet link whose href starts with this prefix is replaced whatever its query; a
// preconnect link is removed only when its href starts with one of the two hosts below.
constexpr std::string_view kFontCss = "https://fonts.googleapis.com/css2";
constexpr std::string_view kFontHosts[] = {"https://fonts.googleapis.com",
                                           "https://fonts.gstatic.com"};

std::string format(const char* fmt, const std::string& a, long long b = 0) {
  char buf[1024];
  std::snprintf(buf, sizeof buf, fmt, a.c_str(), b);
  return buf;
}

// Lowers byte by byte through unsigned char, so non-ASCII UTF-8 bytes pass unchanged and the
// length stays the same, which keeps offsets found in the result valid for the original.
std::string lower(std::string_view s) {
  std::string out(s);
  std::transform(out.begin(), out.end(), out.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return out;
}

// Characters, not bytes: the studio page is UTF-8 with Vietnamese text.
long long countCodePoints(std::string_view s) {
  // Counts every byte that is not a UTF-8 continuation byte (10xxxxxx), so the two bytes C3 A0 of
  // one accented letter count once.
  return std::count_if(s.begin(), s.end(),
                       [](char c) { return (static_cast<unsigned char>(c) & 0xC0) != 0x80; });
}

bool containsNoCase(std::string_view haystack, std::string_view needle) {
  return lower(haystack).find(lower(needle)) != std::string::npos;
}

bool isSpace(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f';
}

bool startsWithNoCase(std::string_view s, size_t at, std::string_view word) {
  // Subtracting the clamped start keeps this from underflowing when at lies past the end, so a
  // word that would run off the string is a mismatch rather than an out-of-range read.
  if (s.size() - std::min(at, s.size()) < word.size()) return false;
  for (size_t i = 0; i < word.size(); ++i)
    if (std::tolower(static_cast<unsigned char>(s[at + i])) !=
        std::tolower(static_cast<unsigned char>(word[i])))
      return false;
  return true;
}

// Offset of the next start tag `<name` (followed by a space, '>' or '/', so
// `<head` does not match `<header`) at or after `from`; npos when none.
size_t findTag(std::string_view page, std::string_view name, size_t from) {
  for (size_t pos = page.find('<', from); pos != std::string_view::npos;
       pos = page.find('<', pos + 1)) {
    // The name is compared case-insensitively, so <LINK and <Head match as well.
    if (!startsWithNoCase(page, pos + 1, name)) continue;
    const size_t after = pos + 1 + name.size();
    // A name that ends the page leaves no following character to check, and no later '<' can
    // exist, so the search ends.
    if (after >= page.size()) return std::string_view::npos;
    if (isSpace(page[after]) || page[after] == '>' || page[after] == '/') return pos;
  }
  return std::string_view::npos;
}

// The value of attribute `name` inside one tag's text, or "" when absent.
// A plain scan (no regular expressions): tags of any length cost linear time
// and constant stack.
std::string attribute(std::string_view tag, std::string_view name) {
  // Attribute names are tried only right after a run of whitespace, so the tag name itself is
  // never taken for an attribute; a name that is only a prefix, like href in hreflang=, fails the
  // '=' check and the scan moves on.
  size_t i = 0;
  while (i < tag.size()) {
    if (!isSpace(tag[i])) {
      ++i;
      continue;
    }
    while (i < tag.size() && isSpace(tag[i])) ++i;
    if (!startsWithNoCase(tag, i, name)) continue;
    size_t j = i + name.size();
    while (j < tag.size() && isSpace(tag[j])) ++j;
    if (j >= tag.size() || tag[j] != '=') continue;
    ++j;
    while (j < tag.size() && isSpace(tag[j])) ++j;
    if (j >= tag.size()) return {};
    // A quoted value runs to the next quote of the same kind, so rel="a'b" keeps its apostrophe;
    // an unclosed quote gives "".
    if (tag[j] == '"' || tag[j] == '\'') {
      const size_t end = tag.find(tag[j], j + 1);
      if (end == std::string_view::npos) return {};
      return std::string(tag.substr(j + 1, end - j - 1));
    }
    // An unquoted value stops at whitespace or '>', as in rel=preconnect>.
    size_t end = j;
    while (end < tag.size() && !isSpace(tag[end]) && tag[end] != '>') ++end;
    return std::string(tag.substr(j, end - j));
  }
  return {};
}

bool startsWith(std::string_view s, std::string_view prefix) {
  return s.substr(0, prefix.size()) == prefix;
}

// ".js?v=123" and ".css?v=123" lose their "?v=123".
std::string removeCacheBusting(const std::string& page, int& count) {
  std::string out;
  out.reserve(page.size());
  size_t last = 0;
  // A ?v= hit is dropped only when the text before it ends in .js or .css and at least one digit
  // follows: for zelto.js?v=9 the span ?v=9 is skipped and last jumps past it, while
  // other.js?v=abc stays. The count is added to, not reset.
  for (size_t q = page.find("?v="); q != std::string::npos; q = page.find("?v=", q + 1)) {
    const std::string_view before(page.data(), q);
    if (!before.ends_with(".js") && !before.ends_with(".css")) continue;
    size_t end = q + 3;
    while (end < page.size() && page[end] >= '0' && page[end] <= '9') ++end;
    if (end == q + 3) continue;
    out.append(page, last, q - last);
    last = end;
    ++count;
  }
  out.append(page, last);
  return out;
}

// Copies the page in spans between matched link tags, each tag being the text from <link to its
// first '>'. A tag is either swapped for the local Inter stylesheet, dropped, or left as it is;
// both counters are added to.
std::string replaceFontLinks(const std::string& page, int& replaced, int& removed) {
  std::string out;
  size_t last = 0;
  for (size_t pos = findTag(page, "link", 0); pos != std::string::npos;
       pos = findTag(page, "link", pos + 1)) {
    const size_t close = page.find('>', pos);
    if (close == std::string::npos) break;
    const std::string_view tag(page.data() + pos, close + 1 - pos);
    const std::string href = attribute(tag, "href");
    // rel is lowered so rel="Preconnect" still counts, while href is compared exactly as written.
    const std::string rel = lower(attribute(tag, "rel"));
    if (startsWith(href, kFontCss)) {
      out.append(page, last, pos - last);
      out += R"(<link rel="stylesheet" href="fonts/inter.css">)";
      last = close + 1;
      ++replaced;
    } else if (rel == "preconnect" &&
               std::any_of(std::begin(kFontHosts), std::end(kFontHosts),
                           [&](std::string_view host) { return startsWith(href, host); })) {
      out.append(page, last, pos - last);
      last = close + 1;
      ++removed;
    }
    // Resuming after this tag's '>' keeps the next findTag from starting inside it.
    pos = close;
  }
  out.append(page, last);
  return out;
}

// Offset just past the first head start tag (`<head>` or `<head ...>`, not `<header>`).
size_t afterHeadTag(const std::string& page) {
  const size_t pos = findTag(page, "head", 0);
  if (pos == std::string::npos) return std::string::npos;
  const size_t close = page.find('>', pos);
  return close == std::string::npos ? std::string::npos : close + 1;
}

std::vector<size_t> bodyCloseOffsets(const std::string& page) {
  std::vector<size_t> offsets;
  // Searching a lowered copy also finds </BODY>, and because lower keeps the length the offsets
  // apply to page itself.
  const std::string low = lower(page);
  for (size_t pos = low.find("</body>"); pos != std::string::npos;
       pos = low.find("</body>", pos + 1))
    offsets.push_back(pos);
  return offsets;
}

std::string scriptCloseMessage(const std::string& name) {
  return format("LOI: %s co chuoi '</script' - phai viet thanh '<\\/script'.", name);
}

}  // namespace

Result assemblePage(const Script& studio, const Script& bridge, const std::vector<Script>& layers) {
  Result r;
  // Every refusal returns a copy of r with ok false and the message. page is set only at the end,
  // so a refused result always has an empty page.
  const auto fail = [&r](std::string message) {
    r.ok = false;
    r.error = std::move(message);
    return r;
  };

  // The thresholds count characters: 10000 for the studio page and 100 for the bridge.
  if (const auto n = countCodePoints(studio.text); n < 10000)
    return fail(format("LOI: %s chi co %lld ky tu - nghi la rong/cut, dung lai.", studio.name, n));
  if (const auto n = countCodePoints(bridge.text); n < 100)
    return fail(format("LOI: %s chi co %lld ky tu - nghi la rong/cut, dung lai.", bridge.name, n));
  // This runs before the marker check, so even an already assembled page must contain </body
  // (case-insensitive, '>' not required).
  if (!containsNoCase(studio.text, "</body"))
    return fail(
        format("LOI: %s khong co </body> - khong chen duoc cac lop desktop-*.", studio.name));

  // A page holding the marker is returned before any rewriting, so running the tool on its own
  // output changes nothing; the layers are not checked in that case.
  if (studio.text.find(kBridgeMarker) != std::string::npos) {
    r.ok = true;
    r.unchanged = true;
    r.page = studio.text;
    r.log.push_back("Da co cau noi trong studio, bo qua.");
    return r;
  }

  std::string page = removeCacheBusting(studio.text, r.suffixesRemoved);
  page = replaceFontLinks(page, r.fontLinksReplaced, r.preconnectsRemoved);

  // A literal </script in the bridge would end the inline script element early, so it is refused
  // before insertion.
  if (containsNoCase(bridge.text, "</script")) return fail(scriptCloseMessage(bridge.name));
  const size_t headEnd = afterHeadTag(page);
  if (headEnd == std::string::npos)
    return fail(format("LOI: %s khong co the <head> - khong chen duoc cau noi.", studio.name));
  // The bridge goes in first and the </body> offsets are taken afterwards, so they already include
  // the inserted text. For "<!doctype html><html><head>" headEnd is 27.
  page.insert(headEnd,
              "\n" + std::string(kBridgeMarker) + "\n<script>\n" + bridge.text + "\n</script>");

  // Every layer is validated and the whole block built before the page is touched.
  std::string block;
  for (const auto& layer : layers) {
    if (layer.text.empty()) return fail(format("LOI: %s rong - dung lai.", layer.name));
    if (containsNoCase(layer.text, "</script")) return fail(scriptCloseMessage(layer.name));
    block += "<!-- NORVIK_DESKTOP_EXTRA: " + layer.name + " -->\n<script>\n" + layer.text +
             "\n</script>\n";
  }
  // The last </body>: the studio's own scripts may carry the text earlier on.
  const auto closes = bodyCloseOffsets(page);
  // Still needed after the earlier </body check, which also passes a page that has "</body" only
  // without a following '>'.
  if (closes.empty())
    return fail(
        format("LOI: %s khong co </body> - khong chen duoc cac lop desktop-*.", studio.name));
  // This warning is pushed before the summary lines, so it is the first log entry.
  if (closes.size() > 1) {
    char buf[160];
    std::snprintf(buf, sizeof buf,
                  "  CANH BAO: co %zu chuoi </body>, dung cai CUOI CUNG (offset %zu)",
                  closes.size(), closes.back());
    r.log.push_back(buf);
  }
  page.insert(closes.back(), block);

  r.ok = true;
  r.page = std::move(page);
  r.log.push_back("Do dai cau noi " + bridge.name + ": " + std::to_string(bridge.text.size()) +
                  " byte");
  std::string names;
  // Joins the names with ", ": for two layers the line ends "2 (desktop-10-a.js,
  // desktop-20-b.js)", and with none it shows only the count 0.
  for (const auto& layer : layers) names += (names.empty() ? "" : ", ") + layer.name;
  r.log.push_back("Lop desktop-* da chen: " + std::to_string(layers.size()) +
                  (names.empty() ? "" : " (" + names + ")"));
  r.log.push_back("Hau to ?v= da bo: " + std::to_string(r.suffixesRemoved) +
                  "; lien ket phong chu da thay: " + std::to_string(r.fontLinksReplaced) +
                  "; preconnect da xoa: " + std::to_string(r.preconnectsRemoved));
  // These are warnings, not refusals: the page is still returned as ok.
  if (r.fontLinksReplaced == 0)
    r.log.push_back("  CANH BAO: khong thay the Google Fonts nao - kiem tra lai studio");
  if (layers.empty()) r.log.push_back("  CANH BAO: khong thay tep desktop-* nao canh cau noi");
  return r;
}

}  // namespace norvan::assemble
