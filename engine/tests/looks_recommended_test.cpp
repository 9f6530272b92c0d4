// The recommended looks against their formula computed in double precision.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "fixtures.hpp"
#include "norvan/looks_recommended.hpp"

namespace norvan {
namespace {

// The formula as written for the look table, step by step, in doubles.
std::array<double, 3> reference(const std::uint8_t* px, const RecommendedLookParams& p) {
  // E is the exposure offset in levels, ex times half of 255, so ex = -0.02 gives -2.55. F is the
  // fade in levels, fd times 0.22 of 255, so fd = 0.14 gives 7.854, the value the Velvet check
  // below uses.
  const double E = p.ex * 255 * 0.5, C = 1 + p.ct, S = p.sat, F = p.fd * 255 * 0.22;
  double r = px[0] + E, g = px[1] + E, b = px[2] + E;
  // Temperature tm adds to red and takes the same amount from blue. Tint tn takes from green and
  // gives half as much to red and to blue.
  r += p.tm;
  b -= p.tm;
  g -= p.tn;
  r += 0.5 * p.tn;
  b += 0.5 * p.tn;
  // Contrast pivots on 128. For grey 40 under Velvet: (40 - 2.55 - 128) x 1.1 + 128 = 28.395.
  double c[3] = {(r - 128) * C + 128, (g - 128) * C + 128, (b - 128) * C + 128};
  const auto luma = [&] { return 0.299 * c[0] + 0.587 * c[1] + 0.114 * c[2]; };
  // L is taken once, after contrast. Mono sets every channel to it, and saturation scales each
  // channel's distance from it. S = 1 leaves colour untouched.
  const double L = luma();
  for (double& v : c)
    if (p.mono)
      v = L;
    else if (S != 1)
      v = L + (v - L) * S;
  // Fade moves each channel toward 255 by the fraction F / 255 of its remaining headroom, so 255
  // stays 255.
  if (F > 0)
    for (double& v : c) v += (255 - v) * F / 255;
  // Luma is taken again after fade, so the tints are weighted by the faded brightness. The shadow
  // tint pulls toward sh by up to 0.35 at black, falling as (1 - t)^2. The highlight tint pulls by
  // up to 0.25 at white, rising as t^2.
  const double t = luma() / 255;
  if (p.sh)
    for (int i = 0; i < 3; ++i) c[i] += ((*p.sh)[i] - c[i]) * (1 - t) * (1 - t) * 0.35;
  if (p.hl)
    for (int i = 0; i < 3; ++i) c[i] += ((*p.hl)[i] - c[i]) * t * t * 0.25;
  // Clamping happens only here, so intermediate values may leave 0..255. The "extremes clamp" case
  // depends on this.
  return {std::clamp(c[0], 0.0, 255.0), std::clamp(c[1], 0.0, 255.0), std::clamp(c[2], 0.0, 255.0)};
}

// Fields not set here keep their defaults, so there are no tints, no grain and the default seed.
RecommendedLookParams look(double ex, double ct, double sat, double tm, double tn, double fd,
                           bool mono) {
  RecommendedLookParams p;
  p.ex = ex;
  p.ct = ct;
  p.sat = sat;
  p.tm = tm;
  p.tn = tn;
  p.fd = fd;
  p.mono = mono;
  return p;
}

TEST(RecommendedLook, EveryPixelWithinOneOfTheFormula) {
  struct Case {
    const char* why;
    RecommendedLookParams p;
  };
  RecommendedLookParams cool = look(-0.02, 0.18, 0.88, -14, 3, 0.10, false);
  cool.sh = std::array<double, 3>{40, 70, 110};
  cool.hl = std::array<double, 3>{255, 246, 232};
  RecommendedLookParams wedding = look(0.09, 0.02, 0.98, 4, 0, 0.12, false);
  wedding.hl = std::array<double, 3>{255, 250, 242};
  const Case cases[] = {
      {"neutral look is the identity", RecommendedLookParams{}},
      {"Velvet: mono, contrast, fade, darker", look(-0.02, 0.10, 1, 0, 0, 0.14, true)},
      {"Veil: mono with negative contrast and a strong fade",
       look(0.07, -0.14, 1, 0, 0, 0.26, true)},
      {"Cinematic Cool: both tints and desaturation", cool},
      {"Wedding 01: highlight tint only", wedding},
      {"Warm Skin Tone 02: warmth and tint", look(0.07, 0.05, 1.07, 16, -5, 0, false)},
      {"extremes clamp", look(1, 1, 3, 64, -64, 1, false)},
  };
  // The source alpha is 200, so the test can show that alpha is passed through as it is.
  const Image src = test::gradientImage(37, 23, 200);
  for (const Case& c : cases) {
    Image out(src.width, src.height);
    applyRecommendedLook(src.view(), out.view(), c.p);
    for (std::size_t i = 0; i < src.pixels.size(); i += 4) {
      const auto want = reference(&src.pixels[i], c.p);
      for (int k = 0; k < 3; ++k) {
        // A slack of one level covers the engine's rounding against this double-precision
        // reference.
        ASSERT_LE(std::abs(out.pixels[i + k] - want[k]), 1.0)
            << c.why << " at byte " << i + k << " want " << want[k];
      }
      ASSERT_EQ(out.pixels[i + 3], 200) << c.why << ": alpha kept";
      // Mono must give exactly equal channels, not just values within one level of the formula.
      if (c.p.mono) {
        ASSERT_TRUE(out.pixels[i] == out.pixels[i + 1] && out.pixels[i] == out.pixels[i + 2])
            << c.why;
      }
    }
  }
}

TEST(RecommendedLook, VelvetLiftsShadowsAndGreysAColour) {
  const RecommendedLookParams velvet = look(-0.02, 0.10, 1, 0, 0, 0.14, true);
  Image grey = test::pixelImage(40, 40, 40);
  // Source and destination are the same view, so the look is applied in place.
  applyRecommendedLook(grey.view(), grey.view(), velvet);
  // (40 - 2.55 - 128) x 1.1 + 128 = 28.395, lifted by 7.854 x (255 - 28.395) / 255.
  EXPECT_NEAR(grey.pixels[0], 28.395 + 226.605 * 7.854 / 255, 0.5);
  Image red = test::pixelImage(220, 30, 30, 7);
  applyRecommendedLook(red.view(), red.view(), velvet);
  EXPECT_EQ(red.pixels[0], red.pixels[1]);
  EXPECT_EQ(red.pixels[1], red.pixels[2]);
  EXPECT_EQ(red.pixels[3], 7);
}

TEST(RecommendedLook, GrainIsBoundedSeededAndAddedToAllChannelsAlike) {
  RecommendedLookParams clean = look(0.01, 0.12, 0.85, -3, 0, 0.22, false);
  clean.sh = std::array<double, 3>{40, 48, 66};
  RecommendedLookParams grainy = clean;
  // The test allows 3 levels below because the grain is rounded.
  grainy.gr = 0.20;  // Classic NC 02: +-2.6 levels
  const Image src = test::gradientImage(64, 32);
  Image a(64, 32), b(64, 32), c(64, 32), base(64, 32);
  applyRecommendedLook(src.view(), base.view(), clean);
  applyRecommendedLook(src.view(), a.view(), grainy);
  applyRecommendedLook(src.view(), b.view(), grainy);
  grainy.seed = 2;
  applyRecommendedLook(src.view(), c.view(), grainy);
  EXPECT_EQ(a.pixels, b.pixels) << "same seed, same bytes";
  EXPECT_NE(a.pixels, c.pixels) << "another seed, another grain";
  double sum = 0;
  int n = 0;
  for (std::size_t i = 0; i < a.pixels.size(); i += 4) {
    int d[3];
    for (int k = 0; k < 3; ++k) d[k] = int(a.pixels[i + k]) - int(base.pixels[i + k]);
    for (int k = 0; k < 3; ++k) ASSERT_LE(std::abs(d[k]), 3) << "grain stays within +-2.6 rounded";
    // Pixels with any base channel within 3 of either bound are skipped. Clamping there can cut
    // the grain on one channel only, which would break the equal-offset check and bias the mean.
    const bool clamped = std::ranges::any_of(std::array{0, 1, 2}, [&](int k) {
      return base.pixels[i + k] < 3 || base.pixels[i + k] > 252;
    });
    if (!clamped) {
      EXPECT_LE(std::max({d[0], d[1], d[2]}) - std::min({d[0], d[1], d[2]}), 1)
          << "one value per pixel for all three channels";
      sum += d[0];
      ++n;
    }
  }
  // This is the mean red offset over the unclamped pixels only.
  EXPECT_NEAR(sum / n, 0, 0.2) << "grain has no bias";
}

TEST(RecommendedLook, EdgeSizesAndInPlace) {
  const RecommendedLookParams p = look(0.1, 0.2, 1.2, 5, 2, 0.1, false);
  // Single-pixel, single-column and single-row images. In-place output must match separate output
  // byte for byte.
  for (const auto& [w, h] : {std::pair{1, 1}, std::pair{1, 9}, std::pair{9, 1}}) {
    const Image src = test::gradientImage(w, h);
    Image copy = src, out(w, h);
    applyRecommendedLook(src.view(), out.view(), p);
    applyRecommendedLook(copy.view(), copy.view(), p);
    EXPECT_EQ(out.pixels, copy.pixels) << w << "x" << h;
  }
}

}  // namespace
}  // namespace norvan
