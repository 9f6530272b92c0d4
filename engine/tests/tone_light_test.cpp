// The light bake against reference maths in double precision.
#include <gtest/gtest.h>

#include <cmath>

#include "fixtures.hpp"
#include "light_rows.hpp"
#include "norvan/tone.hpp"

namespace norvan {
namespace {

// Rounds half away from zero, then clamps to the byte range. So 300.2 gives 255, 72.5 gives 73,
// and -3.7 gives 0.
int refByte(double v) {
  return static_cast<int>(std::clamp(roundHalfAway(v), 0.0, 255.0));
}

// Brightness, contrast, saturate with their published definitions, each
// rounded and clamped, then the temperature/tint offsets.
std::array<int, 3> referenceBake(const std::uint8_t* px, const LightParams& p) {
  // The factors come from adjFilterFactors, the function the bake itself reads, so this reference
  // checks only the per-pixel maths. The slider formulas are checked by the FilterFactors test.
  const FilterFactors f = adjFilterFactors(p);
  double c[3];
  // Channels are done one by one: brightness, then contrast around 127.5. Each result is rounded
  // to a whole byte before the next step. For example, 100 at brightness 1.5 gives 150, and
  // contrast 2 then gives (150 - 127.5) * 2 + 127.5 = 172.5, which becomes 173.
  for (int i = 0; i < 3; ++i) {
    const int b = refByte(px[i] * f.brightness);
    c[i] = refByte((b - 127.5) * f.contrast + 127.5);
  }
  const double s = f.saturate;
  // Every row sums to 1 whatever s is, so a grey pixel stays grey. At s = 1 the matrix is the
  // identity. At s = 0 each row is the weights 0.213, 0.715, 0.072, so pure red becomes 0.213 *
  // 255 = 54.3, which rounds to 54 in every channel.
  const double m[9] = {0.213 + 0.787 * s, 0.715 - 0.715 * s, 0.072 - 0.072 * s,
                       0.213 - 0.213 * s, 0.715 + 0.285 * s, 0.072 - 0.072 * s,
                       0.213 - 0.213 * s, 0.715 - 0.715 * s, 0.072 + 0.928 * s};
  int o[3];
  for (int i = 0; i < 3; ++i)
    o[i] = refByte(m[i * 3] * c[0] + m[i * 3 + 1] * c[1] + m[i * 3 + 2] * c[2]);
  // Each unit of temperature adds 0.306 to red and takes 0.306 from blue, and tint takes 0.306 per
  // unit from green. Temperature 50 gives plus or minus 15.3, so 100 becomes 115 and 85. Tint 100
  // turns 100 into 69.4, which rounds to 69.
  return {refByte(o[0] + 0.306 * p.temperature), refByte(o[1] - 0.306 * p.tint),
          refByte(o[2] - 0.306 * p.temperature)};
}

// A tolerance of 1e-12 means each factor must be the three-decimal value itself, not just close to
// it. A factor left unrounded would fail the "seventh" case.
TEST(FilterFactors, FollowTheSliderFormulasRoundedToThreeDecimals) {
  struct Case {
    const char* why;
    LightParams p;
    FilterFactors want;
  };
  const Case cases[] = {
      {"all zero is the identity", {}, {1, 1, 1}},
      {"exposure and both tone sliders brighten",
       {.exposure = 10, .highlights = 20, .shadows = 15},
       {1.15, 1, 1}},
      {"a seventh is rounded to three decimals", {.shadows = 1}, {1.001, 1, 1}},
      {"vibrance counts 0.6", {.saturation = 10, .vibrance = 50}, {1, 1, 1.4}},
      {"contrast", {.contrast = -40}, {1, 0.6, 1}},
      {"brightness never goes below zero",
       {.exposure = -100, .highlights = -100, .shadows = -100},
       {0, 1, 1}},
      {"saturate never goes below zero", {.saturation = -100, .vibrance = -100}, {1, 1, 0}},
  };
  // All three factors are compared for every case, so a slider must leave the factors it does not
  // drive at exactly 1.
  for (const Case& c : cases) {
    const FilterFactors f = adjFilterFactors(c.p);
    EXPECT_NEAR(f.brightness, c.want.brightness, 1e-12) << c.why;
    EXPECT_NEAR(f.contrast, c.want.contrast, 1e-12) << c.why;
    EXPECT_NEAR(f.saturate, c.want.saturate, 1e-12) << c.why;
  }
}

TEST(LightBake, MatchesReferenceMathsWithinOneLevel) {
  // The third argument matches the alpha of 200 that the loop below expects to find unchanged
  // after the bake.
  const Image src = test::gradientImage(16, 16, 200);
  // The cases run from the identity to every slider at an end, including the all -100 set that
  // drives brightness to 0.
  const LightParams cases[] = {
      {},
      {.exposure = 35, .contrast = 20},
      {.exposure = -60, .contrast = -30, .saturation = 40},
      {.highlights = 50, .shadows = -20, .temperature = 40, .tint = -25},
      {.contrast = 100, .saturation = -100, .vibrance = 30},
      {.exposure = -100, .highlights = -100, .shadows = -100, .temperature = 100, .tint = 100},
  };
  for (const LightParams& p : cases) {
    Image dst(16, 16);
    lightBake(src.view(), dst.view(), p);
    int worst = 0;
    // The loop steps four bytes per pixel. worst keeps the largest RGB difference from the
    // double-precision reference over the whole image, and the bake may be off by at most one
    // level.
    for (std::size_t i = 0; i < src.pixels.size(); i += 4) {
      const auto want = referenceBake(&src.pixels[i], p);
      for (int c = 0; c < 3; ++c) worst = std::max(worst, std::abs(want[c] - dst.pixels[i + c]));
      // ASSERT ends the test at the first pixel whose alpha changed, instead of reporting every
      // pixel.
      ASSERT_EQ(dst.pixels[i + 3], 200) << "alpha is untouched";
    }
    EXPECT_LE(worst, 1) << "exposure " << p.exposure << " contrast " << p.contrast;
  }
}

TEST(LightBake, KnownPixels) {
  struct Case {
    const char* why;
    LightParams p;
    std::array<std::uint8_t, 3> in, out;
  };
  // In the contrast case, 100 gives (100 - 127.5) * 2 + 127.5 = 72.5, which becomes 73. 128 gives
  // 128.5, which becomes 129, and 200 gives 272.5, which clamps to 255. The brightness case clamps
  // 200 * 1.5 = 300 to 255.
  const Case cases[] = {
      {"brightness 1.5 multiplies", {.exposure = 50}, {100, 20, 200}, {150, 30, 255}},
      {"contrast 2 spreads around mid grey", {.contrast = 100}, {100, 128, 200}, {73, 129, 255}},
      {"saturate 0 gives the matrix grey", {.saturation = -100}, {255, 0, 0}, {54, 54, 54}},
      {"temperature warms red and cools blue",
       {.temperature = 50},
       {100, 100, 100},
       {115, 100, 85}},
      {"tint lowers green", {.tint = 100}, {100, 100, 100}, {100, 69, 100}},
      {"negative brightness factor is black, not undefined",
       {.exposure = -100, .highlights = -100, .shadows = -100},
       {200, 100, 50},
       {0, 0, 0}},
  };
  for (const Case& c : cases) {
    Image img = test::pixelImage(c.in[0], c.in[1], c.in[2], 77);
    // The bake runs in place, with the same view as source and destination, on a single pixel
    // whose alpha 77 must survive.
    lightBake(img.view(), img.view(), c.p);
    EXPECT_EQ(img.pixels[0], c.out[0]) << c.why;
    EXPECT_EQ(img.pixels[1], c.out[1]) << c.why;
    EXPECT_EQ(img.pixels[2], c.out[2]) << c.why;
    EXPECT_EQ(img.pixels[3], 77) << c.why;
  }
}

TEST(LightBake, EdgeSizesAndStride) {
  // One-pixel, one-column and one-row images. Only the red channel is compared with the reference
  // here.
  for (auto [w, h] : {std::pair{1, 1}, {1, 9}, {9, 1}}) {
    Image src = test::gradientImage(w, h);
    Image dst(w, h);
    lightBake(src.view(), dst.view(), {.exposure = 20, .saturation = 30});
    for (std::size_t i = 0; i < src.pixels.size(); i += 4) {
      const auto want = referenceBake(&src.pixels[i], {.exposure = 20, .saturation = 30});
      EXPECT_NEAR(dst.pixels[i], want[0], 1);
    }
  }
  // A view into the middle of a wider buffer leaves the bytes around it alone.
  std::vector<std::uint8_t> buf(4 * 6 * 3, 9);
  ImageView v{buf.data() + 4, 2, 3, 4 * 6};
  lightBake(v, v, {.exposure = 100});
  EXPECT_EQ(buf[0], 9);
  EXPECT_EQ(buf[4], 18);
  EXPECT_EQ(buf[4 * 3], 9);
}

// The SIMD row must give the scalar row's bytes: random rows of every width
// from 1 to 37 (every tail length), saturating and not, with offsets that are
// whole shifts (the SIMD path) and ones that are not (its scalar fallback).
TEST(LightBakeRows, SimdRowGivesTheScalarBytes) {
  const LightParams sets[] = {
      {.exposure = 25,
       .contrast = 30,
       .highlights = -20,
       .shadows = 40,
       .temperature = 35,
       .tint = -15,
       .saturation = 20,
       .vibrance = 40},
      {.exposure = -100, .contrast = -100, .saturation = -100, .vibrance = -100},
      {.exposure = 40, .contrast = 60, .temperature = -80, .tint = 70},  // no saturation
      // An offset just under one half: float sums round up only for the
      // larger bytes, so the green table is no whole shift.
      {.contrast = 10, .tint = -0.499995 / 0.306},
      {},
  };
  // The set with the sub-half green offset must really produce non-whole tables. Otherwise the
  // SIMD path's scalar fallback would go untested.
  ASSERT_FALSE(light::tables(sets[3]).wholeShifts);
  // A fixed seed gives the same random rows on every run. Each byte is the top eight bits of a
  // linear congruential step.
  std::uint32_t seed = 12345;
  const auto next = [&] {
    seed = seed * 1664525u + 1013904223u;
    return static_cast<std::uint8_t>(seed >> 24);
  };
  for (const LightParams& p : sets) {
    const light::Tables t = light::tables(p);
    for (int w = 1; w <= 37; ++w) {
      std::vector<std::uint8_t> src(4 * w);
      for (auto& b : src) b = next();
      // simd starts filled with 7, so any byte that rowSimd fails to write shows up as a mismatch.
      std::vector<std::uint8_t> scalar(src.size()), simd(src.size(), 7);
      light::rowScalar(t, src.data(), scalar.data(), w);
      light::rowSimd(t, src.data(), simd.data(), w);
      ASSERT_EQ(simd, scalar) << "width " << w << ", exposure " << p.exposure;
      // In place (the page bakes its own buffer).
      light::rowSimd(t, src.data(), src.data(), w);
      ASSERT_EQ(src, scalar) << "in place, width " << w;
    }
  }
}

TEST(BasicLight, ComposesTheBakeValues) {
  // Only the composed exposure, highlights and shadows are checked. The other fields basicLight
  // returns are not.
  const LightParams l = basicLight({.exposure = 80,
                                    .brightness = 60,
                                    .highlights = 10,
                                    .shadows = -90,
                                    .white = 50,
                                    .black = -50});
  EXPECT_EQ(l.exposure, 100);
  EXPECT_EQ(l.highlights, 40);
  EXPECT_EQ(l.shadows, -100);
}

}  // namespace
}  // namespace norvan
