/*
 * Tests for the helpers that turn host data into JavaScript source text, and for merging and
 * splitting browser engine switches. js::string, js::value and js::fill are checked for escaping
 * that stops a literal from ending early, breaking across lines or closing a script tag. An
 * exhaustive sweep covers every UTF-16 unit in both quote styles. The flag tests check that user
 * switches merge with the host's own without duplicates, and that splitting and joining round-trip
 * quoted values.
 */
#include <gtest/gtest.h>

#include <QJsonArray>
#include <QJsonObject>

#include "core/chromium_flags.hpp"
#include "core/js_literal.hpp"

using namespace norvan;

namespace {

// Builds a QString from raw UTF-16 units, so cases can hold NUL and lone surrogates that a normal
// literal could not carry.
QString units(std::initializer_list<char16_t> codes) {
  QString out;
  for (char16_t c : codes) out += QChar(c);
  return out;
}

}  // namespace

TEST(JsLiteral, EscapesWhatCouldEndOrBreakAScript) {
  const struct {
    const char* why;
    QString text;
    QString literal;
  } cases[] = {
      {"plain text stays readable", "Tiếng Việt 中文", "\"Tiếng Việt 中文\""},
      {"empty", "", "\"\""},
      {"both quotes and backslash", R"(a"b'c\d)", R"("a\"b\'c\\d")"},
      {"a backslash before a quote cannot unescape it", R"(\")", R"("\\\"")"},
      {"common controls", "a\nb\rc\td", R"("a\nb\rc\td")"},
      {"NUL before a digit is not an octal escape", units({0, u'1'}), R"("\u00001")"},
      {"other controls and DEL", units({1, 0x1b, 0x1f, 0x7f}), R"("\u0001\u001B\u001F\u007F")"},
      {"line and paragraph separators", units({0x2028, u'x', 0x2029}), R"("\u2028x\u2029")"},
      {"no closing script tag or comment opener", "</script><!--", R"("\u003C/script>\u003C!--")"},
      {"a pair outside the BMP stays", QString::fromUtf8("😀"), QString::fromUtf8("\"😀\"")},
      {"unpaired surrogates are escaped", units({0xd800, u'x', 0xdc00}), R"("\uD800x\uDC00")"},
      {"a reversed pair is two unpaired halves", units({0xdc00, 0xd800}), R"("\uDC00\uD800")"},
      {"a high surrogate at the end", units({u'a', 0xdbff}), R"("a\uDBFF")"},
  };
  for (const auto& c : cases) EXPECT_EQ(js::string(c.text), c.literal) << c.why;
  // Passing a single quote as the delimiter changes the surrounding quotes.
  EXPECT_EQ(js::string(u"it's", u'\''), R"('it\'s')");
}

TEST(JsLiteral, NoCodeUnitSurvivesRawWhereItWouldMatter) {
  // Every single UTF-16 unit, in both quote styles: what is left raw between
  // the quotes is never a quote, backslash, line break, control, '<' or half pair.
  for (char16_t c = 0;; ++c) {
    // Both delimiters are tried, and the check below refuses both quote characters raw whichever
    // one surrounds the text.
    for (QChar quote : {QChar(u'"'), QChar(u'\'')}) {
      const QString lit = js::string(QString(QChar(c)), quote);
      ASSERT_TRUE(lit.startsWith(quote) && lit.endsWith(quote)) << int(c);
      const QStringView inner = QStringView(lit).mid(1, lit.size() - 2);
      // A one-unit inside means the unit was left raw, so it must not be a dangerous unit; any
      // longer inside must be an escape that starts with a backslash.
      if (inner.size() == 1) {
        const char16_t u = inner[0].unicode();
        EXPECT_FALSE(u < 0x20 || u == 0x7f || u == 0x2028 || u == 0x2029 || u == u'<' ||
                     u == u'"' || u == u'\'' || u == u'\\' || QChar::isSurrogate(u))
            << int(c);
      } else {
        EXPECT_TRUE(inner.startsWith(u'\\')) << int(c);
      }
    }
    // The loop has no exit condition because c <= 0xffff always holds for a char16_t; breaking
    // after 0xffff visits every unit once without wrapping to 0.
    if (c == 0xffff) break;
  }
}

TEST(JsLiteral, JsonValuesWriteTheirStringsThroughTheEncoder) {
  // QJsonObject keeps keys sorted, so the output order is k"ey, list, name; the key with a quote
  // goes through the same escaper as the values.
  const QJsonObject value{{"name", "a</script>\u2028"},
                          {"list", QJsonArray{1, 2.5, true, QJsonValue()}},
                          {"k\"ey", QJsonObject{}}};
  EXPECT_EQ(js::value(value),
            R"({"k\"ey":{},"list":[1,2.5,true,null],"name":"a\u003C/script>\u2028"})");
  EXPECT_EQ(js::value(QJsonValue::Undefined), "null");
  // 1e300*1e300 overflows to infinity, which a literal cannot express, so it is written as null.
  EXPECT_EQ(js::value(QJsonValue(1e300 * 1e300)), "null") << "no Infinity in a literal";
  // 2^53-1, the largest integer a double holds exactly, must print with no exponent or fraction.
  EXPECT_EQ(js::value(QJsonValue(9007199254740991.0)), "9007199254740991");
}

TEST(JsLiteral, TemplatesTakeQuotedTextAndPlainNumbers) {
  // ${"a"} and ${'b'} insert the field as a string literal in that quote style; a bare ${n}
  // inserts it as a number, unchanged.
  EXPECT_EQ(js::fill(uR"(f(${"a"},${'b'},${n}))", {{"a", "x\"y"}, {"b", "it's"}, {"n", "42"}}),
            R"(f("x\"y",'it\'s',42))");
  // Braces without a leading $ stay plain text.
  EXPECT_EQ(js::fill(u"no fields {here}", {}), "no fields {here}");
  const struct {
    const char* why;
    const char16_t* pattern;
    const char* n;
  } refused[] = {
      {"unknown field", u"${missing}", "1"},
      {"unclosed field", u"f(${n", "1"},
      {"a number that is code", u"${n}", "1);alert(1"},
      {"an empty number", u"${n}", ""},
      {"a leading zero (octal)", u"${n}", "07"},
      {"a sign", u"${n}", "-1"},
  };
  // fill returns an empty optional when a field is unknown or unclosed, or when a number is not a
  // plain non-negative decimal without a leading zero.
  for (const auto& r : refused) EXPECT_FALSE(js::fill(r.pattern, {{"n", r.n}})) << r.why;
  // A lone 0 passes; only a zero followed by more digits is refused.
  EXPECT_EQ(js::fill(u"${n}", {{"n", "0"}}), "0");
}

TEST(ChromiumFlags, UserSwitchesJoinOursOnceEach) {
  // The host's own switches. Merged output keeps them first unless the user gives a value for one.
  const QStringList ours{"--autoplay-policy=no-user-gesture-required", "--disable-features=A"};
  const struct {
    const char* why;
    QStringList user;
    QStringList merged;
  } cases[] = {
      {"nothing from the user", {}, ours},
      {"a new switch is added",
       {"--ignore-gpu-blocklist"},
       {ours[0], ours[1], "--ignore-gpu-blocklist"}},
      {"a repeated switch appears once",
       {"--ignore-gpu-blocklist", "--ignore-gpu-blocklist", "-ignore-gpu-blocklist"},
       {ours[0], ours[1], "-ignore-gpu-blocklist"}},
      {"the user's value wins where ours stood",
       {"--autoplay-policy=user-gesture-required"},
       {"--autoplay-policy=user-gesture-required", ours[1]}},
      {"feature lists are united, not replaced",
       {"--disable-features=B,A", "--disable-features=C", "--enable-features=D"},
       {ours[0], "--disable-features=A,B,C", "--enable-features=D"}},
      {"the host's own earlier merge read back (a restart) changes nothing",
       {ours[0], "--disable-features=A,B", "--ignore-gpu-blocklist", "--ignore-gpu-blocklist"},
       {ours[0], "--disable-features=A,B", "--ignore-gpu-blocklist"}},
      {"plain arguments are kept once", {"x", "x", "y"}, {ours[0], ours[1], "x", "y"}},
  };
  // The table expects these rules. One or two dashes name the same switch, and the last spelling
  // wins. A user value replaces ours at our position. --disable-features lists are united in
  // first-seen order (A, then B, C). Merging an earlier merge again gives the same list.
  for (const auto& c : cases) EXPECT_EQ(mergeChromiumFlags(ours, c.user), c.merged) << c.why;
}

TEST(ChromiumFlags, VariableTextAndCommandLineAreSplitLikeTheEngineDoes) {
  // Any whitespace separates words; double quotes group "x y" and are removed, even when they
  // surround a whole word.
  EXPECT_EQ(splitChromiumFlags("  --a   --b=1\t--c=\"x y\" \"--d\"  "),
            (QStringList{"--a", "--b=1", "--c=x y", "--d"}));
  EXPECT_EQ(splitChromiumFlags(""), QStringList());
  // join quotes only the word that contains a space, and split reads the result back unchanged.
  EXPECT_EQ(joinChromiumFlags({"--a", "--c=x y"}), "--a \"--c=x y\"");
  EXPECT_EQ(splitChromiumFlags(joinChromiumFlags({"--a", "--c=x y"})),
            (QStringList{"--a", "--c=x y"}));

  // Everything after the --WEBENGINEARGS marker goes to the engine; the marker itself lands in
  // neither list.
  const auto split = splitWebEngineArguments(
      {"norvan", "-platform", "xcb", "--WEBENGINEARGS", "--ignore-gpu-blocklist", "--x=1"});
  EXPECT_EQ(split.application, (QStringList{"norvan", "-platform", "xcb"}));
  EXPECT_EQ(split.engine, (QStringList{"--ignore-gpu-blocklist", "--x=1"}));
  // Without the marker the engine list is empty.
  EXPECT_EQ(splitWebEngineArguments({"norvan"}).engine, QStringList());
}
