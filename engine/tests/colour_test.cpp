// Colour: HSL bands, calibration, selective colour, grading and looks,
// against reference maths on single pixels and small fixtures.
#include <gtest/gtest.h>

#include <cmath>
#include <set>

#include "fixtures.hpp"
#include "norvan/colour.hpp"

namespace norvan {
namespace {

// Reads the red, green and blue of the first pixel, widened to int so the arrays compare against
// int literals.
std::array<int, 3> px(const Image& img) {
  return {img.pixels[0], img.pixels[1], img.pixels[2]};
}

// A pixel with byte HSV hue h (half degrees), full saturation and value.
Image hueImage(float h) {
  float r, g, b;
  // The byte conversion rounds each channel, so the fixture's actual hue can sit slightly off h;
  // BandReachAndShift corrects for that.
  hsvByteToRgb({h, 255, 255}, r, g, b);
  return test::pixelImage(toByte(r), toByte(g), toByte(b));
}

TEST(Hsl, BandReachAndShift) {
  struct Case {
    const char* why;
    int band;
    HslBand amounts;
    float hueIn;
    float hueOut;  // expected byte-HSV hue of the result
  };
  // +100 at full weight moves the hue 15 half-degrees, and the weight falls linearly to 0 at 22
  // from the centre: 11 away gives weight 1/2, so the hue becomes 11 + 7.5 = 18.5.
  const Case cases[] = {
      {"Hue +100 on red moves pure red to 15 (orange)", 0, {100, 0, 0}, 0, 15},
      {"a pixel 22 half-degrees away is untouched", 0, {100, 0, 0}, 22, 22},
      {"half weight at 11 away", 0, {100, 0, 0}, 11, 18.5},
      {"magenta reaches across the wrap at 178",
       7,
       {100, 0, 0},
       178,
       178 + 15 * (1 - 18 / 22.f) - 180},
      {"magenta reaches 1 from the other side", 7, {100, 0, 0}, 1, 1 + 15 * (1 - 21 / 22.f)},
      {"negative shift wraps below 0", 0, {-100, 0, 0}, 2, 180 - 15 * (1 - 2 / 22.f) + 2},
  };
  // The magenta cases put band 7's centre at 160: 178 lies 18 away, giving weight 4/22 and a shift
  // of about 2.73 to 180.73, which wraps to 0.73; hue 1 lies 21 away across the wrap.
  for (const Case& c : cases) {
    HslParams p;
    p.bands[c.band] = c.amounts;
    Image img = hueImage(c.hueIn);
    const HsvB before = rgbToHsvByte(img.pixels[0], img.pixels[1], img.pixels[2]);
    applyHsl(img.view(), img.view(), p);
    const HsvB after = rgbToHsvByte(img.pixels[0], img.pixels[1], img.pixels[2]);
    float want = c.hueOut + (before.h - c.hueIn);  // the fixture's own rounding
    // Adding the rounding offset can push the target past 180, so it wraps like the hue itself;
    // the negative case already expects 180 - 13.64 + 2 = 168.36.
    if (want >= 180) want -= 180;
    // The 0.8 half-degree tolerance absorbs the byte rounding of the result.
    EXPECT_NEAR(after.h, want, 0.8) << c.why;
  }
  Image red = test::pixelImage(255, 0, 0);
  HslParams p;
  p.bands[0] = {100, 0, 0};
  applyHsl(red.view(), red.view(), p);
  // Hue 15 half-degrees is 30 degrees, so green is 255 x 30/60 = 127.5, which rounds half away to
  // 128.
  EXPECT_EQ(px(red), (std::array<int, 3>{255, 128, 0}));
}

TEST(Hsl, SaturationLightnessAndSequentialBands) {
  HslParams p;
  p.bands[0] = {0, -100, 0};
  Image red = test::pixelImage(200, 50, 50);
  applyHsl(red.view(), red.view(), p);
  EXPECT_EQ(px(red), (std::array<int, 3>{200, 200, 200}));  // saturation to 0 keeps V

  // p is reused, so band 0 now carries only lightness +100 and the saturation change is gone.
  p.bands[0] = {0, 0, 100};
  Image dark = test::pixelImage(100, 0, 0);
  applyHsl(dark.view(), dark.view(), p);
  EXPECT_EQ(px(dark), (std::array<int, 3>{170, 0, 0}));  // V x 1.7

  // Red +100 moves 0 to 15; orange (centre 15) then sees hue 15 at full weight.
  HslParams two;
  two.bands[0] = {100, 0, 0};
  two.bands[1] = {100, 0, 0};
  Image r = test::pixelImage(255, 0, 0);
  applyHsl(r.view(), r.view(), two);
  // The 0.6 tolerance covers byte rounding after two shifts; a hue near 15 would mean band 1 saw
  // the original hue.
  EXPECT_NEAR(rgbToHsvByte(r.pixels[0], r.pixels[1], r.pixels[2]).h, 30, 0.6);

  Image g = test::gradientImage(8, 8);
  const auto before = g.pixels;
  // Default parameters must leave every byte as it was.
  applyHsl(g.view(), g.view(), HslParams{});
  EXPECT_EQ(g.pixels, before);
}

TEST(Hsl, WholeImageEqualsPixelByPixel) {
  // The operators remember recent colours; colliding colours must still get
  // their own result.
  Image img(128, 128);
  Noise n(11);
  for (std::size_t i = 0; i < img.pixels.size(); ++i)
    img.pixels[i] = static_cast<std::uint8_t>((i & 3) == 3 ? 200 : n.bits(i / 8) & 0xF0);
  HslParams p;
  p.bands[0] = {60, -40, 20};
  p.bands[5] = {-30, 50, -10};
  Image whole(128, 128);
  applyHsl(img.view(), whole.view(), p);
  for (std::size_t i = 0; i < img.pixels.size(); i += 4) {
    // Each reference pixel is processed alone with the same alpha, so it has no earlier colours to
    // collide with.
    Image one = test::pixelImage(img.pixels[i], img.pixels[i + 1], img.pixels[i + 2], 200);
    applyHsl(one.view(), one.view(), p);
    // Compares all four bytes, alpha included, at byte offset i.
    ASSERT_EQ(one.pixels, std::vector<std::uint8_t>(&whole.pixels[i], &whole.pixels[i + 4])) << i;
  }
}

TEST(Calibration, PrimariesOnly) {
  Image red = test::pixelImage(255, 0, 0);
  // redHue 100 gives the same 255, 128, 0 that HSL band 0 at +100 gives on pure red.
  applyCalibration(red.view(), red.view(), {.redHue = 100});
  EXPECT_EQ(px(red), (std::array<int, 3>{255, 128, 0}));
  // Pure blue sits at 120, 10 from the blue primary's centre 110: weight 12/22.
  Image blue = test::pixelImage(0, 0, 255);
  applyCalibration(blue.view(), blue.view(), {.redHue = 100, .blueSat = -100});
  // Saturation falls by the weight 12/22 to 10/22, so the minimum channel becomes 255 x 12/22 =
  // 139.09 and rounds to 139; redHue leaves blue alone.
  EXPECT_EQ(px(blue), (std::array<int, 3>{139, 139, 255}));
}

TEST(Selective, BandWeights) {
  struct Case {
    const char* why;
    SelBand band;
    std::array<double, 3> rgb;
    double want;
  };
  // Weights fall linearly to 0 at 45 degrees of hue: the orange pixel sits at 60 x 128/255 =
  // 30.1176 degrees, and 255, 0, 64 sits at 360 - 15.0588, which is 15.0588 away across the wrap;
  // the blue case has saturation (128 - 64)/128 = 0.5.
  const Case cases[] = {
      {"saturated red is fully red", SelBand::Red, {255, 0, 0}, 1},
      {"orange (30 deg) is a third off", SelBand::Red, {255, 128, 0}, 1 - 30.1176 / 45},
      {"magenta-ish red wraps", SelBand::Red, {255, 0, 64}, (1 - 15.0588 / 45)},
      {"grey has no colour weight", SelBand::Cyan, {128, 128, 128}, 0},
      {"half saturation halves the weight", SelBand::Blue, {64, 64, 128}, 0.5},
      {"white band", SelBand::White, {255, 255, 255}, 1},
      {"black band", SelBand::Black, {0, 0, 0}, 1},
      {"neutral peaks at mid grey", SelBand::Neutral, {127.5, 127.5, 127.5}, 1},
      {"neutral is 0 at white", SelBand::Neutral, {255, 255, 255}, 0},
  };
  for (const Case& c : cases)
    EXPECT_NEAR(selWeight(c.band, c.rgb[0], c.rgb[1], c.rgb[2]), c.want, 1e-3) << c.why;
}

TEST(Selective, AbsoluteAndRelative) {
  struct Case {
    const char* why;
    bool relative;
    Cmyk red;
    std::array<std::uint8_t, 3> in;
    std::array<int, 3> out;
  };
  // Absolute cyan +100 takes 130 off red's 255; relative leaves both pixels with red at 255
  // unchanged, while relative -100 lifts red to its cap of 255.
  const Case cases[] = {
      {"Cyan +100 absolute takes 130 from saturated red",
       false,
       {100, 0, 0, 0},
       {255, 0, 0},
       {125, 0, 0}},
      {"Cyan +100 relative leaves saturated red", true, {100, 0, 0, 0}, {255, 0, 0}, {255, 0, 0}},
      {"pink keeps its red in relative mode",
       true,
       {100, 0, 0, 0},
       {255, 128, 128},
       {255, 128, 128}},
      {"Cyan -100 relative adds red up to 255",
       true,
       {-100, 0, 0, 0},
       {200, 100, 100},
       {255, 100, 100}},
      {"Black +100 relative darkens by the max",
       true,
       {0, 0, 0, 100},
       {200, 100, 100},
       {100, 0, 0}},
      {"Black -100 absolute lightens all three",
       false,
       {0, 0, 0, -100},
       {200, 100, 100},
       {255, 165, 165}},
  };
  for (const Case& c : cases) {
    SelectiveParams p;
    p.relative = c.relative;
    p.bands[0] = c.red;
    // Alpha 9 is set so the check below can tell that the operator leaves it untouched.
    Image img = test::pixelImage(c.in[0], c.in[1], c.in[2], 9);
    applySelective(img.view(), img.view(), p);
    EXPECT_EQ(px(img), c.out) << c.why;
    EXPECT_EQ(img.pixels[3], 9);
  }
}

TEST(Grade, ZonesBlendAndGlobal) {
  // Hue 0 points the chroma along red minus its luma share: 1 - 0.299 on red and -0.299 on green;
  // lightness 40 comes back as 0.4.
  const GradeTint t = gradeTint({0, 0.5, 40});
  EXPECT_NEAR(t.chroma[0], 1 - 0.299, 1e-12);
  EXPECT_NEAR(t.chroma[1], -0.299, 1e-12);
  EXPECT_DOUBLE_EQ(t.lightness, 0.4);

  // Mid grey: only the midtone weight (1) applies.
  GradeParams p;
  p.midtones = {0, 1, 50};
  p.blend = 100;
  Image grey = test::pixelImage(128, 128, 128);
  applyGrade(grey.view(), grey.view(), p);
  // For grey 128, l is 0.50196, so wmid is about 0.996, cs about 0.418 and ls about 0.080; red
  // lands near (0.502 + 0.293 + 0.080) x 255 = 223 and green near 116.
  const double l = 128 / 255.0;
  const double wmid = 1 - 2 * std::fabs(0.299 * l + 0.587 * l + 0.114 * l - 0.5);
  const double cs = wmid * 0.42, ls = 0.5 * wmid * 0.16;
  EXPECT_NEAR(grey.pixels[0], (l + 0.701 * cs + ls) * 255, 1);
  EXPECT_NEAR(grey.pixels[1], (l - 0.299 * cs + ls) * 255, 1);

  // Blend 0: no colour from the zones, their lightness still applies.
  p.blend = 0;
  Image g2 = test::pixelImage(128, 128, 128);
  applyGrade(g2.view(), g2.view(), p);
  EXPECT_EQ(g2.pixels[0], g2.pixels[1]);
  // Only the lightness term is left: (0.502 + 0.080) x 255 is about 148.
  EXPECT_NEAR(g2.pixels[0], (l + ls) * 255, 1);

  // The global zone still colours with Blend 0.
  GradeParams gl;
  gl.blend = 0;
  gl.global = {240, 1, 0};
  Image g3 = test::pixelImage(100, 100, 100);
  applyGrade(g3.view(), g3.view(), gl);
  // Hue 240 at saturation 1 adds (1 - 0.114) x 0.42 x 255, about 95, to blue, while red drops
  // below 100.
  EXPECT_NEAR(g3.pixels[2], 100 + (1 - 0.114) * 0.42 * 255, 1);
  EXPECT_LT(g3.pixels[0], 100);

  // Balance moves weight from shadows to highlights.
  GradeParams sh;
  sh.shadows = {0, 0, 100};
  sh.balance = 100;
  Image dark = test::pixelImage(0, 0, 0);
  applyGrade(dark.view(), dark.view(), sh);
  // Full balance leaves black with half the shadow lift: 0.5 x 0.16 x 255 is about 20.
  EXPECT_NEAR(dark.pixels[0], 0.5 * 0.16 * 255, 1);
}

TEST(Looks, TableAndChains) {
  // The table holds 43 looks, the set shows their codes are all distinct, and an unknown code
  // yields nullptr.
  EXPECT_EQ(looks().size(), 43u);
  std::set<std::string_view> codes;
  for (const Look& l : looks()) codes.insert(l.code);
  EXPECT_EQ(codes.size(), 43u);
  ASSERT_NE(findLook("V04"), nullptr);
  EXPECT_EQ(findLook("X01"), nullptr);

  // At amount 80, the P01 chain has five operations in this fixed order with these values.
  const auto chain = lookChain(*findLook("P01"), 80);
  ASSERT_EQ(chain.size(), 5u);
  EXPECT_EQ(chain[0], (FilterOp{FilterKind::Saturate, 1.04}));
  EXPECT_EQ(chain[1], (FilterOp{FilterKind::Contrast, 1.032}));
  EXPECT_EQ(chain[2], (FilterOp{FilterKind::Brightness, 1.016}));
  EXPECT_EQ(chain[3], (FilterOp{FilterKind::HueRotate, 1.6}));
  EXPECT_EQ(chain[4], (FilterOp{FilterKind::Sepia, 0.032}));
  const auto bw = lookChain(*findLook("B02"), 100);
  EXPECT_EQ(bw.front(), (FilterOp{FilterKind::Grayscale, 1}));

  // Amount 0 leaves the image as it is; the profile still applies.
  const Image src = test::gradientImage(8, 8);
  Image out(8, 8);
  // Amount 0 with the Standard profile leaves every byte; BlackWhite still greys the first pixel,
  // so the profile applies even when the look adds nothing.
  applyLook(src.view(), out.view(), findLook("C10"), 0, Profile::Standard);
  EXPECT_EQ(out.pixels, src.pixels);
  applyLook(src.view(), out.view(), findLook("C10"), 0, Profile::BlackWhite);
  EXPECT_EQ(out.pixels[0], out.pixels[1]);
  EXPECT_EQ(out.pixels[1], out.pixels[2]);
}

}  // namespace
}  // namespace norvan
