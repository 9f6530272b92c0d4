#include "assemble.hpp"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <regex>
#include <string_view>

namespace norvan::assemble {
namespace {

constexpr std::string_view kFontCss = "https://fonts.googleapis.com/css2";
constexpr std::string_view kFontHosts[] = {"https://fonts.googleapis.com",
                                           "https://fonts.gstatic.com"};

std::string format(const char* fmt, const std::string& a, long long b = 0) {
  char buf[1024];
  std::snprintf(buf, sizeof buf, fmt, a.c_str(), b);
  return buf;
}

std::string lower(std::string_view s) {
  std::string out(s);
  std::transform(out.begin(), out.end(), out.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return out;
}

// Characters, not bytes: the studio page is UTF-8 with Vietnamese text.
long long countCodePoints(std::string_view s) {
  return std::count_if(s.begin(), s.end(),
                       [](char c) { return (static_cast<unsigned char>(c) & 0xC0) != 0x80; });
}

bool containsNoCase(std::string_view haystack, std::string_view needle) {
  return lower(haystack).find(lower(needle)) != std::string::npos;
}

// The value of attribute `name` inside one tag's text, or "" when absent.
std::string attribute(const std::string& tag, const std::string& name) {
  const std::regex re("\\s" + name + "\\s*=\\s*(\"([^\"]*)\"|'([^']*)'|([^\\s>]+))",
                      std::regex::icase);
  std::smatch m;
  if (!std::regex_search(tag, m, re)) return {};
  for (int i = 2; i <= 4; ++i)
    if (m[i].matched) return m[i].str();
  return {};
}

bool startsWith(std::string_view s, std::string_view prefix) {
  return s.substr(0, prefix.size()) == prefix;
}

std::string removeCacheBusting(const std::string& page, int& count) {
  static const std::regex re(R"((\.(?:js|css))\?v=\d+)");
  std::string out;
  auto begin = std::sregex_iterator(page.begin(), page.end(), re);
  size_t last = 0;
  for (auto it = begin; it != std::sregex_iterator(); ++it) {
    out.append(page, last, it->position() - last);
    out += (*it)[1].str();
    last = it->position() + it->length();
    ++count;
  }
  out.append(page, last);
  return out;
}

std::string replaceFontLinks(const std::string& page, int& replaced, int& removed) {
  static const std::regex linkRe(R"(<link\b[^>]*>)", std::regex::icase);
  std::string out;
  size_t last = 0;
  for (auto it = std::sregex_iterator(page.begin(), page.end(), linkRe);
       it != std::sregex_iterator(); ++it) {
    const std::string tag = it->str();
    const std::string href = attribute(tag, "href");
    const std::string rel = lower(attribute(tag, "rel"));
    std::string replacement = tag;
    if (startsWith(href, kFontCss)) {
      replacement = R"(<link rel="stylesheet" href="fonts/inter.css">)";
      ++replaced;
    } else if (rel == "preconnect" &&
               std::any_of(std::begin(kFontHosts), std::end(kFontHosts),
                           [&](std::string_view host) { return startsWith(href, host); })) {
      replacement.clear();
      ++removed;
    }
    out.append(page, last, it->position() - last);
    out += replacement;
    last = it->position() + it->length();
  }
  out.append(page, last);
  return out;
}

// Offset just past the first head start tag (`<head>` or `<head ...>`, not `<header>`).
size_t afterHeadTag(const std::string& page) {
  static const std::regex re(R"(<head(\s[^>]*)?>)", std::regex::icase);
  std::smatch m;
  if (!std::regex_search(page, m, re)) return std::string::npos;
  return static_cast<size_t>(m.position(0) + m.length(0));
}

std::vector<size_t> bodyCloseOffsets(const std::string& page) {
  std::vector<size_t> offsets;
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
  const auto fail = [&r](std::string message) {
    r.ok = false;
    r.error = std::move(message);
    return r;
  };

  if (const auto n = countCodePoints(studio.text); n < 10000)
    return fail(format("LOI: %s chi co %lld ky tu - nghi la rong/cut, dung lai.", studio.name, n));
  if (const auto n = countCodePoints(bridge.text); n < 100)
    return fail(format("LOI: %s chi co %lld ky tu - nghi la rong/cut, dung lai.", bridge.name, n));
  if (!containsNoCase(studio.text, "</body"))
    return fail(
        format("LOI: %s khong co </body> - khong chen duoc cac lop desktop-*.", studio.name));

  if (studio.text.find(kBridgeMarker) != std::string::npos) {
    r.ok = true;
    r.unchanged = true;
    r.page = studio.text;
    r.log.push_back("Da co cau noi trong studio, bo qua.");
    return r;
  }

  std::string page = removeCacheBusting(studio.text, r.suffixesRemoved);
  page = replaceFontLinks(page, r.fontLinksReplaced, r.preconnectsRemoved);

  if (containsNoCase(bridge.text, "</script")) return fail(scriptCloseMessage(bridge.name));
  const size_t headEnd = afterHeadTag(page);
  if (headEnd == std::string::npos)
    return fail(format("LOI: %s khong co the <head> - khong chen duoc cau noi.", studio.name));
  page.insert(headEnd,
              "\n" + std::string(kBridgeMarker) + "\n<script>\n" + bridge.text + "\n</script>");

  std::string block;
  for (const auto& layer : layers) {
    if (layer.text.empty()) return fail(format("LOI: %s rong - dung lai.", layer.name));
    if (containsNoCase(layer.text, "</script")) return fail(scriptCloseMessage(layer.name));
    block += "<!-- NORVIK_DESKTOP_EXTRA: " + layer.name + " -->\n<script>\n" + layer.text +
             "\n</script>\n";
  }
  // The last </body>: the studio's own scripts may carry the text earlier on.
  const auto closes = bodyCloseOffsets(page);
  if (closes.empty())
    return fail(
        format("LOI: %s khong co </body> - khong chen duoc cac lop desktop-*.", studio.name));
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
  for (const auto& layer : layers) names += (names.empty() ? "" : ", ") + layer.name;
  r.log.push_back("Lop desktop-* da chen: " + std::to_string(layers.size()) +
                  (names.empty() ? "" : " (" + names + ")"));
  r.log.push_back("Hau to ?v= da bo: " + std::to_string(r.suffixesRemoved) +
                  "; lien ket phong chu da thay: " + std::to_string(r.fontLinksReplaced) +
                  "; preconnect da xoa: " + std::to_string(r.preconnectsRemoved));
  if (r.fontLinksReplaced == 0)
    r.log.push_back("  CANH BAO: khong thay the Google Fonts nao - kiem tra lai studio");
  if (layers.empty()) r.log.push_back("  CANH BAO: khong thay tep desktop-* nao canh cau noi");
  return r;
}

}  // namespace norvan::assemble
