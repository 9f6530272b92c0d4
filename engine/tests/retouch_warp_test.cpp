// The warps: identity at zero strength, opposite strengths moving content by
// the same amount in opposite directions, and the bounded warp's refusals.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>

#include "fixtures.hpp"
#include "norvan/retouch.hpp"

namespace norvan {
namespace {

// Red rises by 4 per column and green by 3 per row, so a bilinear sample at
// (sx, sy) reads 4 sx and 3 sy exactly (away from the clamps).
Image rampImage(int w, int h) {
  Image img(w, h);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      std::uint8_t* p = &img.pixels[(static_cast<std::size_t>(y) * w + x) * 4];
      p[0] = static_cast<std::uint8_t>(4 * x);
      p[1] = static_cast<std::uint8_t>(3 * y);
      p[2] = 77;
      p[3] = 255;
    }
  return img;
}

std::vector<WarpOp> scaled(std::vector<WarpOp> ops, double v) {
  for (WarpOp& o : ops) o.k *= v;
  return ops;
}

using WarpFn = std::function<void(ImageView, std::span<const WarpOp>)>;

struct Warper {
  const char* name;
  WarpFn run;
};

const Warper kWarpers[] = {
    {"warp", [](ImageView v, std::span<const WarpOp> ops) { warp(v, ops); }},
    {"rsbWarp", [](ImageView v, std::span<const WarpOp> ops) { rsbWarp(v, ops); }},
};

TEST(Warp, ZeroStrengthLeavesEveryPixel) {
  const std::vector<WarpOp> ops = {{false, 20, 20, 12, 0, 5, -3}, {true, 30, 25, 10, 0, 0, 0}};
  for (const Warper& w : kWarpers) {
    Image img = test::gradientImage(48, 40);
    const Image before = img;
    w.run(img.view(), ops);
    EXPECT_EQ(img.pixels, before.pixels) << w.name;
  }
}

TEST(Warp, OppositeStrengthsMoveContentEquallyAndOppositely) {
  // A two-sided slider: the same operations with k scaled by +1 and -1 (as at
  // +100 and -100). On the ramp the shift of content is read straight from
  // the channels: red / 4 is the source column, green / 3 the source row.
  const std::vector<WarpOp> ops = {{false, 24, 20, 14, 0.35, 0, -6},
                                   {false, 12, 22, 8, 0.3, 4, 0},
                                   {true, 34, 18, 9, 0.3, 0, 0}};
  for (const Warper& w : kWarpers) {
    Image up = rampImage(48, 40), down = rampImage(48, 40);
    const Image orig = up;
    w.run(up.view(), scaled(ops, 1));
    w.run(down.view(), scaled(ops, -1));
    EXPECT_NE(up.pixels, orig.pixels) << w.name << " moved nothing";
    double moved = 0;
    for (std::size_t i = 0; i < orig.pixels.size(); i += 4)
      for (int c = 0; c < 2; ++c) {
        const int o = orig.pixels[i + c];
        const int dUp = up.pixels[i + c] - o, dDown = down.pixels[i + c] - o;
        // Equal and opposite, within the rounding of two samples (and the
        // 1/8-pixel field of the bounded warp).
        EXPECT_LE(std::abs(dUp + dDown), 2) << w.name << " at byte " << i + c;
        moved = std::max(moved, double(std::abs(dUp)));
      }
    EXPECT_GT(moved, 5) << w.name << ": the push of 6 x 0.35 rows reads about 6 in green";
    EXPECT_EQ(up.pixels[3], 255);
  }
}

TEST(Warp, PushMovesContentAlongItsVector) {
  // At the centre t = 1: the pixel shows the content from (dx, dy) x k behind it.
  Image img = rampImage(40, 40);
  const WarpOp op{false, 20, 20, 10, 0.5, 4, 2};
  warp(img.view(), std::span(&op, 1));
  const std::uint8_t* p = &img.pixels[(20 * 40 + 20) * 4];
  EXPECT_EQ(p[0], 4 * (20 - 2));
  EXPECT_EQ(p[1], 3 * (20 - 1));
  // Outside the radius nothing moved.
  EXPECT_EQ(img.pixels[(20 * 40 + 31) * 4], 4 * 31);
}

TEST(Warp, BloatMagnifiesAndShrinks) {
  Image big = rampImage(41, 41), small = rampImage(41, 41);
  const WarpOp grow{true, 20, 20, 12, 0.5, 0, 0}, shrink{true, 20, 20, 12, -0.5, 0, 0};
  warp(big.view(), std::span(&grow, 1));
  warp(small.view(), std::span(&shrink, 1));
  // Three pixels right of the centre: magnified content comes from nearer the
  // centre, shrunk content from further away.
  const std::size_t i = (20 * 41 + 23) * 4;
  EXPECT_LT(big.pixels[i], 4 * 23);
  EXPECT_GT(small.pixels[i], 4 * 23);
}

TEST(RsbWarp, RefusalsAndUntouchedFrames) {
  Image img = test::gradientImage(32, 24);
  const Image before = img;
  struct Case {
    const char* why;
    WarpOp op;
  };
  const Case untouched[] = {
      {"centre and square outside the frame", {false, -40, 10, 12, 1, 5, 5}},
      {"radius 0.5 or less", {false, 10, 10, 0.5, 1, 5, 5}},
      {"non-finite strength", {false, 10, 10, 8, std::nan(""), 5, 5}},
      {"push under 0.05 px", {false, 10, 10, 8, 0.01, 3, 0}},
      {"bloat under 0.05 px", {true, 10, 10, 4, 0.01, 0, 0}},
  };
  for (const Case& c : untouched) {
    EXPECT_EQ(rsbWarp(img.view(), std::span(&c.op, 1)), RsbResult::Untouched) << c.why;
    EXPECT_EQ(img.pixels, before.pixels) << c.why;
  }
  const WarpOp good{false, 16, 12, 8, 1, 3, 0};
  EXPECT_EQ(rsbWarp(img.view(), std::span(&good, 1)), RsbResult::Done);
  EXPECT_NE(img.pixels, before.pixels);

  // A frame over 30 million pixels is refused before anything is read: the
  // view's pixels are never touched (a one-row buffer stands behind a stride of 0).
  std::vector<std::uint8_t> row(4 * 6000, 9);
  ImageView huge{row.data(), 6000, 5001, 0};
  EXPECT_EQ(rsbWarp(huge, std::span(&good, 1)), RsbResult::TooLarge);
  EXPECT_EQ(row, std::vector<std::uint8_t>(4 * 6000, 9));
}

TEST(RsbWarp, MatchesThePlainWarpWithinItsFixedPoint) {
  const std::vector<WarpOp> ops = {{false, 24, 20, 14, 0.35, 0, -6}, {true, 30, 18, 9, 0.3, 0, 0}};
  Image a = rampImage(48, 40), b = rampImage(48, 40);
  warp(a.view(), ops);
  ASSERT_EQ(rsbWarp(b.view(), ops), RsbResult::Done);
  EXPECT_LE(test::maxChannelDiff(a, b), 2);
}

}  // namespace
}  // namespace norvan
