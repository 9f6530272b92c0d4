// The parameter tables: what the WebAssembly interface, the page's generated
// packing and the server's forms all rely on.
#include <gtest/gtest.h>

#include <cmath>
#include <set>
#include <string>
#include <vector>

#include "norvan/geometry.hpp"
#include "norvan/schema.hpp"
#include "operators.hpp"

namespace norvan {
namespace {

// Every field set away from its default, each to a different value in range.
struct Spread : schema::Visitor {
  // One counter across the whole walk, so consecutive fields get different values.
  int k = 0;
  // (k × 37) % 97 + 1 lies in 1..97, and dividing by 99 keeps the value strictly inside the range.
  // For example, k = 1 gives lo + 38/99 × (hi − lo).
  double next(double lo, double hi) { return lo + (hi - lo) * ((++k * 37) % 97 + 1) / 99.0; }
  void number(std::string_view, double& v, double lo, double hi) { v = next(lo, hi); }
  void flag(std::string_view, bool& v) { v = !v; }
  // Alternates between the last and the second-to-last index. It also advances k.
  void choice(std::string_view, int& v, const schema::Names& names, bool) {
    v = static_cast<int>(names.items().size()) - 1 - (k++ % 2);
  }
  void tuple(std::string_view, std::span<double> v, double lo, double hi, std::string_view) {
    for (double& x : v) x = next(lo, hi);
  }
  template <std::size_t N>
  void optionalTuple(std::string_view, std::optional<std::array<double, N>>& v, double lo,
                     double hi, std::string_view) {
    // Engages the optional so its values are packed too.
    v.emplace();
    for (double& x : *v) x = next(lo, hi);
  }
};

// Dotted names, and whether each default lies in its range.
struct Names : schema::PathVisitor {
  std::vector<std::string> names;
  std::vector<std::string> outOfRange;
  void check(std::string_view leaf, double v, double lo, double hi) {
    names.push_back(path(leaf));
    // A reversed range or a NaN value also counts as out of range.
    if (!(lo <= hi && v >= lo && v <= hi)) outOfRange.push_back(path(leaf));
  }
  void number(std::string_view leaf, double& v, double lo, double hi) { check(leaf, v, lo, hi); }
  void flag(std::string_view leaf, bool&) { names.push_back(path(leaf)); }
  void choice(std::string_view leaf, int& v, const schema::Names& n, bool none) {
    // A choice that allows none may hold −1. Otherwise it runs from 0 to the last index.
    check(leaf, v, none ? -1 : 0, static_cast<double>(n.items().size()) - 1);
  }
  void tuple(std::string_view leaf, std::span<double> v, double lo, double hi, std::string_view) {
    for (double x : v) check(leaf, x, lo, hi);
    // Checks every element, then keeps a single name entry for the whole tuple.
    names.resize(names.size() - v.size() + 1);
  }
  template <std::size_t N>
  void optionalTuple(std::string_view leaf, std::optional<std::array<double, N>>&, double, double,
                     std::string_view) {
    // Only the name is recorded. The default of an optional tuple is not range-checked.
    names.push_back(path(leaf));
  }
};

// Walks the record twice: once to check its defaults and names, once to fill every field before a
// pack/unpack round trip.
template <class P>
void expectSoundTable(const char* op) {
  SCOPED_TRACE(op);
  // Defaults in range, names unique.
  P defaults{};
  Names n;
  schema::walk(defaults, n);
  EXPECT_TRUE(n.outOfRange.empty()) << "default out of range: " << n.outOfRange.front();
  EXPECT_EQ(std::set<std::string>(n.names.begin(), n.names.end()).size(), n.names.size());
  // The flat layout round-trips every field.
  P p{};
  Spread s;
  schema::walk(p, s);
  // If Spread changed nothing, the round trip below would compare two defaults and prove nothing.
  ASSERT_NE(p, P{});
  const std::vector<double> flat = schema::pack(p);
  // The packed vector must have exactly the length the layout declares for the type.
  EXPECT_EQ(flat.size(), schema::flatSize<P>());
  P back{};
  ASSERT_TRUE(schema::unpack(flat.data(), back));
  EXPECT_EQ(back, p);
}

TEST(Schema, EveryOperatorTableHasDefaultsInRangeAndRoundTrips) {
// Expands to one expectSoundTable call per operator record listed in NORVAN_OPERATORS.
#define NORVAN_CHECK_TABLE(name, Record, fn) expectSoundTable<Record>(#name);
  NORVAN_OPERATORS(NORVAN_CHECK_TABLE)
#undef NORVAN_CHECK_TABLE
  // The server's records too.
  expectSoundTable<LensParams>("lens");
  expectSoundTable<PerspectiveParams>("perspective");
}

TEST(Schema, NestedRecordsHaveDottedNamesInLayoutOrder) {
  const auto names = [](auto p) {
    Names n;
    schema::walk(p, n);
    return n.names;
  };
  const auto hsl = names(HslParams{});
  // There are 24 names, running in layout order from red.h to magenta.l.
  ASSERT_EQ(hsl.size(), 24u);
  EXPECT_EQ(hsl[0], "red.h");  // keys of an unnamed keyed array sit at the top
  EXPECT_EQ(hsl[23], "magenta.l");
  const auto sel = names(SelectiveParams{});
  EXPECT_EQ(sel[0], "relative");
  EXPECT_EQ(sel[1], "bands.red.c");
  EXPECT_EQ(sel[36], "bands.black.k");
  const auto basic = names(BasicRender{});
  EXPECT_EQ(basic[0], "temp");  // the embedded sliders
  EXPECT_EQ(basic[14], "serverDone.texture");
  EXPECT_EQ(names(CurveStore{}), (std::vector<std::string>{"rgb", "lum", "r", "g", "b"}));
  // CurveStore packs 26 numbers under its 5 names.
  EXPECT_EQ(schema::flatSize<CurveStore>(), 26u);  // the brightness channel has its flag
}

TEST(Schema, UnpackRefusesChoicesOutOfRange) {
  struct Case {
    const char* why;
    double look, profile;
    bool ok;
  };
  const Case cases[] = {
      {"none", -1, 0, true},
      {"last look, last profile", 42, 2, true},
      {"past the last look", 43, 0, false},
      {"below none", -2, 0, false},
      {"not a whole index", 1.5, 0, false},
      {"profile cannot be none", 0, -1, false},
      {"NaN", std::nan(""), 0, false},
  };
  // Looks are indices 0..42, and −1 means none.
  ASSERT_EQ(lookCodes().size(), 43u);
  for (const Case& c : cases) {
    // The flat layout is look, then a middle value of 50, then profile.
    const double flat[] = {c.look, 50, c.profile};
    LookParams p;
    EXPECT_EQ(schema::unpack(flat, p), c.ok) << c.why;
  }
}

}  // namespace
}  // namespace norvan
