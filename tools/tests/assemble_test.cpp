/*
 * Exercises assemblePage on small synthetic pages. The tests cover where the bridge and layers
 * land, that a second run changes nothing, several </body> strings, the cache-busting and font
 * rewrites, the warnings, each refusal with its exact message, the character count and very long
 * tags. studioPage pads the body with 10000 spaces so every page it builds passes the truncation
 * check, and kBridge has 130 characters, over the bridge's 100.
 */
#include <gtest/gtest.h>

#include "assemble.hpp"

using norvan::assemble::assemblePage;
using norvan::assemble::Script;

namespace {

// A studio page long enough to pass the truncation check.
std::string studioPage(const std::string& head, const std::string& body) {
  return "<!doctype html><html><head>" + head + "</head><body>" + body + std::string(10000, ' ') +
         "</body></html>";
}
const Script kBridge{"desktop-bridge.js", "/*bridge*/" + std::string(120, 'b')};
const std::vector<Script> kLayers{{"desktop-10-a.js", "A()"}, {"desktop-20-b.js", "B()"}};

}  // namespace

TEST(Assemble, InsertsBridgeAfterFirstHeadTagAndLayersBeforeLastBody) {
  const auto r = assemblePage({"studio.html", studioPage("<title>x</title>", "<header>h</header>")},
                              kBridge, kLayers);
  ASSERT_TRUE(r.ok) << r.error;
  const auto head = r.page.find("<head>");
  // "<head>" is six bytes, so the bridge block must start right at the end of the first head tag,
  // and the <header> in the body must not be taken for it.
  EXPECT_EQ(r.page.find("\n<!-- NORVIK_DESKTOP_BRIDGE -->\n<script>\n/*bridge*/"), head + 6);
  const auto a =
      r.page.find("<!-- NORVIK_DESKTOP_EXTRA: desktop-10-a.js -->\n<script>\nA()\n</script>");
  const auto b = r.page.find("<!-- NORVIK_DESKTOP_EXTRA: desktop-20-b.js -->");
  ASSERT_NE(a, std::string::npos);
  EXPECT_LT(a, b);
  // The layers sit before the one </body>, and that close tag is still unique after assembly.
  EXPECT_LT(b, r.page.rfind("</body>"));
  EXPECT_EQ(r.page.rfind("</body>"), r.page.find("</body>"));
}

TEST(Assemble, SecondRunOnItsOwnOutputIsUnchanged) {
  const auto first = assemblePage({"studio.html", studioPage("", "")}, kBridge, kLayers);
  ASSERT_TRUE(first.ok);
  // The first output, fed back under another name, must be recognised by its marker and returned
  // byte for byte.
  const auto second = assemblePage({"index.html", first.page}, kBridge, kLayers);
  ASSERT_TRUE(second.ok);
  EXPECT_TRUE(second.unchanged);
  EXPECT_EQ(second.page, first.page);
  EXPECT_EQ(second.log.front(), "Da co cau noi trong studio, bo qua.");
}

TEST(Assemble, TwoBodyClosesUseTheLastAndWarn) {
  // The string inside the script makes two </body> in the page, so the block must go before the
  // second one and the warning must lead the log.
  const auto r = assemblePage({"studio.html", studioPage("", "<script>var s='</body>';</script>")},
                              kBridge, kLayers);
  ASSERT_TRUE(r.ok);
  EXPECT_LT(r.page.find("</body>"), r.page.find("NORVIK_DESKTOP_EXTRA"));
  EXPECT_EQ(r.page.find("NORVIK_DESKTOP_EXTRA: desktop-20-b.js") < r.page.rfind("</body>"), true);
  ASSERT_FALSE(r.log.empty());
  EXPECT_EQ(r.log.front().rfind("  CANH BAO: co 2 chuoi </body>, dung cai CUOI CUNG (offset ", 0),
            0u);
}

TEST(Assemble, RemovesCacheBustingAndReplacesFontLinks) {
  // Two preconnects to the font hosts, a font stylesheet with href before rel, a local stylesheet,
  // two digit suffixes and one non-digit suffix.
  const std::string head =
      R"(<link rel="preconnect" href="https://fonts.googleapis.com">)"
      R"(<link rel="preconnect" href="https://fonts.gstatic.com" crossorigin>)"
      R"(<link href="https://fonts.googleapis.com/css2?family=Inter:wght@400;600&display=swap" rel="stylesheet">)"
      R"(<link rel="stylesheet" href="zelto.css?v=123"><script src="zelto.js?v=9"></script>)"
      R"(<script src="other.js?v=abc"></script>)";
  const auto r = assemblePage({"studio.html", studioPage(head, "")}, kBridge, kLayers);
  ASSERT_TRUE(r.ok);
  EXPECT_EQ(r.suffixesRemoved, 2);
  EXPECT_EQ(r.fontLinksReplaced, 1);
  EXPECT_EQ(r.preconnectsRemoved, 2);
  EXPECT_NE(r.page.find(R"(<link rel="stylesheet" href="fonts/inter.css">)"), std::string::npos);
  EXPECT_NE(r.page.find(R"(href="zelto.css")"), std::string::npos);
  EXPECT_NE(r.page.find("other.js?v=abc"), std::string::npos)
      << "only digit suffixes are cache-busting";
  EXPECT_EQ(r.page.find("fonts.g"), std::string::npos);
}

TEST(Assemble, WarnsWhenNoFontLinkAndNoLayers) {
  // A page with no Google Fonts link and no layers still assembles, with one warning for each.
  const auto r = assemblePage({"studio.html", studioPage("", "")}, kBridge, {});
  ASSERT_TRUE(r.ok);
  EXPECT_NE(std::find(r.log.begin(), r.log.end(),
                      "  CANH BAO: khong thay the Google Fonts nao - kiem tra lai studio"),
            r.log.end());
  EXPECT_NE(std::find(r.log.begin(), r.log.end(),
                      "  CANH BAO: khong thay tep desktop-* nao canh cau noi"),
            r.log.end());
}

struct RefusalCase {
  const char* why;
  Script studio;
  Script bridge;
  std::vector<Script> layers;
  const char* message;
};

TEST(Assemble, RefusesBadInputsWithTheirMessages) {
  // The 39 in the first message is the character count of its six tags: 6+6+7+6+7+7.
  const std::vector<RefusalCase> cases{
      {"studio page too short",
       {"studio.html", "<html><head></head><body></body></html>"},
       kBridge,
       {},
       "LOI: studio.html chi co 39 ky tu - nghi la rong/cut, dung lai."},
      {"bridge too short",
       {"studio.html", studioPage("", "")},
       {"desktop-bridge.js", "x"},
       {},
       "LOI: desktop-bridge.js chi co 1 ky tu - nghi la rong/cut, dung lai."},
      {"no body close",
       {"studio.html", "<html><head></head>" + std::string(10000, ' ')},
       kBridge,
       {},
       "LOI: studio.html khong co </body> - khong chen duoc cac lop desktop-*."},
      {"bridge closes its script",
       {"studio.html", studioPage("", "")},
       {"desktop-bridge.js", std::string(200, ' ') + "</SCRIPT>"},
       {},
       "LOI: desktop-bridge.js co chuoi '</script' - phai viet thanh '<\\/script'."},
      {"layer closes its script",
       {"studio.html", studioPage("", "")},
       kBridge,
       {{"desktop-x.js", "a='</script>'"}},
       "LOI: desktop-x.js co chuoi '</script' - phai viet thanh '<\\/script'."},
      {"empty layer",
       {"studio.html", studioPage("", "")},
       kBridge,
       {{"desktop-y.js", ""}},
       "LOI: desktop-y.js rong - dung lai."},
  };
  // Each refusal must also leave page empty.
  for (const auto& c : cases) {
    const auto r = assemblePage(c.studio, c.bridge, c.layers);
    EXPECT_FALSE(r.ok) << c.why;
    EXPECT_EQ(r.error, c.message) << c.why;
    EXPECT_TRUE(r.page.empty()) << c.why;
  }
}

TEST(Assemble, CountsCharactersNotBytes) {
  // 9999 two-byte characters inside the page: well over 10000 bytes, under 10000 characters.
  std::string body;
  // 9960 two-byte characters plus 26 bytes of tags make 9986 characters but 19946 bytes, so only a
  // byte count would pass the 10000 threshold.
  for (int i = 0; i < 9960; ++i) body += "\xC3\xA0";
  const auto r = assemblePage({"s.html", "<head></head><body>" + body + "</body>"}, kBridge, {});
  EXPECT_FALSE(r.ok);
}

// A regular-expression scanner recursed once per character and overflowed
// the stack on tags of some tens of kilobytes.
TEST(Assemble, LongTagsAndAttributesAreScannedWithoutRecursion) {
  // Values of 400000 characters in quoted, unquoted and data attributes and a 50000-digit ?v=
  // suffix are all scanned in linear time; the icon link must come through untouched.
  const std::string longQuery(400'000, 'a');
  const std::string head =
      "<link rel=\"stylesheet\" href=\"https://fonts.googleapis.com/css2?family=" + longQuery +
      "\">" + "<link rel=preconnect href=https://fonts.gstatic.com/" + longQuery + ">" +
      "<link data-x='" + longQuery + "' rel=\"icon\" href=\"favicon.ico\">" +
      "<script src=\"app.js?v=" + std::string(50'000, '7') + "\"></script>";
  const auto r = assemblePage({"studio.html", studioPage(head, "")}, kBridge, kLayers);
  ASSERT_TRUE(r.ok) << r.error;
  // Only the stylesheet with the font prefix is replaced, only the gstatic preconnect is removed,
  // and the long digit suffix counts once.
  EXPECT_EQ(r.fontLinksReplaced, 1);
  EXPECT_EQ(r.preconnectsRemoved, 1);
  EXPECT_EQ(r.suffixesRemoved, 1);
  EXPECT_NE(r.page.find("<link rel=\"stylesheet\" href=\"fonts/inter.css\">"), std::string::npos);
  EXPECT_NE(r.page.find("href=\"favicon.ico\""), std::string::npos);
  EXPECT_NE(r.page.find("<script src=\"app.js\"></script>"), std::string::npos);
  EXPECT_EQ(r.page.find("gstatic"), std::string::npos);
}
