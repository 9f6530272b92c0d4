#include "norvan/geometry.hpp"

#include <gtest/gtest.h>

#include <cmath>

namespace norvan {
namespace {

// Red = x, green = y, blue = 255 - x: bilinear sampling of a linear ramp is
// exact, so the sampled position can be read back from the pixel.
Image ramp(int w, int h, std::uint8_t alpha = 255) {
  Image img(w, h);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      std::uint8_t* p = img.view().row(y) + x * 4;
      p[0] = static_cast<std::uint8_t>(x);
      p[1] = static_cast<std::uint8_t>(y);
      p[2] = static_cast<std::uint8_t>(255 - x);
      p[3] = alpha;
    }
  return img;
}

Image flat(int w, int h, std::uint8_t v) {
  Image img(w, h);
  for (std::size_t i = 0; i < img.pixels.size(); i += 4) {
    img.pixels[i] = img.pixels[i + 1] = img.pixels[i + 2] = v;
    img.pixels[i + 3] = 255;
  }
  return img;
}

const std::uint8_t* px(const Image& img, int x, int y) {
  return img.pixels.data() + (static_cast<std::size_t>(y) * img.width + x) * 4;
}

double clampTo(double v, double hi) {
  return std::clamp(v, 0.0, hi);
}

TEST(Lens, NeutralParametersCopyTheImage) {
  const Image src = ramp(31, 17);
  Image dst(31, 17);
  lensCorrect(src.view(), dst.view(), {});
  EXPECT_EQ(dst.pixels, src.pixels);
}

TEST(Lens, DistortionAndAberrationSampleTheRadialPositions) {
  const int w = 101, h = 61;
  const Image src = ramp(w, h);
  Image dst(w, h);
  const LensParams p{.distortion = 100, .aberration = 100};
  lensCorrect(src.view(), dst.view(), p);
  const double cx = 50, cy = 30, r2 = cx * cx + cy * cy;
  for (auto [x, y] : {std::pair{0, 0}, {100, 60}, {75, 10}, {50, 30}, {20, 45}}) {
    const double dx = x - cx, dy = y - cy;
    const double f = 1 + 0.30 * (dx * dx + dy * dy) / r2;
    SCOPED_TRACE(testing::Message() << "pixel " << x << "," << y);
    EXPECT_NEAR(px(dst, x, y)[0], clampTo(cx + dx * f * (1 - 0.006), w - 1), 0.51);
    EXPECT_NEAR(px(dst, x, y)[1], clampTo(cy + dy * f, h - 1), 0.51);
    EXPECT_NEAR(px(dst, x, y)[2], 255 - clampTo(cx + dx * f * (1 + 0.006), w - 1), 0.51);
  }
  // The frame corner (rn = 1) reads 1.3 times its offset, clamped to the border.
  EXPECT_EQ(px(dst, 0, 0)[0], 0);
  EXPECT_EQ(px(dst, w - 1, h - 1)[1], h - 1);
}

TEST(Lens, VignetteFixBrightensTowardTheCorners) {
  const Image src = flat(41, 21, 100);
  Image dst(41, 21);
  lensCorrect(src.view(), dst.view(), {.vignetteFix = 100});
  EXPECT_EQ(px(dst, 20, 10)[0], 100);  // centre: gain 1
  EXPECT_EQ(px(dst, 0, 0)[0], 195);    // corner: gain 1.95
  EXPECT_EQ(px(dst, 40, 20)[2], 195);
}

TEST(Lens, TransparencySurvives) {
  const Image src = ramp(20, 20, 0);
  Image dst(20, 20);
  lensCorrect(src.view(), dst.view(), {.distortion = -40});
  for (std::size_t i = 3; i < dst.pixels.size(); i += 4) ASSERT_EQ(dst.pixels[i], 0);
}

TEST(Lens, CropZoomKeepsEverySampleInsideTheFrame) {
  EXPECT_EQ(lensCropZoom(200, 100, {.distortion = -100}), 1.0);
  EXPECT_EQ(lensCropZoom(1, 100, {.distortion = 100}), 1.0);
  const int w = 201, h = 121;
  LensParams p{.distortion = 100};
  p.zoom = lensCropZoom(w, h, p);
  EXPECT_LT(p.zoom, 1.0);
  EXPECT_GT(p.zoom, 0.7);
  // With the zoom, the corner reads just inside the frame instead of the clamped border.
  const double cx = 100, cy = 60;
  const double f = 1 + 0.30 * p.zoom * p.zoom;
  EXPECT_LE(cx + cx * p.zoom * f, w - 1 + 1e-6);
  EXPECT_LE(cy + cy * p.zoom * f, h - 1 + 1e-6);
  EXPECT_GT(std::max((cx * p.zoom * f) / cx, (cy * p.zoom * f) / cy), 0.999);
}

TEST(Perspective, NeutralTransformIsTheIdentity) {
  const auto h = perspectiveHomography(64, 48, {});
  ASSERT_TRUE(h);
  const Homography id{1, 0, 0, 0, 1, 0, 0, 0, 1};
  for (int i = 0; i < 9; ++i) EXPECT_NEAR((*h)[i], id[i], 1e-9) << i;
}

TEST(Perspective, RotationOfASquareFrameTurnsAboutTheCentre) {
  const int n = 101;
  const Image src = ramp(n, n);
  const auto h = perspectiveHomography(n, n, {.rotate = 10});
  ASSERT_TRUE(h);
  Image dst(n, n);
  warpHomography(src.view(), dst.view(), *h);
  const double t = 10 * M_PI / 180, c = 50;
  for (auto [x, y] : {std::pair{50, 50}, {30, 60}, {70, 35}}) {
    // Output p shows the source at the centre plus the offset turned back by -t.
    const double sx = c + std::cos(t) * (x - c) + std::sin(t) * (y - c);
    const double sy = c - std::sin(t) * (x - c) + std::cos(t) * (y - c);
    EXPECT_NEAR(px(dst, x, y)[0], sx, 0.51) << x << "," << y;
    EXPECT_NEAR(px(dst, x, y)[1], sy, 0.51) << x << "," << y;
    EXPECT_EQ(px(dst, x, y)[3], 255);
  }
  // The turned picture no longer covers the frame's corners.
  for (auto [x, y] : {std::pair{0, 0}, {n - 1, 0}, {0, n - 1}, {n - 1, n - 1}})
    EXPECT_EQ(px(dst, x, y)[3], 0) << x << "," << y;
}

TEST(Perspective, VerticalKeystoneWidensOneEdge) {
  const int w = 81, h = 61;
  const Image src = ramp(w, h);
  const auto hm = perspectiveHomography(w, h, {.vertical = 100});
  ASSERT_TRUE(hm);
  Image dst(w, h);
  warpHomography(src.view(), dst.view(), *hm);
  // kv = 0.3: the top edge shrinks to 0.7 of the width (corners empty), the
  // bottom edge stretches to 1.3 (its corners sample inside the source).
  EXPECT_EQ(px(dst, 0, 0)[3], 0);
  EXPECT_EQ(px(dst, w - 1, 0)[3], 0);
  EXPECT_EQ(px(dst, 0, h - 2)[3], 255);
  EXPECT_EQ(px(dst, w / 2, h / 2)[0], w / 2);
}

TEST(Perspective, FramesTooSmallForCornersHaveNoTransform) {
  EXPECT_FALSE(perspectiveHomography(1, 50, {.rotate = 5}));
  EXPECT_FALSE(perspectiveHomography(50, 1, {.rotate = 5}));
  EXPECT_TRUE(perspectiveHomography(2, 2, {.rotate = 5}));
}

}  // namespace
}  // namespace norvan
