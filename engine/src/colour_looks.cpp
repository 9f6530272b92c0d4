// The looks and profiles of the Filters block as filter-function chains.
#include <algorithm>
#include <array>
#include <limits>

#include "norvan/colour.hpp"

namespace norvan {

namespace {

// NaN marks a filter function that a look or profile leaves out. lookChain tests for it through
// has(), because NaN is the only value that compares unequal to itself.
constexpr double kNo = std::numeric_limits<double>::quiet_NaN();

// code, saturate, contrast, brightness, hue-rotate, sepia, grayscale
constexpr Look kLooks[] = {
    {"P01", 1.05, 1.04, 1.02, 2, .04, kNo}, {"P02", .92, 1.06, 1.03, -4, .10, kNo},
    {"P03", 1.12, 1.02, 1.04, 6, 0, kNo},   {"P04", .85, 1.10, 1.01, -8, .14, kNo},
    {"P05", 1.02, 1.12, .98, 4, .06, kNo},  {"P06", 1.18, 1.05, 1.05, 10, 0, kNo},
    {"P07", .78, 1.14, 1.02, -2, .18, kNo}, {"P08", 1.08, 1.08, 1.00, -6, .08, kNo},
    {"P09", .95, 1.16, 1.03, 8, .05, kNo},  {"C01", .88, 1.18, .96, -12, .06, kNo},
    {"C02", 1.06, 1.22, .98, -18, 0, kNo},  {"C03", .72, 1.26, .94, -24, .10, kNo},
    {"C04", 1.14, 1.16, 1.02, 12, 0, kNo},  {"C05", .94, 1.30, .92, -15, .08, kNo},
    {"C06", 1.20, 1.12, 1.00, 18, 0, kNo},  {"C07", .80, 1.24, .97, -30, .12, kNo},
    {"C08", 1.02, 1.28, .95, -8, .04, kNo}, {"C09", 1.10, 1.20, 1.04, 22, 0, kNo},
    {"C10", .90, 1.34, .93, -20, .14, kNo}, {"L01", .96, 1.02, 1.06, 4, .12, kNo},
    {"L02", .88, .98, 1.10, -2, .18, kNo},  {"L03", 1.04, 1.06, 1.04, 8, .06, kNo},
    {"L04", .80, 1.00, 1.12, -6, .22, kNo}, {"L05", 1.10, 1.04, 1.02, 12, .04, kNo},
    {"L06", .92, 1.08, 1.08, 2, .10, kNo},  {"L07", 1.00, .96, 1.14, -10, .16, kNo},
    {"L08", 1.06, 1.10, 1.00, 6, .08, kNo}, {"LS01", 1.16, 1.10, 1.02, -6, 0, kNo},
    {"LS02", 1.24, 1.06, .98, 8, 0, kNo},   {"LS03", 1.08, 1.18, 1.04, -12, .04, kNo},
    {"LS04", 1.30, 1.12, 1.00, 14, 0, kNo}, {"V01", 1.34, 1.08, 1.04, 20, 0, kNo},
    {"V02", 1.42, 1.14, 1.00, -25, 0, kNo}, {"V03", 1.28, 1.20, .98, 40, 0, kNo},
    {"V04", 1.50, 1.10, 1.06, -40, 0, kNo}, {"V05", 1.36, 1.16, 1.02, 60, 0, kNo},
    {"V06", 1.44, 1.06, 1.00, -60, 0, kNo}, {"V07", 1.30, 1.24, .96, 80, 0, kNo},
    {"V08", 1.38, 1.12, 1.05, -80, 0, kNo}, {"V09", 1.46, 1.18, 1.01, 100, 0, kNo},
    {"V10", 1.26, 1.28, .99, -100, 0, kNo}, {"B01", kNo, 1.12, 1.02, kNo, kNo, 1},
    {"B02", kNo, 1.32, .96, kNo, kNo, 1},
};

// The profiles use the same columns as kLooks. The B&W profile leaves out saturate, hue-rotate and
// sepia, sets grayscale to 1, and profileChain always runs it at amount 100.
constexpr Look kProfileBW{"B&W", kNo, 1.10, 1.02, kNo, kNo, 1};
constexpr Look kProfileBasic{"Basic", 1.06, 1.08, 1.02, 0, 0, kNo};

// False only for NaN (kNo), since every other double equals itself.
bool has(double v) {
  return v == v;
}

}  // namespace

std::span<const Look> looks() {
  return kLooks;
}

// Built at compile time from kLooks, so codes[i] is always kLooks[i].code, and an index into
// lookCodes() also indexes looks() and LookParams::look.
std::span<const std::string_view> lookCodes() {
  static constexpr auto codes = [] {
    std::array<std::string_view, std::size(kLooks)> c{};
    for (std::size_t i = 0; i < c.size(); ++i) c[i] = kLooks[i].code;
    return c;
  }();
  return codes;
}

// Linear search that returns the first entry whose code matches, or nullptr when no entry does.
const Look* findLook(std::string_view code) {
  for (const Look& l : kLooks)
    if (l.code == code) return &l;
  return nullptr;
}

// Scales each present function by amount / 100, starting from its identity. Saturate, contrast and
// brightness move away from 1; grayscale, hue-rotate and sepia move away from 0. For example,
// P01's saturate 1.05 at amount 50 gives 1 + 0.05 × 0.5 = 1.025, and V02's hue -25 at amount 50
// gives -12.5. Amount 0 gives identities, and amounts above 100 go past the look's values.
std::vector<FilterOp> lookChain(const Look& look, double amount) {
  const double a = amount / 100;
  std::vector<FilterOp> chain;
  // The chain order is fixed here, from grayscale first to sepia last, whatever the table's column
  // order. Filters apply in chain order, so moving a line changes the output.
  if (has(look.g)) chain.push_back({FilterKind::Grayscale, roundTo(look.g * a, 3)});
  if (has(look.s)) chain.push_back({FilterKind::Saturate, roundTo(1 + (look.s - 1) * a, 3)});
  if (has(look.c)) chain.push_back({FilterKind::Contrast, roundTo(1 + (look.c - 1) * a, 3)});
  if (has(look.b)) chain.push_back({FilterKind::Brightness, roundTo(1 + (look.b - 1) * a, 3)});
  if (has(look.h)) chain.push_back({FilterKind::HueRotate, roundTo(look.h * a, 1)});
  if (has(look.e)) chain.push_back({FilterKind::Sepia, roundTo(look.e * a, 3)});
  return chain;
}

// Standard, and any other value, gives an empty chain.
std::vector<FilterOp> profileChain(Profile p) {
  switch (p) {
    case Profile::BlackWhite:
      return lookChain(kProfileBW, 100);
    case Profile::Basic:
      return lookChain(kProfileBasic, 100);
    default:
      return {};
  }
}

void applyLook(ConstImageView src, ImageView dst, const Look* look, double amount,
               Profile profile) {
  // The profile's functions come first and the look's are appended, so the look acts on the
  // profile's result. A null look leaves the profile alone.
  std::vector<FilterOp> chain = profileChain(profile);
  if (look) {
    const auto more = lookChain(*look, amount);
    chain.insert(chain.end(), more.begin(), more.end());
  }
  applyFilterChain(src, dst, chain);
}

void applyLook(ConstImageView src, ImageView dst, const LookParams& p) {
  const auto all = looks();
  // An out-of-range look index such as -1 means no look. An out-of-range profile index falls back
  // to Standard, which adds no functions.
  const Look* look = p.look >= 0 && p.look < static_cast<int>(all.size()) ? &all[p.look] : nullptr;
  const Profile profile = p.profile >= 0 && p.profile < static_cast<int>(kProfileNames.size())
                              ? static_cast<Profile>(p.profile)
                              : Profile::Standard;
  applyLook(src, dst, look, p.amount, profile);
}

}  // namespace norvan
