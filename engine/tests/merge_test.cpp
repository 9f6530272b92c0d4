#include "norvan/merge.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace norvan {
namespace {

constexpr int kW = 24, kH = 16;

// Grey 140 with a +-6 checker of single pixels (texture) and alpha 200.
void textured(ImageView v) {
  for (int y = 0; y < v.height; ++y)
    for (int x = 0; x < v.width; ++x) {
      std::uint8_t* p = v.row(y) + 4 * x;
      p[0] = p[1] = p[2] = static_cast<std::uint8_t>((x + y) % 2 ? 146 : 134);
      p[3] = 200;
    }
}

// The stacked input: sent on top, `result` below.
Image stack(void (*result)(ImageView)) {
  Image img(kW, 2 * kH);
  textured({img.pixels.data(), kW, kH, 4 * kW});
  result({img.pixels.data() + 4 * kW * kH, kW, kH, 4 * kW});
  return img;
}

// The processing flattened everything to 140 (texture lost, tone kept).
void flat(ImageView v) {
  for (int y = 0; y < v.height; ++y)
    for (int x = 0; x < v.width; ++x) {
      std::uint8_t* p = v.row(y) + 4 * x;
      p[0] = p[1] = p[2] = 140;
      p[3] = 255;
    }
}

// Flat, and a 10x8 block lifted by 40 (a spot the processing removed).
void flatWithLift(ImageView v) {
  flat(v);
  for (int y = 4; y < 12; ++y)
    for (int x = 7; x < 17; ++x) {
      std::uint8_t* p = v.row(y) + 4 * x;
      p[0] = p[1] = p[2] = 180;
    }
}

// The formula of the header, on blurs made by the engine's own blur.
Image reference(const Image& in, const TextureMergeParams& p) {
  const ConstImageView sent(in.pixels.data(), kW, kH, 4 * kW);
  const ConstImageView result(in.pixels.data() + 4 * kW * kH, kW, kH, 4 * kW);
  Image sb(kW, kH), rb(kW, kH), out = in;
  gaussianBlur(sent, sb.view(), p.radius);
  gaussianBlur(result, rb.view(), p.radius);
  for (int i = 0; i < kW * kH; ++i) {
    const auto* s = &in.pixels[4 * i];
    const auto* a = &sb.pixels[4 * i];
    const auto* b = &rb.pixels[4 * i];
    double d = 0;
    for (int c = 0; c < 3; ++c) d += std::abs(b[c] - a[c]) / 3.0;
    const double w = p.gated ? std::clamp(1 - d / 10, 0.0, 1.0) : 1.0;
    for (int c = 0; c < 3; ++c)
      out.pixels[4 * i + c] =
          static_cast<std::uint8_t>(std::clamp(std::lround(b[c] + (s[c] - a[c]) * w), 0L, 255L));
    out.pixels[4 * i + 3] = s[3];
  }
  return out;
}

int maxDiff(const Image& a, const Image& b) {
  int m = 0;
  for (std::size_t i = 0; i < a.pixels.size(); ++i)
    m = std::max(m, std::abs(a.pixels[i] - b.pixels[i]));
  return m;
}

TEST(TextureMerge, FollowsItsFormulaForEachCase) {
  struct Case {
    const char* why;
    void (*result)(ImageView);
    TextureMergeParams p;
  };
  const Case cases[] = {
      {"tone kept: the texture comes back", flat, {2, true}},
      {"a lifted spot keeps the result's pixels", flatWithLift, {2, true}},
      {"ungated: texture everywhere", flatWithLift, {2, false}},
      {"a wide radius", flatWithLift, {9, true}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.why);
    const Image in = stack(c.result);
    Image out(kW, 2 * kH);
    textureMerge(in.view(), out.view(), c.p);
    EXPECT_LE(maxDiff(out, reference(in, c.p)), 0);
    // In place gives the same bytes.
    Image same = in;
    textureMerge(same.view(), same.view(), c.p);
    EXPECT_EQ(maxDiff(same, out), 0);
  }
}

TEST(TextureMerge, RestoresTextureOnKeptToneAndLeavesARemovedSpotRemoved) {
  auto at = [](const Image& img, int x, int y) { return img.pixels[4 * (y * kW + x)]; };
  Image out(kW, 2 * kH);
  // Tone kept: the checker is back (+-6 around 140) away from the borders.
  textureMerge(stack(flat).view(), out.view(), {2, true});
  EXPECT_NEAR(at(out, 12, 8), 134, 3);
  EXPECT_NEAR(at(out, 13, 8), 146, 3);
  EXPECT_EQ(out.pixels[4 * (8 * kW + 12) + 3], 200);  // alpha of the sent image
  // Inside the lifted spot: the result's 180 (softened only by the blur of its edges).
  textureMerge(stack(flatWithLift).view(), out.view(), {2, true});
  EXPECT_NEAR(at(out, 12, 8), 180, 5);
  EXPECT_NEAR(at(out, 13, 8), 180, 5);
}

TEST(TextureMerge, AnOddHeightIsCopiedUnchanged) {
  Image in(5, 3);
  for (std::size_t i = 0; i < in.pixels.size(); ++i)
    in.pixels[i] = static_cast<std::uint8_t>(i * 7);
  Image out(5, 3);
  textureMerge(in.view(), out.view(), {});
  EXPECT_EQ(maxDiff(in, out), 0);
}

}  // namespace
}  // namespace norvan
