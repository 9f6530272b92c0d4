// The SIMD rows of the colour operators against their scalar rows: the same
// bytes on random rows of every tail length, in place too, and on every
// colour the operator can see (all 2^24, for one strong setting each).
#include <gtest/gtest.h>

#include <functional>

#include "colour_rows.hpp"

namespace norvan {
namespace {

using Row = std::function<void(const std::uint8_t*, std::uint8_t*, int)>;

// State of a 32-bit linear congruential generator with a fixed start, so every run draws the same
// rows; it is shared by all tests in this file, so the rows a test sees depend on how many bytes
// earlier calls drew.
std::uint32_t seed = 2024;
std::uint8_t nextByte() {
  seed = seed * 1664525u + 1013904223u;
  // Takes the top eight bits, the best mixed ones of a power-of-two-modulus generator; its low
  // bits cycle with short periods.
  return static_cast<std::uint8_t>(seed >> 24);
}

// Rows of widths 1..37 with random pixels; greys and primaries are mixed in,
// since the hue maths branches on them.
void expectSameRows(const Row& scalar, const Row& simd, const std::string& what) {
  for (int w = 1; w <= 37; ++w) {
    std::vector<std::uint8_t> src(4 * w);
    for (auto& b : src) b = nextByte();
    // Every third pixel may become a special case: a quarter of the byte values make it grey,
    // another quarter set green equal to red, and the rest leave it random.
    for (int x = 0; x < w; x += 3) {
      const std::uint8_t v = src[4 * x];
      switch (nextByte() % 4) {
        case 0:
          src[4 * x + 1] = src[4 * x + 2] = v;  // grey
          break;
        case 1:
          src[4 * x + 1] = v;  // red and green tie for the maximum
          break;
        default:
          break;
      }
    }
    // want starts at zero and got at 7, so a byte the SIMD row never writes shows up as a mismatch
    // instead of agreeing by chance.
    std::vector<std::uint8_t> want(src.size()), got(src.size(), 7);
    scalar(src.data(), want.data(), w);
    simd(src.data(), got.data(), w);
    ASSERT_EQ(got, want) << what << ", width " << w;
    // Runs last because it overwrites src; want was computed from the untouched input, so this
    // checks that aliased source and destination give the same bytes as separate buffers.
    simd(src.data(), src.data(), w);
    ASSERT_EQ(src, want) << what << ", in place, width " << w;
  }
}

// Every colour once (alpha varying), through both rows, in rows of 4096.
void expectSameOnEveryColour(const Row& scalar, const Row& simd, const std::string& what) {
  constexpr int kW = 4096;
  std::vector<std::uint8_t> src(4 * kW), want(4 * kW), got(4 * kW);
  // 4096 rows of 4096 pixels cover colours 0 to 2^24 - 1 exactly once, since 4096 divides 2^24;
  // the last row starts at 16773120.
  for (std::uint32_t first = 0; first < (1u << 24); first += kW) {
    for (int x = 0; x < kW; ++x) {
      const std::uint32_t c = first + static_cast<std::uint32_t>(x);
      // Channel 0 takes the low byte of the colour number, channel 1 the middle byte and channel 2
      // the high byte, so colour 0x123456 becomes the pixel 0x56, 0x34, 0x12.
      src[4 * x] = static_cast<std::uint8_t>(c);
      src[4 * x + 1] = static_cast<std::uint8_t>(c >> 8);
      src[4 * x + 2] = static_cast<std::uint8_t>(c >> 16);
      // The cast keeps x modulo 256, so each alpha value appears 16 times per row.
      src[4 * x + 3] = static_cast<std::uint8_t>(x);
    }
    scalar(src.data(), want.data(), kW);
    simd(src.data(), got.data(), kW);
    ASSERT_EQ(got, want) << what << ", colours from " << first;
  }
}

// Pairs each of the eight band centres with that band's amounts and lets hsl::bands build the
// prepared bands that both rows read.
std::vector<hsl::Band> hslBands(const HslParams& p) {
  std::array<HslBandAt, 8> at;
  for (int i = 0; i < 8; ++i) at[i] = {kHslCentres[i], p.bands[i]};
  return hsl::bands(at);
}

HslParams allHslBands() {
  HslParams p;
  // Mixed signs and sizes keep every band active: band 0 gets {30, 60, -45}, band 1 {-39, 43, 0}
  // and band 7 {-93, -59, 0}, all within ±100.
  for (int i = 0; i < 8; ++i)
    p.bands[i] = {(i % 2 ? -1.0 : 1.0) * (30 + 9 * i), 60.0 - 17 * i, (i % 3 - 1) * 45.0};
  return p;
}

TEST(ColourRows, HslSimdRowGivesTheScalarBytes) {
  HslParams strong;
  for (auto& b : strong.bands) b = {100, 100, 100};
  HslParams weakest;
  for (auto& b : weakest.bands) b = {-100, -100, -100};
  HslParams one;
  one.bands[3] = {15, -40, 20};
  // Four settings: the mixed one, every band at +100, every band at -100, and a lone change to
  // band 3; only the mixed one is then run over every colour.
  for (const HslParams& p : {allHslBands(), strong, weakest, one}) {
    const auto bands = hslBands(p);
    expectSameRows([&](auto s, auto d, int w) { hsl::rowScalar(bands, s, d, w); },
                   [&](auto s, auto d, int w) { hsl::rowSimd(bands, s, d, w); }, "hsl");
  }
  const auto bands = hslBands(allHslBands());
  expectSameOnEveryColour([&](auto s, auto d, int w) { hsl::rowScalar(bands, s, d, w); },
                          [&](auto s, auto d, int w) { hsl::rowSimd(bands, s, d, w); },
                          "hsl, eight bands");
}

SelectiveParams allSelective(bool relative) {
  SelectiveParams p;
  p.relative = relative;
  // Nine bands of four values each; band 0 gets {20, 50, -70, -50} and band 8 {84, -38, 70, -50},
  // so positive and negative amounts meet in one setup.
  for (int i = 0; i < 9; ++i)
    p.bands[i] = {(i % 2 ? -1.0 : 1.0) * (20 + 8 * i), 50.0 - 11 * i, (i % 3 - 1) * 70.0,
                  (i % 4 - 2) * 25.0};
  return p;
}

TEST(ColourRows, SelectiveSimdRowGivesTheScalarBytes) {
  SelectiveParams onlyK;
  // Only the fourth value of two bands is set, one up and one down, and everything else keeps its
  // default.
  onlyK.bands[8] = {0, 0, 0, 100};
  onlyK.bands[0] = {0, 0, 0, -100};
  // Both modes of the mixed setting run, since relative and absolute are separate settings of the
  // same bands.
  for (const SelectiveParams& p : {allSelective(true), allSelective(false), onlyK}) {
    const auto s = selective::setup(p);
    expectSameRows([&](auto src, auto d, int w) { selective::rowScalar(s, src, d, w); },
                   [&](auto src, auto d, int w) { selective::rowSimd(s, src, d, w); },
                   p.relative ? "selective, relative" : "selective, absolute");
  }
  // Every colour, for the rough test that spares bands no pixel of a group
  // can reach.
  const auto s = selective::setup(allSelective(false));
  expectSameOnEveryColour([&](auto src, auto d, int w) { selective::rowScalar(s, src, d, w); },
                          [&](auto src, auto d, int w) { selective::rowSimd(s, src, d, w); },
                          "selective, every band");
}

// A band's weight depends on the colour alone, so comparing it on every colour
// proves the SIMD weights equal for every setting of the sliders.
TEST(ColourRows, SelectiveWeightsAreTheScalarWeights) {
  // The same 4096-row sweep over all 2^24 colours as expectSameOnEveryColour; alpha stays zero
  // because only the three colour bytes are written, and selWeight takes just those three.
  constexpr int kW = 4096;
  std::vector<std::uint8_t> px(4 * kW);
  std::vector<float> got(kW);
  for (std::uint32_t first = 0; first < (1u << 24); first += kW) {
    for (int x = 0; x < kW; ++x) {
      const std::uint32_t c = first + static_cast<std::uint32_t>(x);
      for (int k = 0; k < 3; ++k) px[4 * x + k] = static_cast<std::uint8_t>(c >> (8 * k));
    }
    for (int band = 0; band < 9; ++band) {
      // Each of the nine bands is weighed over the whole row by the SIMD path, and then each pixel
      // is checked against the scalar weight narrowed to float; ASSERT_EQ demands bit-equal
      // floats, not a tolerance.
      selective::weightRowSimd(static_cast<SelBand>(band), px.data(), got.data(), kW);
      for (int x = 0; x < kW; ++x) {
        const float want = static_cast<float>(
            selWeight(static_cast<SelBand>(band), px[4 * x], px[4 * x + 1], px[4 * x + 2]));
        ASSERT_EQ(got[x], want) << "band " << band << ", colour " << first + x;
      }
    }
  }
}

// Every zone and the global pass carry non-zero values, and blend and balance sit away from the 0,
// 100 and -100 used elsewhere, so no part of the grade is idle in the every-colour run.
GradeParams strongGrade() {
  return {.shadows = {200, 0.8, -40},
          .midtones = {35, 0.5, 20},
          .highlights = {300, 1, 60},
          .global = {120, 0.4, -15},
          .blend = 70,
          .balance = -35};
}

TEST(ColourRows, GradeSimdRowGivesTheScalarBytes) {
  // Four settings: the strong one; shadows and highlights at opposite extreme lightness with blend
  // and balance at 100; a midtone-only one with blend 0 and balance -100; and all defaults.
  const GradeParams sets[] = {
      strongGrade(),
      {.shadows = {0, 1, 100}, .highlights = {180, 1, -100}, .blend = 100, .balance = 100},
      {.midtones = {90, 0.3, 0}, .blend = 0, .balance = -100},  // no global pass
      {},
  };
  for (const GradeParams& p : sets) {
    const auto s = grade::setup(p);
    expectSameRows([&](auto src, auto d, int w) { grade::rowScalar(s, src, d, w); },
                   [&](auto src, auto d, int w) { grade::rowSimd(s, src, d, w); }, "grade");
  }
  const auto s = grade::setup(strongGrade());
  expectSameOnEveryColour([&](auto src, auto d, int w) { grade::rowScalar(s, src, d, w); },
                          [&](auto src, auto d, int w) { grade::rowSimd(s, src, d, w); },
                          "grade, every zone");
}

TEST(ColourRows, FilterChainSimdRowGivesTheScalarBytes) {
  // Every look with every profile, and chains that end on a table or start
  // with a matrix.
  std::vector<std::vector<FilterOp>> chains = {
      {{FilterKind::Brightness, 1.3}, {FilterKind::Contrast, 0.7}},
      {{FilterKind::HueRotate, 140}, {FilterKind::Sepia, 0.6}, {FilterKind::Brightness, 0.8}},
      {},
  };
  // Each look is appended to each of three profiles at amount 65, so this loop adds three chains
  // per look after the three hand-written ones.
  for (const Look& look : looks())
    for (Profile pr : {Profile::Standard, Profile::BlackWhite, Profile::Basic}) {
      auto chain = profileChain(pr);
      const auto more = lookChain(look, 65);
      chain.insert(chain.end(), more.begin(), more.end());
      chains.push_back(chain);
    }
  for (const auto& chain : chains) {
    // The plan is built once per chain and shared by both rows, so any difference comes from the
    // row code and not from the planning.
    const auto plan = filters::plan(chain);
    expectSameRows([&](auto s, auto d, int w) { filters::rowScalar(plan, s, d, w); },
                   [&](auto s, auto d, int w) { filters::rowSimd(plan, s, d, w); }, "filters");
  }
  auto chain = profileChain(Profile::Basic);
  // A single combination, the Basic profile with look C07 at amount 80, stands for all chains in
  // the every-colour run.
  const auto more = lookChain(*findLook("C07"), 80);
  chain.insert(chain.end(), more.begin(), more.end());
  const auto plan = filters::plan(chain);
  expectSameOnEveryColour([&](auto s, auto d, int w) { filters::rowScalar(plan, s, d, w); },
                          [&](auto s, auto d, int w) { filters::rowSimd(plan, s, d, w); },
                          "a look with its profile");
}

}  // namespace
}  // namespace norvan
