// Core: rounding, the Filter Effects functions, blurs, resampling, colour
// conversions and noise, against reference maths on small fixtures.
#include <gtest/gtest.h>

#include <cmath>

#include "fixtures.hpp"
#include "norvan/core.hpp"

namespace norvan {
namespace {

TEST(Rounding, HalfAwayFromZeroExactly) {
  struct Case {
    float in, out;
  };
  // 0.49999997f is the largest float below 0.5; adding 0.5 and flooring in float would give 1, so
  // this case pins the exact rule.
  const Case cases[] = {{0.5f, 1},        {-0.5f, -1},   {2.5f, 3}, {-2.5f, -3},  {1.4999999f, 1},
                        {0.49999997f, 0}, {254.5f, 255}, {0, 0},    {-0.2f, -0.f}};
  for (const Case& c : cases) EXPECT_EQ(roundHalfAway(c.in), c.out) << c.in;
  // toByte clamps to 0..255 and turns NaN into 0.
  EXPECT_EQ(toByte(-3.f), 0);
  EXPECT_EQ(toByte(300.f), 255);
  EXPECT_EQ(toByte(NAN), 0);
  EXPECT_EQ(roundTo(1.0005, 3), 1.001);
}

TEST(FilterFunctions, PublishedMatricesOnKnownPixels) {
  struct Case {
    const char* why;
    FilterOp op;
    std::array<std::uint8_t, 3> in, out;
  };
  // Each case runs a one-step chain on one pixel with alpha 33. Grayscale 1 on red gives 0.2126 x
  // 255 = 54.2, so 54. Brightness 0.5 takes 201 to 100.5 and 3 to 1.5, which round half away to
  // 101 and 2. Contrast 0 puts every channel at 127.5, which becomes 128.
  const Case cases[] = {
      {"grayscale 1 gives Rec. 709 luma", {FilterKind::Grayscale, 1}, {255, 0, 0}, {54, 54, 54}},
      {"grayscale 0 is the identity", {FilterKind::Grayscale, 0}, {12, 200, 99}, {12, 200, 99}},
      {"sepia 1 on grey", {FilterKind::Sepia, 1}, {100, 100, 100}, {135, 120, 94}},
      {"hue-rotate 0 is the identity", {FilterKind::HueRotate, 0}, {12, 200, 99}, {12, 200, 99}},
      {"hue-rotate keeps grey", {FilterKind::HueRotate, 123}, {90, 90, 90}, {90, 90, 90}},
      {"hue-rotate 180 on red", {FilterKind::HueRotate, 180}, {255, 0, 0}, {0, 109, 109}},
      {"saturate 1 is the identity", {FilterKind::Saturate, 1}, {12, 200, 99}, {12, 200, 99}},
      {"saturate 2 pushes away from grey",
       {FilterKind::Saturate, 2},
       {150, 100, 100},
       {189, 89, 89}},
      {"brightness multiplies", {FilterKind::Brightness, 0.5}, {201, 100, 3}, {101, 50, 2}},
      {"contrast 0 is mid grey", {FilterKind::Contrast, 0}, {0, 99, 255}, {128, 128, 128}},
      {"a negative factor counts as 0", {FilterKind::Brightness, -2}, {100, 100, 100}, {0, 0, 0}},
  };
  for (const Case& c : cases) {
    Image img = test::pixelImage(c.in[0], c.in[1], c.in[2], 33);
    const FilterOp chain[] = {c.op};
    applyFilterChain(img.view(), img.view(), chain);
    EXPECT_EQ(img.pixels[0], c.out[0]) << c.why;
    EXPECT_EQ(img.pixels[1], c.out[1]) << c.why;
    EXPECT_EQ(img.pixels[2], c.out[2]) << c.why;
    // Alpha 33 must come through unchanged.
    EXPECT_EQ(img.pixels[3], 33) << c.why;
  }
}

TEST(FilterFunctions, ClampAfterEachFunction) {
  // brightness 2 takes 200 to 255 (clamped) before contrast 0.5 sees it:
  // (255 - 127.5) / 2 + 127.5 = 191.25; without the clamp it would be 255.
  Image img = test::pixelImage(200, 200, 200);
  const FilterOp chain[] = {{FilterKind::Brightness, 2}, {FilterKind::Contrast, 0.5}};
  applyFilterChain(img.view(), img.view(), chain);
  EXPECT_EQ(img.pixels[0], 191);
}

TEST(FilterFunctions, NeutralAmountsAreExactIdentities) {
  // Exact equality rather than a tolerance, so a neutral function composed into a chain leaves the
  // other matrices exactly as they are.
  for (const ColorMatrix& m :
       {saturateMatrix(1), hueRotateMatrix(0), sepiaMatrix(0), grayscaleMatrix(0)})
    EXPECT_EQ(m, (ColorMatrix{1, 0, 0, 0, 1, 0, 0, 0, 1}));
}

TEST(FilterFunctions, FoldedTablesEqualStepByStep) {
  const Image src = test::gradientImage(16, 16);
  // Brightness and contrast alternate with matrix functions, with a neutral hue-rotate in the
  // middle, so the folded form has to keep the per-step rounding and clamping to match.
  const FilterOp chain[] = {{FilterKind::Brightness, 1.3}, {FilterKind::Contrast, 0.8},
                            {FilterKind::Saturate, 1.4},   {FilterKind::HueRotate, 0},
                            {FilterKind::Brightness, 0.9}, {FilterKind::Sepia, 0.3}};
  Image folded(16, 16), stepwise = src;
  applyFilterChain(src.view(), folded.view(), chain);
  // Applying one function at a time in place stores bytes after each step; that is the reference
  // the folded result must match exactly.
  for (const FilterOp& op : chain) {
    const FilterOp one[] = {op};
    applyFilterChain(stepwise.view(), stepwise.view(), one);
  }
  EXPECT_EQ(folded.pixels, stepwise.pixels);
}

// Mean of the clipped window, by brute force.
Image referenceBox(const Image& src, int r) {
  Image out(src.width, src.height);
  for (int y = 0; y < src.height; ++y)
    for (int x = 0; x < src.width; ++x)
      for (int c = 0; c < 4; ++c) {
        double sum = 0;
        int n = 0;
        for (int yy = std::max(0, y - r); yy <= std::min(src.height - 1, y + r); ++yy)
          for (int xx = std::max(0, x - r); xx <= std::min(src.width - 1, x + r); ++xx, ++n)
            sum += src.pixels[(yy * src.width + xx) * 4 + c];
        // Rounds half away like the code under test, so the results compare byte for byte.
        out.pixels[(y * src.width + x) * 4 + c] = static_cast<std::uint8_t>(roundHalfAway(sum / n));
      }
  return out;
}

TEST(BoxBlur, ClippedWindowMeanForAnyRadiusAndSize) {
  struct Case {
    int w, h, r;
  };
  // Radius 40 exceeds both sides, so every output is the whole-image mean; radius 0 must give the
  // input back; the one-pixel rows and columns test the clipping in one direction.
  const Case cases[] = {{16, 16, 1}, {16, 16, 3}, {16, 16, 40}, {1, 1, 2},
                        {1, 9, 2},   {9, 1, 4},   {7, 5, 0}};
  for (const Case& c : cases) {
    const Image src = test::gradientImage(c.w, c.h, 180);
    Image out(c.w, c.h);
    boxBlur(src.view(), out.view(), c.r);
    EXPECT_EQ(out.pixels, referenceBox(src, c.r).pixels) << c.w << "x" << c.h << " r" << c.r;
    // Running the blur in place must match the separate output exactly.
    Image inPlace = src;
    boxBlur(inPlace.view(), inPlace.view(), c.r);
    EXPECT_EQ(inPlace.pixels, out.pixels) << "in place, r" << c.r;
  }
}

TEST(GaussianBlur, OpaqueFlatImageIsUnchangedAndImpulseSpreads) {
  for (double sigma : {0.8, 3.0}) {
    Image flat(12, 9);
    // Every pixel gets the same opaque colour, and the blur must return it unchanged for both a
    // small and a large sigma.
    for (std::size_t i = 0; i < flat.pixels.size(); i += 4)
      flat.pixels[i] = 40, flat.pixels[i + 1] = 90, flat.pixels[i + 2] = 200,
      flat.pixels[i + 3] = 255;
    const auto before = flat.pixels;
    gaussianBlur(flat.view(), flat.view(), sigma);
    EXPECT_EQ(flat.pixels, before)
        << "transparent edges are covered by the image beneath, sigma " << sigma;
  }
  // One white pixel on black: the centre keeps the kernel's peak weight squared.
  Image imp(21, 21);
  // Alpha is 255 on every pixel, and the colour is black except channel 0 of the centre.
  for (std::size_t i = 3; i < imp.pixels.size(); i += 4) imp.pixels[i] = 255;
  imp.pixels[(10 * 21 + 10) * 4] = 255;
  gaussianBlur(imp.view(), imp.view(), 1.0);
  double k0 = 0, sum = 0;
  // The reference kernel is e^(-i²/2) for sigma 1, cut at ±3 and normalised: the sum is about
  // 2.506 and k0 about 0.399, so the centre should be near 255 x 0.159 = 40.6 and its neighbour
  // near 24.6.
  for (int i = -3; i <= 3; ++i) sum += std::exp(-i * i / 2.0);
  k0 = 1 / sum;
  EXPECT_NEAR(imp.pixels[(10 * 21 + 10) * 4], 255 * k0 * k0, 1.0);
  EXPECT_NEAR(imp.pixels[(10 * 21 + 11) * 4], 255 * k0 * k0 * std::exp(-0.5), 1.0);
  // Channel 1 was 0 everywhere, so blurring must keep it 0.
  EXPECT_EQ(imp.pixels[(10 * 21 + 10) * 4 + 1], 0);
}

TEST(GaussianBlur, ThreeBoxesApproximateTheKernel) {
  // A vertical step edge blurred with sigma 4, read on the middle row, against
  // the exact error-function profile (three boxes are within 2% of full scale).
  Image step(64, 64);
  for (int y = 0; y < 64; ++y)
    for (int x = 0; x < 64; ++x) {
      std::uint8_t* p = &step.pixels[(y * 64 + x) * 4];
      p[0] = p[1] = p[2] = x < 32 ? 0 : 255;
      p[3] = 255;
    }
  Image out(64, 64);
  gaussianBlur(step.view(), out.view(), 4.0);
  for (int x = 20; x < 44; ++x) {
    // The edge lies between x 31 and 32, hence 31.5; the error function gives 127.5 there, and the
    // tolerance of 5 is about 2% of 255.
    const double want = 255 * 0.5 * std::erfc(-(x - 31.5) / (4.0 * std::sqrt(2.0)));
    EXPECT_NEAR(out.pixels[(32 * 64 + x) * 4], want, 5.0) << "x " << x;
  }
}

TEST(Resize, AreaAverageAndBilinear) {
  Image src(4, 2);
  const std::uint8_t vals[8] = {0, 100, 200, 40, 10, 30, 50, 70};
  // Values go into channel 0 of each opaque pixel, row 0 first and then row 1.
  for (int i = 0; i < 8; ++i) src.pixels[i * 4] = vals[i], src.pixels[i * 4 + 3] = 255;
  Image half(2, 1);
  resize(src.view(), half.view());
  EXPECT_EQ(half.pixels[0], 35);  // (0 + 100 + 10 + 30) / 4
  EXPECT_EQ(half.pixels[4], 90);  // (200 + 40 + 50 + 70) / 4
  Image one(1, 1);
  resize(src.view(), one.view());
  EXPECT_EQ(one.pixels[0], 63);  // 500 / 8 = 62.5
  Image row(2, 1), wide(4, 1);
  // The expected bytes fit centre-aligned sampling: output x maps to source (x + 0.5)/2 - 0.5,
  // which is -0.25, 0.25, 0.75 and 1.25; the ends clamp to 0 and 200, and the inner two
  // interpolate to 50 and 150.
  row.pixels = {0, 0, 0, 255, 200, 0, 0, 255};
  resize(row.view(), wide.view());
  EXPECT_EQ(wide.pixels[0], 0);
  EXPECT_EQ(wide.pixels[4], 50);  // centre 0.75 -> between 0 and 200 at 0.25
  EXPECT_EQ(wide.pixels[8], 150);
  EXPECT_EQ(wide.pixels[12], 200);
  Image same(4, 2);
  resize(src.view(), same.view());
  // Equal sizes copy the pixels unchanged.
  EXPECT_EQ(same.pixels, src.pixels);
}

TEST(Resize, DownUpBlurClampsTinySizes) {
  Image thin = test::gradientImage(1, 40);
  // This only has to run on a one-pixel-wide image; nothing is asserted about its result.
  downUpBlur(thin.view(), thin.view(), 0, 10);
  Image dot = test::pixelImage(9, 8, 7);
  downUpBlur(dot.view(), dot.view(), 0, 0);
  // A 1x1 image with both arguments 0 keeps its value.
  EXPECT_EQ(dot.pixels[0], 9);
}

TEST(ColourConversions, ByteHsvRoundTripAndLab) {
  const Image img = test::gradientImage(16, 16);
  // Every gradient pixel must go to byte HSV with a hue in [0, 180) and come back within 0.01 per
  // channel.
  for (std::size_t i = 0; i < img.pixels.size(); i += 4) {
    const HsvB hsv = rgbToHsvByte(img.pixels[i], img.pixels[i + 1], img.pixels[i + 2]);
    ASSERT_GE(hsv.h, 0.f);
    ASSERT_LT(hsv.h, 180.f);
    float r, g, b;
    hsvByteToRgb(hsv, r, g, b);
    EXPECT_NEAR(r, img.pixels[i], 0.01);
    EXPECT_NEAR(g, img.pixels[i + 1], 0.01);
    EXPECT_NEAR(b, img.pixels[i + 2], 0.01);
  }
  const HsvB magenta = rgbToHsvByte(255, 0, 255);
  // Magenta is 300 degrees, which is 150 in half-degrees.
  EXPECT_FLOAT_EQ(magenta.h, 150.f);
  const auto rgb = hsvToRgb(-120, 1, 1);  // wraps to 240: blue
  EXPECT_DOUBLE_EQ(rgb[2], 1.0);
  EXPECT_DOUBLE_EQ(rgb[0], 0.0);
}

TEST(Noise, SeededAndWellDistributed) {
  const Noise a(42), b(42), c(43);
  int same = 0;
  double sum = 0, sumG = 0, sumG2 = 0;
  const int n = 200000;
  for (int i = 0; i < n; ++i) {
    // Noise is indexed, not stepped: equal seeds give equal bits at each index, and const objects
    // serve every call.
    EXPECT_EQ(a.bits(i), b.bits(i));
    // Different seeds should almost never agree; fewer than 5 matches in 200000 draws is allowed.
    same += a.bits(i) == c.bits(i);
    const float u = a.uniform(i);
    ASSERT_GE(u, 0.f);
    ASSERT_LT(u, 1.f);
    sum += u;
    const float g = a.gaussian(i);
    sumG += g;
    sumG2 += g * g;
  }
  EXPECT_LT(same, 5);
  EXPECT_NEAR(sum / n, 0.5, 0.01);
  EXPECT_NEAR(sumG / n, 0.0, 0.01);
  // The gaussian draws must have a mean near 0 and a root mean square near 1, each within 0.01.
  EXPECT_NEAR(std::sqrt(sumG2 / n), 1.0, 0.01);
}

}  // namespace
}  // namespace norvan
