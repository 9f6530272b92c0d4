// Frame geometry: exact turns, mirrors and cuts on hand-made fixtures, the
// cut rectangle's rounding, the angle split, and rotation by any angle against
// an independent warp (the perspective module's homography warp).
#include "norvan/transform.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "fixtures.hpp"
#include "norvan/geometry.hpp"

namespace norvan {
namespace {

using test::gradientImage;
using test::maxChannelDiff;

// Pixels numbered 1..w*h in their red channel, so a result reads as a layout.
Image numbered(int w, int h) {
  // The red byte holds the 1-based pixel index. It would wrap past 255, so the fixtures stay tiny.
  Image img(w, h);
  for (int i = 0; i < w * h; ++i) {
    img.pixels[4 * i] = static_cast<std::uint8_t>(i + 1);
    img.pixels[4 * i + 3] = 255;
  }
  return img;
}

// Red channels in raster order, so a result can be compared with a list written row by row.
std::vector<int> reds(const Image& img) {
  std::vector<int> v;
  for (std::size_t i = 0; i < img.pixels.size(); i += 4) v.push_back(img.pixels[i]);
  return v;
}

Image framed(const Image& src, const FrameParams& p) {
  // The output is sized from frameCut before reframe runs. EXPECT_TRUE does not stop the test, so
  // a refused call still returns the untouched image and lets the layout checks fail visibly.
  const PixelRect cut = frameCut(src.width, src.height, p);
  Image out(cut.width, cut.height);
  EXPECT_TRUE(reframe(src.view(), out.view(), p));
  return out;
}

// 1 2 3
// 4 5 6
TEST(Reframe, TurnsMirrorsAndCutsMoveWholePixels) {
  const Image src = numbered(3, 2);
  struct Case {
    const char* why;
    FrameParams p;
    int w, h;
    std::vector<int> want;
  };
  // Turning [1 2 3; 4 5 6] clockwise gives [4 1; 5 2; 6 3]. Mirroring that gives [1 4; 2 5; 3 6].
  // Cutting its bottom two rows gives 5 2 6 3.
  const Case cases[] = {
      {"nothing asked keeps the image", {}, 3, 2, {1, 2, 3, 4, 5, 6}},
      {"a clockwise quarter swaps the sides", {.quarters = 1}, 2, 3, {4, 1, 5, 2, 6, 3}},
      {"a half turn", {.quarters = 2}, 3, 2, {6, 5, 4, 3, 2, 1}},
      {"three quarters turn anticlockwise", {.quarters = 3}, 2, 3, {3, 6, 2, 5, 1, 4}},
      {"left to right", {.flipH = true}, 3, 2, {3, 2, 1, 6, 5, 4}},
      {"top to bottom", {.flipV = true}, 3, 2, {4, 5, 6, 1, 2, 3}},
      {"the mirror follows the turn", {.quarters = 1, .flipH = true}, 2, 3, {1, 4, 2, 5, 3, 6}},
      {"a cut of the right column", {.x = 2 / 3.0, .w = 1 / 3.0}, 1, 2, {3, 6}},
      {"a cut of the turned frame",
       {.quarters = 1, .y = 1 / 3.0, .h = 2 / 3.0},
       2,
       2,
       {5, 2, 6, 3}},
      {"a whole-turn angle is a turn", {.angle = -90}, 2, 3, {3, 6, 2, 5, 1, 4}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    FrameParams p = c.p;
    // An angle is split the same way splitAngle splits it. -90 gives three quarters and no rest,
    // so that case must match the three-quarter turn.
    if (p.angle != 0) {
      const TurnSplit s = splitAngle(p.angle);
      p.quarters = s.quarters;
      p.angle = s.rest;
    }
    const Image out = framed(src, p);
    EXPECT_EQ(out.width, c.w);
    EXPECT_EQ(out.height, c.h);
    EXPECT_EQ(reds(out), c.want);
  }
}

TEST(Reframe, EdgeSizesAndRoundTripsAreExact) {
  // A quarter then three quarters, and a mirrored half turn done twice, each return to the source.
  // The pixels must come back byte for byte.
  for (auto [w, h] : {std::pair{1, 1}, {1, 7}, {7, 1}, {33, 20}}) {
    const Image src = gradientImage(w, h, 200);
    Image a = framed(framed(src, {.quarters = 1}), {.quarters = 3});
    EXPECT_EQ(a.pixels, src.pixels) << w << "x" << h;
    Image b = framed(framed(src, {.quarters = 2, .flipH = true}), {.quarters = 2, .flipH = true});
    EXPECT_EQ(b.pixels, src.pixels) << w << "x" << h;
  }
}

// A quarter turn of 6x4 needs a 4x6 destination. With the 6x4 given, reframe must refuse without
// writing, checked on the first byte.
TEST(Reframe, RefusesADestinationOfTheWrongSize) {
  const Image src = gradientImage(6, 4);
  Image out(6, 4);
  out.pixels.assign(out.pixels.size(), 7);
  EXPECT_FALSE(reframe(src.view(), out.view(), {.quarters = 1}));
  EXPECT_EQ(out.pixels[0], 7);
}

// The page packs this record by hand (web/engine/index.ts, packFrame): the
// layout it assumes is the table's.
TEST(Reframe, FlatLayoutIsThePagesOrder) {
  const FrameParams p{
      .quarters = 1, .flipH = true, .angle = 2, .x = 0.1, .y = 0.2, .w = 0.3, .h = 0.4};
  // The order is quarters, flipH, flipV, angle, then the cut box. Booleans are packed as 1 or 0,
  // so the flipV left unset appears as 0.
  EXPECT_EQ(schema::pack(p), (std::vector<double>{1, 1, 0, 2, 0.1, 0.2, 0.3, 0.4}));
}

TEST(CutRect, RoundsAndStaysInsideTheFrame) {
  struct Case {
    const char* why;
    int W, H;
    double x, y, w, h;
    PixelRect want;
  };
  // The default box gives 0.03 * 6000 = 180 and 0.94 * 4000 = 3760. The 4:3 width is 0.94 * 4000 *
  // 4/3 = 5013.3, which becomes 5013, centred at (6000 - 5013.3) / 2 = 493.3, which becomes 493.
  // On 3 pixels, two halves of 1.5 must still end at 3. A box at 9.5 of 10 is moved back to 8.
  const Case cases[] = {
      {"the default box", 6000, 4000, 0.03, 0.03, 0.94, 0.94, {180, 120, 5640, 3760}},
      {"the 4:3 box of the default box on 6000x4000",
       6000,
       4000,
       (1 - 0.94 * 4000 * 4 / 3.0 / 6000) / 2,
       0.03,
       0.94 * 4000 * 4 / 3.0 / 6000,
       0.94,
       {493, 120, 5013, 3760}},
      {"two halves that both round up stay inside", 3, 1, 0.5, 0, 0.5, 1, {1, 0, 2, 1}},
      {"a box past the edge is moved back", 10, 10, 0.95, 0.95, 0.2, 0.2, {8, 8, 2, 2}},
      {"a tiny box keeps one pixel", 10, 10, 0.5, 0.5, 0.001, 0.001, {5, 5, 1, 1}},
      {"not a number means the whole frame", 10, 8, std::nan(""), 0, 1, 1, {0, 0, 10, 8}},
      {"more than the frame is the frame", 10, 8, -1, -1, 5, 5, {0, 0, 10, 8}},
  };
  for (const Case& c : cases) EXPECT_EQ(cutRect(c.W, c.H, c.x, c.y, c.w, c.h), c.want) << c.why;
}

// The cases show the rest staying within -45 to 45: 45 and 46 round up to a quarter, while -45
// keeps its own rest. Angles reduce modulo 360, so 720 gives 0 and 372.5 gives 12.5. Infinity
// gives no turn at all.
TEST(SplitAngle, WholeQuartersTurnAndTheRestFollowsTheSlider) {
  struct Case {
    double angle;
    int quarters;
    double rest;
  };
  const Case cases[] = {{0, 0, 0},
                        {90, 1, 0},
                        {-90, 3, 0},
                        {720, 0, 0},
                        {95, 1, 5},
                        {46, 1, -44},
                        {45, 1, -45},
                        {-45, 0, -45},
                        {372.5, 0, 12.5},
                        {181, 2, 1},
                        {std::numeric_limits<double>::infinity(), 0, 0}};
  for (const Case& c : cases) {
    const TurnSplit s = splitAngle(c.angle);
    EXPECT_EQ(s.quarters, c.quarters) << c.angle;
    EXPECT_NEAR(s.rest, c.rest, 1e-9) << c.angle;
  }
}

TEST(SplitAngle, AQuarterDragKeepsEveryPixelOfALandscape) {
  const TurnSplit s = splitAngle(90);
  // The rest is 0, so a landscape turned a quarter keeps every pixel, as 4000x6000.
  const PixelRect all = frameCut(6000, 4000, {.quarters = double(s.quarters), .angle = s.rest});
  EXPECT_EQ(all, (PixelRect{0, 0, 4000, 6000}));
}

// The rotation about the centre as the perspective module's warp sees it:
// destination pixel -> source, through its own 3x3 matrix.
Homography rotationAboutCentre(int w, int h, double degrees) {
  // Maps a destination pixel to its source point by turning about the pixel centre ((w - 1) / 2,
  // (h - 1) / 2). The source x is c * (x - mx) + s * (y - my) + mx. The bottom row 0 0 1 makes the
  // warp affine.
  const double a = degrees * 3.14159265358979323846 / 180, c = std::cos(a), s = std::sin(a);
  const double mx = (w - 1) / 2.0, my = (h - 1) / 2.0;
  return {c, s, mx - c * mx - s * my, -s, c, my + s * mx - c * my, 0, 0, 1};
}

TEST(RotateImage, AgreesWithAnIndependentWarpInside) {
  const Image src = gradientImage(41, 29);
  for (double angle : {30.0, -17.3, 123.0, 359.5}) {
    Image ours(41, 29), ref(41, 29);
    rotateImage(src.view(), ours.view(), {angle});
    warpHomography(src.view(), ref.view(), rotationAboutCentre(41, 29, angle));
    // Compared where the source point lies a pixel inside the image: at the
    // border ours fades out over a pixel and the reference cuts hard.
    const Homography m = rotationAboutCentre(41, 29, angle);
    int compared = 0, worst = 0;
    for (int y = 0; y < 29; ++y)
      for (int x = 0; x < 41; ++x) {
        const double sx = m[0] * x + m[1] * y + m[2], sy = m[3] * x + m[4] * y + m[5];
        // Only destination pixels whose source point falls between 1 and w - 2 (or h - 2) are
        // compared. For 41x29 that is 39 and 27.
        if (sx < 1 || sy < 1 || sx > 39 || sy > 27) continue;
        ++compared;
        for (int ch = 0; ch < 4; ++ch)
          worst = std::max(worst, std::abs(int(ours.pixels[4 * (y * 41 + x) + ch]) -
                                           int(ref.pixels[4 * (y * 41 + x) + ch])));
      }
    // At least 300 compared pixels, so an empty comparison cannot pass.
    EXPECT_GT(compared, 300) << angle;
    EXPECT_LE(worst, 1) << angle;
  }
}

TEST(RotateImage, CornersBecomeTransparentAndTheCentreStays) {
  const Image src = gradientImage(40, 30);
  Image out(40, 30);
  rotateImage(src.view(), out.view(), {30});
  EXPECT_EQ(out.pixels[3], 0) << "top-left corner uncovers nothing";
  EXPECT_EQ(out.pixels[4 * (30 * 40 - 1) + 3], 0) << "bottom-right corner";
  // The centre of an even image sits between pixels: every pixel near it is opaque.
  EXPECT_EQ(out.pixels[4 * (15 * 40 + 20) + 3], 255);
}

TEST(RotateImage, InPlaceGivesTheSameBytesAndWholeTurnsAreExact) {
  const Image src = gradientImage(17, 17, 255);
  Image apart(17, 17), inPlace = src;
  rotateImage(src.view(), apart.view(), {21.5});
  rotateImage(inPlace.view(), inPlace.view(), {21.5});
  // Rotating in place must give exactly the bytes of rotating into a separate image.
  EXPECT_EQ(apart.pixels, inPlace.pixels);
  Image quarter(17, 17);
  // The image is square, so a 90 degree rotation keeps its size and can be compared with a
  // quarter-turn reframe.
  rotateImage(src.view(), quarter.view(), {90});
  EXPECT_EQ(quarter.pixels, framed(src, {.quarters = 1}).pixels);
}

TEST(Reframe, StraighteningThenCuttingMatchesTheStepsOneByOne) {
  const Image src = gradientImage(40, 26);
  // One reframe with turn, angle and cut must match a quarter turn, then rotateImage, then the cut
  // alone, to within one level.
  const FrameParams p{.quarters = 1, .angle = 12, .x = 0.1, .y = 0.2, .w = 0.6, .h = 0.5};
  const Image fused = framed(src, p);
  Image turned = framed(src, {.quarters = 1});
  rotateImage(turned.view(), turned.view(), {12});
  const Image stepwise = framed(turned, {.x = p.x, .y = p.y, .w = p.w, .h = p.h});
  ASSERT_EQ(fused.width, stepwise.width);
  ASSERT_EQ(fused.height, stepwise.height);
  EXPECT_LE(maxChannelDiff(fused, stepwise), 1);
}

TEST(FlipImage, MirrorsInPlaceAndApart) {
  const Image src = numbered(3, 3);
  Image h = src, v(3, 3);
  // The expected layouts show {false} mirrors left to right and {true} top to bottom, whether in
  // place or into another image.
  flipImage(h.view(), h.view(), {false});
  flipImage(src.view(), v.view(), {true});
  EXPECT_EQ(reds(h), (std::vector<int>{3, 2, 1, 6, 5, 4, 9, 8, 7}));
  EXPECT_EQ(reds(v), (std::vector<int>{7, 8, 9, 4, 5, 6, 1, 2, 3}));
}

}  // namespace
}  // namespace norvan
