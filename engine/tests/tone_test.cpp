// Tone: levels, curves, the Basic local steps, white balance, histograms and
// the Lab readout, against reference maths on small fixtures.
#include <gtest/gtest.h>

#include <cmath>

#include "fixtures.hpp"
#include "norvan/tone.hpp"

namespace norvan {
namespace {

// Fills every pixel with one colour and alpha 255. The comma expression writes all four bytes in
// one statement.
Image flat(int w, int h, std::uint8_t r, std::uint8_t g, std::uint8_t b) {
  Image img(w, h);
  for (std::size_t i = 0; i < img.pixels.size(); i += 4)
    img.pixels[i] = r, img.pixels[i + 1] = g, img.pixels[i + 2] = b, img.pixels[i + 3] = 255;
  return img;
}

TEST(Levels, TableCases) {
  struct Case {
    const char* why;
    LevelsChannel ch;
    int in, out;
  };
  // From the cases, the fields read as black point %, white point %, midtones gamma, then output
  // low and high %. The output range 20..60 maps 255 to 0.6 * 255 = 153 and 0 to 0.2 * 255 = 51.
  // Black 20% and white 80% are symmetric, so 128 stays 128.
  const Case cases[] = {
      {"identity", {}, 77, 77},
      {"black and white at 100% give an all-black table", {100, 100, 100}, 255, 0},
      {"black point 20% clips below", {20, 100, 100}, 40, 0},
      {"white point 80% saturates above", {0, 80, 100}, 210, 255},
      {"stretch between 20% and 80%", {20, 80, 100}, 128, 128},
      {"Midtones +0.5 (gamma 175) brightens 128", {0, 100, 175}, 128, 172},
      {"Midtones -0.5 (gamma 65) darkens 128", {0, 100, 65}, 128, 88},
      {"gamma within 0.001 of 1 stays linear", {0, 100, 100.05}, 128, 128},
      {"output range", {0, 100, 100, 20, 60}, 255, 153},
      {"output low without input", {0, 100, 100, 20, 60}, 0, 51},
  };
  for (const Case& c : cases) EXPECT_EQ(levelsLut(c.ch)[c.in], c.out) << c.why;
}

TEST(Levels, MasterThenChannelAndIdentityCopies) {
  LevelsStore s;
  s.rgb = {0, 50, 100};        // doubles every input below 128
  s.r = {0, 100, 100, 0, 50};  // then halves red
  const auto t = levelsTables(s);
  EXPECT_EQ(t[0][60], 60);   // 60 -> 120 -> 60
  EXPECT_EQ(t[1][60], 120);  // green: master only
  Image img = test::gradientImage(4, 4);
  const auto before = img.pixels;
  // A default LevelsStore must copy the bytes exactly, not just approximately.
  applyLevels(img.view(), img.view(), LevelsStore{});
  EXPECT_EQ(img.pixels, before);
}

TEST(Curves, InterpolationAndTables) {
  const CurvePoints lift{0, 64, 160, 191, 255};
  EXPECT_DOUBLE_EQ(curveInterp(kCurveInputs, lift, 96), 112);
  EXPECT_DOUBLE_EQ(curveInterp(kCurveInputs, lift, 300), 255);  // beyond the inputs: last output
  // The identity curve must give exactly the identity table.
  EXPECT_EQ(curveLut(kIdentityCurve), identityLut());
  // A brightness channel lifting 128 to 160 lifts every channel equally.
  CurveStore s;
  s.lum = lift;
  const auto t = curveTables(s);
  EXPECT_EQ(t[0][128], 160);
  EXPECT_EQ(t[0], t[1]);
  EXPECT_EQ(t[1], t[2]);
  // Master first, then the channel.
  CurveStore m;
  m.rgb = {0, 32, 64, 96, 128};
  m.b = {255, 191, 128, 64, 0};
  EXPECT_EQ(curveTables(m)[2][255], 128);  // 255 -> 128 -> inverted 128
}

TEST(BasicLocal, DehazeFollowsTheAirlightFormula) {
  Image img = flat(10, 10, 100, 150, 200);
  dehazeLocal(img.view(), 50);
  // Airlight = 100 (every sample's dark channel); w = 0.31.
  EXPECT_EQ(img.pixels[0], toByte((100 - 31.f) / 0.69f));
  EXPECT_EQ(img.pixels[1], toByte((150 - 31.f) / 0.69f));
  EXPECT_EQ(img.pixels[2], toByte((200 - 31.f) / 0.69f));
  Image dark = flat(3, 3, 2, 3, 4);
  dehazeLocal(dark.view(), 100);  // airlight floored at 8
  EXPECT_EQ(dark.pixels[2], 0);
}

TEST(BasicLocal, TextureAndClarityLeaveFlatImagesAndSurviveThinOnes) {
  // A uniform image has no local detail, so both steps must leave every byte as it was.
  Image f = flat(9, 7, 80, 90, 100);
  const auto before = f.pixels;
  textureLocal(f.view(), 100);
  clarityLocal(f.view(), 100);
  EXPECT_EQ(f.pixels, before);
  // These calls carry no expectations. The test passes if texture, clarity and dehaze complete on
  // one-pixel, one-line and two-row images.
  for (auto [w, h] : {std::pair{1, 1}, {1, 30}, {30, 1}, {3, 2}}) {
    Image thin = test::gradientImage(w, h);
    textureLocal(thin.view(), 60);
    clarityLocal(thin.view(), 60);
    dehazeLocal(thin.view(), 60);
  }
  // Detail is added on the luma difference: a bright dot gets brighter.
  Image dot = flat(16, 16, 100, 100, 100);
  // Only the red byte of the centre pixel is raised, yet that is enough for texture to push it
  // further up.
  dot.pixels[(8 * 16 + 8) * 4] = 200;
  textureLocal(dot.view(), 100);
  EXPECT_GT(dot.pixels[(8 * 16 + 8) * 4], 200);
}

TEST(WhiteBalance, PresetsAutoAndEyedropper) {
  // Presets 3 and 4 map to fixed temperature and tint pairs. Preset 1 maps to none.
  EXPECT_EQ(whiteBalancePreset(3), (WhiteBalance{30, 6}));
  EXPECT_EQ(whiteBalancePreset(4), (WhiteBalance{-45, 5}));
  EXPECT_FALSE(whiteBalancePreset(1).has_value());
  struct Case {
    std::array<std::uint8_t, 3> rgb;
    WhiteBalance want;
  };
  const Case cases[] = {
      {{120, 128, 130}, {16, 10}}, {{200, 150, 100}, {-100, 0}}, {{90, 90, 90}, {0, 0}}};
  for (const Case& c : cases)
    EXPECT_EQ(autoWhiteBalance(flat(300, 50, c.rgb[0], c.rgb[1], c.rgb[2]).view()), c.want);

  Image img = flat(8, 8, 200, 100, 0);
  // On a flat image the sampled block holds only the values 200, 100 and 0, however it is clipped.
  const auto g = eyedropperGains(img.view(), 0, 0);  // block clipped at the corner
  EXPECT_DOUBLE_EQ(g[0], 100.0 / 200);
  EXPECT_DOUBLE_EQ(g[1], 1.0);
  EXPECT_DOUBLE_EQ(g[2], 1.0);  // zero mean counts as gain 1
  // Red 200 * 2 = 400 is capped at 255, and green 100 * 1.5 becomes 150.
  applyGains(img.view(), img.view(), std::array<double, 3>{2.0, 1.5, 1.0});
  EXPECT_EQ(img.pixels[0], 255);  // capped
  EXPECT_EQ(img.pixels[1], 150);
}

TEST(Histograms, LevelsWidgetGuardsAnEmptyMiddle) {
  // The width is even, so neighbouring pixels alternate black and white, giving exactly 100 of
  // each among 200 pixels.
  Image bw(20, 10);
  for (std::size_t i = 0; i < bw.pixels.size(); i += 4) {
    const std::uint8_t v = (i / 4) % 2 ? 255 : 0;
    bw.pixels[i] = bw.pixels[i + 1] = bw.pixels[i + 2] = v;
    bw.pixels[i + 3] = 255;
  }
  const LevelsHistogram h = levelsHistogram(bw.view(), HistChannel::Luma);
  EXPECT_EQ(h.counts[0], 100u);
  EXPECT_EQ(h.counts[255], 100u);  // white's luma is bin 255, not 254
  EXPECT_EQ(h.peak, 1u);
  EXPECT_FLOAT_EQ(h.heights[0], 1.f);
  EXPECT_FLOAT_EQ(h.heights[128], 0.f);
  // A large image is counted at 220 on its long side.
  const LevelsHistogram big =
      levelsHistogram(flat(440, 100, 10, 20, 30).view(), HistChannel::Green);
  // Scaling 440x100 to 220 on the long side samples 220x50 pixels, all with green 20.
  EXPECT_EQ(big.counts[20], 220u * 50u);
  EXPECT_FLOAT_EQ(big.heights[20], 1.f);
}

TEST(Histograms, PanelHistogramIsSmoothedAndNormalised) {
  const PanelHistogram h = panelHistogram(flat(36, 10, 10, 20, 30).view());
  EXPECT_FLOAT_EQ(h.r[10], 1.f);
  EXPECT_FLOAT_EQ(h.r[9], 0.5f);
  EXPECT_FLOAT_EQ(h.g[21], 0.5f);
  EXPECT_FLOAT_EQ(h.b[28], 0.f);
  EXPECT_EQ(h.luma[18], 360u * 100u);  // 0.299*10 + 0.587*20 + 0.114*30 = 18.13
}

TEST(SrgbToLab, KnownColours) {
  struct Case {
    std::array<std::uint8_t, 3> rgb;
    std::array<int, 3> want;  // L*, a*, b*, rounded
  };
  const Case cases[] = {{{255, 255, 255}, {100, 0, 0}},
                        {{0, 0, 0}, {0, 0, 0}},
                        {{255, 0, 0}, {53, 80, 67}},
                        {{0, 0, 255}, {32, 79, -108}},
                        {{128, 128, 128}, {54, 0, 0}}};
  for (const Case& c : cases) {
    const Lab lab = srgbToLab(c.rgb[0], c.rgb[1], c.rgb[2]);
    const std::array<int, 3> got{static_cast<int>(roundHalfAway(lab.l)),
                                 static_cast<int>(roundHalfAway(lab.a)),
                                 static_cast<int>(roundHalfAway(lab.b))};
    EXPECT_EQ(got, c.want);
  }
}

}  // namespace
}  // namespace norvan
