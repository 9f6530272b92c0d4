/*
 * Checks the detail operators against hand-built references: the edge-clamped box blur on float
 * planes, seeded grain, and applyDetailSection's noise reduction, detail recovery, YCbCr
 * sharpening and colour-noise smoothing. It also covers refining a server result stacked above its
 * reference, and the lens and perspective operators run in place. Grey step images with seeded
 * jitter and a luma standard deviation over a rectangle serve as measures, and directClampedMean
 * restates the box blur's definition. Each test builds its own images, and several compare a copy
 * processed in place with one written to a separate buffer.
 */
#include "norvan/detail.hpp"

#include <gtest/gtest.h>

#include <cmath>

#include "fixtures.hpp"

namespace norvan {
namespace {

using test::gradientImage;
using test::maxChannelDiff;

// Returns a pointer to pixel x, y in a tightly packed RGBA image; the index is widened to size_t
// before multiplying.
std::uint8_t* px(Image& img, int x, int y) {
  return img.pixels.data() + (static_cast<std::size_t>(y) * img.width + x) * 4;
}

// Grey image: left half `left`, right half `right`, plus seeded noise of
// +-`noise` levels.
Image stepImage(int w, int h, int left, int right, int noise = 0, std::uint64_t seed = 7) {
  Image img(w, h);
  const Noise n(seed);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      // n.bits modulo 2 x noise + 1, shifted down by noise, gives a jitter from -noise to +noise
      // that is fixed by the seed and pixel index; noise 6 allows 13 values.
      const int jitter = noise ? static_cast<int>(n.bits(y * w + x) % (2 * noise + 1)) - noise : 0;
      // Columns below w/2 take left, so for width 64 that is columns 0 to 31; the clamp keeps
      // jittered values in bytes.
      const int v = std::clamp((x < w / 2 ? left : right) + jitter, 0, 255);
      std::uint8_t* p = px(img, x, y);
      p[0] = p[1] = p[2] = static_cast<std::uint8_t>(v);
      p[3] = 255;
    }
  return img;
}

double stddevOfRegion(Image& img, int x0, int x1, int y0, int y1) {
  double s = 0, s2 = 0;
  int n = 0;
  for (int y = y0; y < y1; ++y)
    for (int x = x0; x < x1; ++x) {
      const double v = luma(px(img, x, y)[0], px(img, x, y)[1], px(img, x, y)[2]);
      s += v, s2 += v * v, ++n;
    }
  // Population variance as the mean of squares minus the squared mean; the max with 0 stops
  // rounding from handing sqrt a tiny negative number.
  return std::sqrt(std::max(0.0, s2 / n - (s / n) * (s / n)));
}

// The definition, by hand: every output is the mean of the (2r+1)^2 window
// with indices clamped to the plane.
Plane directClampedMean(const Plane& in, int r) {
  Plane out(in.width, in.height);
  for (int y = 0; y < in.height; ++y)
    for (int x = 0; x < in.width; ++x) {
      double s = 0;
      for (int dy = -r; dy <= r; ++dy)
        for (int dx = -r; dx <= r; ++dx)
          s += in.row(std::clamp(y + dy, 0, in.height - 1))[std::clamp(x + dx, 0, in.width - 1)];
      out.row(y)[x] = static_cast<float>(s / ((2 * r + 1) * (2 * r + 1)));
    }
  return out;
}

TEST(BoxBlurClamped, EqualsTheWindowMeanWithRepeatedEdges) {
  struct Case {
    const char* why;
    int w, h;
    double radius;
    int r;
  };
  // Radii 0.4 and 2.5 expect the blur to round half away and never go below 1.
  const Case cases[] = {
      {"radius below one rounds up to one", 9, 7, 0.4, 1},
      {"radius rounds half away", 13, 11, 2.5, 3},
      {"window wider than the plane", 5, 4, 9, 9},
      {"single pixel", 1, 1, 3, 3},
      {"single row", 17, 1, 4, 4},
      {"single column", 1, 15, 2, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    Plane in(c.w, c.h);
    const Noise n(3);
    // Values span -20 to 280, beyond the byte range, so the blur must not clamp its floats.
    for (std::size_t i = 0; i < in.values.size(); ++i) in.values[i] = n.uniform(i) * 300.f - 20.f;
    const Plane want = directClampedMean(in, c.r);
    Plane got;
    boxBlurClamped(in, got, c.radius);
    for (std::size_t i = 0; i < want.values.size(); ++i)
      ASSERT_NEAR(got.values[i], want.values[i], 1e-3) << "at " << i;
    boxBlurClamped(in, in, c.radius);  // in place
    // In place must equal the separate output bit for bit.
    EXPECT_EQ(in.values, got.values);
  }
}

TEST(Grain, NothingToWeighOrNoAmountLeavesTheImageBitIdentical) {
  const Image src = gradientImage(37, 23, 200);
  // Amount 50 with all three tonal weights at 0, and amount 0 alone, must both leave every byte
  // unchanged.
  const GrainParams cases[] = {
      {.amount = 50, .shadows = 0, .midtones = 0, .highlights = 0},
      {.amount = 0},
  };
  for (const GrainParams& p : cases) {
    Image out = src;
    applyGrain(out.view(), out.view(), p);
    EXPECT_EQ(out.pixels, src.pixels);
  }
}

TEST(Grain, SeededAlphaKeptAndSizedGrains) {
  Image src = stepImage(120, 80, 128, 128);
  // Alpha takes the low byte of the byte index, so it varies across the image and must survive the
  // grain.
  for (std::size_t i = 3; i < src.pixels.size(); i += 4)
    src.pixels[i] = static_cast<std::uint8_t>(i);
  const GrainParams p{.amount = 60, .size = 10, .color = 0, .seed = 11};
  // a is grained from src into a separate image, b is grained in place, and c uses another seed.
  Image a = src, b = src, c = src;
  applyGrain(src.view(), a.view(), p);
  applyGrain(b.view(), b.view(), p);
  GrainParams other = p;
  other.seed = 12;
  applyGrain(src.view(), c.view(), other);
  EXPECT_EQ(a.pixels, b.pixels) << "same seed, same grain (in place too)";
  EXPECT_NE(a.pixels, c.pixels) << "a new seed draws new grain";
  for (std::size_t i = 3; i < a.pixels.size(); i += 4) ASSERT_EQ(a.pixels[i], src.pixels[i]);
  EXPECT_EQ(a.pixels[0], a.pixels[1]) << "no colour variation: grey grain";

  // Neighbouring pixels: independent at size 1, alike inside 5-pixel blobs.
  const auto roughness = [&](double size) {
    Image g = src;
    GrainParams q = p;
    q.size = size;
    applyGrain(src.view(), g.view(), q);
    double d = 0;
    for (int y = 0; y < g.height; ++y)
      for (int x = 1; x < g.width; ++x) d += std::abs(px(g, x, y)[0] - px(g, x - 1, y)[0]);
    return d / (g.height * (g.width - 1));
  };
  // Size 10 must be more than three times as rough as size 50.
  EXPECT_GT(roughness(10), 3 * roughness(50));
}

TEST(Detail, NoiseReductionSmoothsFlatAreasAndKeepsStrongEdges) {
  // Noise of +-6 on both sides of a 100-level step.
  Image src = stepImage(64, 48, 60, 160, 6);
  Image out = src;
  // Full denoise with lumaDetail 0, so nothing of the original detail is recovered.
  applyDetailSection(out.view(), out.view(), {.denoise = 100, .lumaDetail = 0});
  // Columns 4 to 23 sit well inside the left half, away from the step at 32 and from the borders.
  EXPECT_LT(stddevOfRegion(out, 4, 24, 4, 44), 0.5 * stddevOfRegion(src, 4, 24, 4, 44));
  // The pixels either side of the step differ from the blur by far more than 24.
  for (int y = 0; y < 48; ++y)
    for (int x : {31, 32}) ASSERT_EQ(px(out, x, y)[0], px(src, x, y)[0]) << x << "," << y;
}

TEST(Detail, RecoveryNeverAddsNoiseAndSharpeningSurvivesAtEdges) {
  Image src = stepImage(64, 48, 60, 160, 6);
  Image recovered = src;
  applyDetailSection(recovered.view(), recovered.view(), {.denoise = 60, .lumaDetail = 100});
  // Recovery may bring back at most the source's noise, with 0.01 above the source's deviation as
  // the limit.
  EXPECT_LE(stddevOfRegion(recovered, 4, 24, 4, 44), stddevOfRegion(src, 4, 24, 4, 44) + 0.01);

  // Recovery pulls the edge back to the unsharpened photo; sharpening after it
  // still overshoots on both sides of the step.
  Image clean = stepImage(64, 48, 60, 160);
  Image sharp = clean;
  // Step from 60 to 160 without noise; with sharpening on, the dark side at row 20 must fall below
  // 55 and the bright side rise above 165, despite full recovery.
  applyDetailSection(
      sharp.view(), sharp.view(),
      {.sharpen = 100, .radius = 2, .sharpenDetail = 50, .denoise = 60, .lumaDetail = 100});
  EXPECT_LT(px(sharp, 31, 20)[0], 55);
  EXPECT_GT(px(sharp, 32, 20)[0], 165);
}

TEST(Detail, SharpenFollowsTheYCbCrMaths) {
  const Image src = gradientImage(21, 17, 90);
  Image out = src;
  // Only sharpening is set; the reference blurs luma with the radius-2 clamped mean, so radius 1.6
  // is expected to act as 2.
  const DetailSection p{.sharpen = 70, .radius = 1.6, .sharpenDetail = 40};
  applyDetailSection(out.view(), out.view(), p);
  Plane Y(src.width, src.height);
  for (int i = 0; i < src.width * src.height; ++i) {
    const std::uint8_t* s = src.pixels.data() + 4 * i;
    Y.values[i] = 0.299f * s[0] + 0.587f * s[1] + 0.114f * s[2];
  }
  const Plane B = directClampedMean(Y, 2);
  // The gain this test expects for sharpen 70 and detail 40: 0.7 x 1.8 x 0.88, about 1.109.
  const double k = 0.7 * 1.8 * (0.4 + 0.4 * 1.2);
  for (int i = 0; i < src.width * src.height; ++i) {
    const std::uint8_t* s = src.pixels.data() + 4 * i;
    // Only luma is sharpened; Cb and Cr come from the source, and the pixel is rebuilt with the
    // full-range JPEG YCbCr inverse.
    const double y = Y.values[i] + k * (Y.values[i] - B.values[i]);
    const double cb = -0.168736 * s[0] - 0.331264 * s[1] + 0.5 * s[2];
    const double cr = 0.5 * s[0] - 0.418688 * s[1] - 0.081312 * s[2];
    const double want[3] = {y + 1.402 * cr, y - 0.344136 * cb - 0.714136 * cr, y + 1.772 * cb};
    for (int c = 0; c < 3; ++c)
      ASSERT_NEAR(out.pixels[4 * i + c], std::clamp(std::round(want[c]), 0.0, 255.0), 1) << i;
    ASSERT_EQ(out.pixels[4 * i + 3], 90) << "alpha kept";
  }
}

TEST(Detail, ColourNoiseSmoothsSpeckleAndKeepsLargeChromaSteps) {
  // Grey with chroma speckle on the left, a red/blue step on the right.
  Image src(40, 20);
  const Noise n(5);
  for (int y = 0; y < 20; ++y)
    for (int x = 0; x < 40; ++x) {
      std::uint8_t* p = px(src, x, y);
      if (x < 20) {
        // d runs from -4 to 4 and moves red and blue in opposite directions, so |R - B| starts at
        // 2|d|.
        const int d = static_cast<int>(n.bits(y * 40 + x) % 9) - 4;
        p[0] = static_cast<std::uint8_t>(128 + d), p[1] = 128,
        p[2] = static_cast<std::uint8_t>(128 - d);
      } else {
        // Columns 20 to 29 are red-ish and 30 to 39 blue-ish, a 160-level chroma step at x 30.
        const bool red = x < 30;
        p[0] = red ? 200 : 40, p[1] = 60, p[2] = red ? 40 : 200;
      }
      p[3] = 255;
    }
  Image out = src;
  applyDetailSection(out.view(), out.view(),
                     {.colorNoise = 100, .colorDetail = 50, .colorSmooth = 50});
  double before = 0, after = 0;
  // The sampled block, x 4 to 15 and y 2 to 17, stays away from the image edges and from the
  // change at x 20.
  for (int y = 2; y < 18; ++y)
    for (int x = 4; x < 16; ++x) {
      before += std::abs(px(src, x, y)[0] - px(src, x, y)[2]);
      after += std::abs(px(out, x, y)[0] - px(out, x, y)[2]);
    }
  EXPECT_LT(after, 0.5 * before);
  for (int y = 0; y < 20; ++y) {
    // Both columns beside the red/blue step must keep their strong channel within 3 levels.
    EXPECT_NEAR(px(out, 29, y)[0], 200, 3);
    EXPECT_NEAR(px(out, 30, y)[2], 200, 3);
  }
}

TEST(Detail, ServerResultAboveItsReferenceIsRefinedAgainstIt) {
  // The server flattened everything; the reference has a clean edge, which
  // recovery at Detail 100 brings back in the upper frame.
  const Image ref = stepImage(32, 12, 40, 220);
  Image stacked(32, 24);
  // The top 12 rows are flat grey 130, the server result; the bottom 12 copy the reference step
  // from 40 to 220, which changes at x 16.
  for (int y = 0; y < 12; ++y)
    for (int x = 0; x < 32; ++x) {
      std::uint8_t* p = px(stacked, x, y);
      p[0] = p[1] = p[2] = 130, p[3] = 255;
      std::copy_n(ref.pixels.data() + (y * 32 + x) * 4, 4, px(stacked, x, y + 12));
    }
  Image out = stacked;
  // denoised marks the input as a result that has already been processed, which here makes the
  // operator refine the upper frame against the lower one.
  applyDetailSection(out.view(), out.view(), {.denoise = 50, .lumaDetail = 100, .denoised = true});
  for (int y = 0; y < 12; ++y) {
    EXPECT_NEAR(px(out, 15, y)[0], 40, 1);
    EXPECT_NEAR(px(out, 16, y)[0], 220, 1);
    EXPECT_EQ(px(out, 2, y)[0], 130) << "flat areas keep the server's result";
  }
  // From byte 32 x 12 x 4 = 1536 on, the reference frame must come back byte for byte.
  EXPECT_TRUE(std::equal(out.pixels.begin() + 32 * 12 * 4, out.pixels.end(),
                         stacked.pixels.begin() + 32 * 12 * 4));
}

TEST(Detail, TinyImagesAndNeutralValues) {
  // Sizes go down to a single pixel, a single row and a single column.
  for (auto [w, h] : {std::pair{1, 1}, {1, 9}, {9, 1}, {2, 2}}) {
    SCOPED_TRACE(std::to_string(w) + "x" + std::to_string(h));
    Image img = gradientImage(w, h);
    const Image src = img;
    applyDetailSection(img.view(), img.view(), {});
    EXPECT_EQ(img.pixels, src.pixels) << "defaults change nothing";
    // The strong settings only have to run on these sizes; their output is not checked.
    applyDetailSection(img.view(), img.view(),
                       {.sharpen = 100, .denoise = 100, .lumaContrast = 100, .colorNoise = 100});
    applyGrain(img.view(), img.view(), {.amount = 100, .size = 100, .color = 100});
  }
}

TEST(GeometryOperators, InPlaceEqualsTheGeometryFunctions) {
  const Image src = gradientImage(31, 19, 180);
  // Each operator, run in place on a copy, must give the same bytes as its geometry function
  // writing to a separate image.
  const LensParams lens{.distortion = 60, .vignetteFix = 40, .aberration = -70};
  Image want(31, 19), got = src;
  lensCorrect(src.view(), want.view(), lens);
  lensOperator(got.view(), got.view(), lens);
  EXPECT_EQ(got.pixels, want.pixels);

  const PerspectiveParams persp{.vertical = 30, .rotate = 5, .scale = 10};
  // perspectiveHomography's result is dereferenced directly, so this setting has to yield a
  // homography.
  warpHomography(src.view(), want.view(), *perspectiveHomography(31, 19, persp));
  got = src;
  perspectiveOperator(got.view(), got.view(), persp);
  EXPECT_EQ(got.pixels, want.pixels);
  EXPECT_EQ(got.pixels[3], 0) << "the turned frame leaves its corner transparent";

  got = src;
  // Default lens and perspective settings, applied one after the other, leave every byte
  // unchanged.
  perspectiveOperator(got.view(), got.view(), {});
  lensOperator(got.view(), got.view(), {});
  EXPECT_EQ(got.pixels, src.pixels);
}

}  // namespace
}  // namespace norvan
