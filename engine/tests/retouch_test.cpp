// Retouch kernels against their formulas on a small fixture: a colourful box
// with translucent alpha and a weight ramp that starts with weights too small
// to act on.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <optional>

#include "fixtures.hpp"
#include "norvan/retouch.hpp"

namespace norvan {
namespace {

// Both the fixture and the weight ramp are sized from these, and the ramp divides by kW - 1 = 13,
// so its last column weighs exactly 1.
constexpr int kW = 14, kH = 11;

// Every check builds a fresh source from this, so a kernel run on one copy never feeds into the
// expected values of another case.
Image fixture() {
  return test::gradientImage(kW, kH, 180);
}

// Column 0 weighs 0.001 (skipped), column 1 exactly 0.002 (skipped), then a
// ramp to 1 with a dip in the middle row.
std::vector<float> ramp() {
  // One float per pixel in row-major order (index y * kW + x), the same order as the RGBA pixels,
  // which hold four bytes each.
  std::vector<float> w(kW * kH);
  for (int y = 0; y < kH; ++y)
    for (int x = 0; x < kW; ++x) {
      // Worked values: column 2 weighs 2/13, about 0.154, and column 13 weighs 1. Column 1 sits
      // exactly on the skip threshold, which shows that the threshold is inclusive.
      float v = x == 0 ? 0.001f : x == 1 ? 0.002f : static_cast<float>(x) / (kW - 1);
      // The middle row (y = 5) is halved, so its last column weighs 0.5 and its column 0 weighs
      // 0.0005.
      if (y == kH / 2) v *= 0.5f;
      w[y * kW + x] = v;
    }
  return w;
}

// Luma with the BT.601 weights, which sum to 1. For a grey pixel the luma therefore equals its
// channel value.
double Y(const double* p) {
  return 0.299 * p[0] + 0.587 * p[1] + 0.114 * p[2];
}
// Same weights on the bytes of a blurred copy, so a luma comparison between a pixel and its blur
// uses identical scales on both sides.
double Yb(const std::uint8_t* p) {
  return 0.299 * p[0] + 0.587 * p[1] + 0.114 * p[2];
}

using Px = std::array<double, 3>;
// Expected channels from the original pixel, its mask, the blurred copies
// (null when the kernel has none) and its position; nullopt: left alone.
using Want = std::function<std::optional<Px>(const double* p, double m, const std::uint8_t* b1,
                                             const std::uint8_t* b2, int x, int y)>;

// run applies the kernel in place. A nonzero sigma1 or sigma2 tells check to build that blur of
// the untouched source and pass it to want as b1 or b2.
struct Case {
  const char* why;
  std::function<void(ImageView, Weights)> run;
  double sigma1, sigma2;  // blurs the formula reads (0: none)
  Want want;
};

// Per-channel linear move toward `to`: t = 0 keeps p, and t = 1 lands on `to`. For example, p =
// 100, to = 200 and t = 0.25 give 125.
Px lerp3(const double* p, const Px& to, double t) {
  return {p[0] + (to[0] - p[0]) * t, p[1] + (to[1] - p[1]) * t, p[2] + (to[2] - p[2]) * t};
}
// Converts the blurred bytes to doubles so the move is computed without byte rounding.
Px towardBlur(const double* p, const std::uint8_t* b, double k) {
  return lerp3(p, {double(b[0]), double(b[1]), double(b[2])}, k);
}

// Compares the kernel's in-place output with the formula at every pixel. A nullopt from want means
// the pixel must be unchanged, and alpha must always match exactly.
void check(const Case& c, const std::vector<float>& weights) {
  const Image src = fixture();
  Image out = src;
  c.run(out.view(), weights);
  Image b1, b2;
  // The reference blurs read the original src, not the output, because the kernels blur the image
  // as it was before they write into it.
  if (c.sigma1 > 0) b1 = Image(kW, kH), gaussianBlur(src.view(), b1.view(), c.sigma1);
  if (c.sigma2 > 0) b2 = Image(kW, kH), gaussianBlur(src.view(), b2.view(), c.sigma2);
  int worst = 0;
  for (int y = 0; y < kH; ++y)
    for (int x = 0; x < kW; ++x) {
      const std::size_t i = (static_cast<std::size_t>(y) * kW + x) * 4;
      const double p[3] = {double(src.pixels[i]), double(src.pixels[i + 1]),
                           double(src.pixels[i + 2])};
      // An empty weight vector counts as full weight 1 everywhere.
      const auto want = c.want(p, weights.empty() ? 1.0 : weights[y * kW + x],
                               c.sigma1 > 0 ? &b1.pixels[i] : nullptr,
                               c.sigma2 > 0 ? &b2.pixels[i] : nullptr, x, y);
      ASSERT_EQ(out.pixels[i + 3], src.pixels[i + 3]) << c.why << ": alpha changed";
      for (int ch = 0; ch < 3; ++ch) {
        // The formula is clamped before rounding because the kernel stores bytes. For example, a
        // wanted 262.4 is expected as 255.
        const double e = want ? std::clamp((*want)[ch], 0.0, 255.0) : p[ch];
        const int d = std::abs(int(out.pixels[i + ch]) - int(std::lround(e)));
        worst = std::max(worst, d);
        // One unit of tolerance absorbs rounding differences. ASSERT ends this case at its first
        // mismatch.
        ASSERT_LE(d, 1) << c.why << " at " << x << "," << y << " channel " << ch;
      }
    }
  (void)worst;
}

// Inclusive, and taken on the magnitude, so negative strengths (burn, desaturate, negative
// clarity) are skipped exactly like positive ones.
bool skip(double k) {
  return std::fabs(k) <= 0.002;
}

TEST(RetouchKernels, MatchTheirFormulas) {
  // Shared amount. In column 1, 0.002 × 0.8 = 0.0016 is skipped, while column 2 gives about 0.123.
  const double a = 0.8;
  const Case cases[] = {
      {"smooth: toward the blur, less where the pixel differs from it",
       [&](ImageView v, Weights w) { smooth(v, w, a, 2, 0.3); }, 2, 0,
       [&](const double* p, double m, const std::uint8_t* b, const std::uint8_t*, int,
           int) -> std::optional<Px> {
         // Smooth tests the mask on its own before the amount, so column 1 (exactly 0.002) is left
         // alone even though k is computed afterwards.
         if (m <= 0.002) return std::nullopt;
         // The distance threshold is 68 here. A pixel whose RMS distance from its blur reaches 68
         // is not smoothed at all.
         const double thr = 26 + 0.7 * 60;
         // RMS over the three channels. For example, a distance of 30 in every channel gives dd =
         // 30.
         const double dd = std::sqrt(
             (std::pow(p[0] - b[0], 2) + std::pow(p[1] - b[1], 2) + std::pow(p[2] - b[2], 2)) / 3);
         // For example, m = 1 and dd = 34 give k = 0.8 × (1 − 0.5) = 0.4.
         const double k = a * m * (1 - std::clamp(dd / thr, 0.0, 1.0));
         return skip(k) ? std::nullopt : std::optional<Px>(towardBlur(p, b, k));
       }},
      {"heal: toward the big blur plus 0.55 of the fine detail",
       [&](ImageView v, Weights w) { heal(v, w, a, 3); }, 3, 1,
       [&](const double* p, double m, const std::uint8_t* big, const std::uint8_t* fine, int,
           int) -> std::optional<Px> {
         // Heal reads two blurs, sigma 3 as the base and sigma 1 for the detail p − fine, and adds
         // 0.55 of that detail back onto the base.
         const double k = m * a;
         if (skip(k)) return std::nullopt;
         Px t;
         for (int c = 0; c < 3; ++c) t[c] = big[c] + 0.55 * (p[c] - fine[c]);
         return lerp3(p, t, k);
       }},
      {"dodgeBurn up: toward white by 0.75 weight",
       [&](ImageView v, Weights w) { dodgeBurn(v, w, a); }, 0, 0,
       [&](const double* p, double m, auto, auto, int, int) -> std::optional<Px> {
         // Moves 0.75 × k of the remaining distance to white. For example, p = 100 and k = 0.8
         // give 100 + 155 × 0.6 = 193.
         const double k = m * a;
         if (skip(k)) return std::nullopt;
         return Px{p[0] + (255 - p[0]) * k * 0.75, p[1] + (255 - p[1]) * k * 0.75,
                   p[2] + (255 - p[2]) * k * 0.75};
       }},
      {"dodgeBurn down: scaled toward black", [&](ImageView v, Weights w) { dodgeBurn(v, w, -a); },
       0, 0,
       [&](const double* p, double m, auto, auto, int, int) -> std::optional<Px> {
         // k is negative here. For k = −0.8 every channel is multiplied by 1 − 0.6 = 0.4, so 100
         // becomes 40.
         const double k = -m * a;
         if (skip(k)) return std::nullopt;
         return Px{p[0] * (1 + 0.75 * k), p[1] * (1 + 0.75 * k), p[2] * (1 + 0.75 * k)};
       }},
      {"colorize multiply",
       [&](ImageView v, Weights w) {
         colorize(v, w, {200, 100, 50}, a, ColorizeMode::Multiply);
       },
       0, 0,
       [&](const double* p, double m, auto, auto, int, int) -> std::optional<Px> {
         // The multiply target scales each channel by the colour over 255, for example red ×
         // 200/255.
         const double k = m * a;
         if (skip(k)) return std::nullopt;
         return lerp3(p, {p[0] * 200 / 255, p[1] * 100 / 255, p[2] * 50 / 255}, k);
       }},
      {"colorize hue: the colour by lightness, lifted to white above half",
       [&](ImageView v, Weights w) {
         colorize(v, w, {200, 100, 50}, a, ColorizeMode::Hue);
       },
       0, 0,
       [&](const double* p, double m, auto, auto, int, int) -> std::optional<Px> {
         const double k = m * a;
         if (skip(k)) return std::nullopt;
         // Lightness comes from luma. Up to half, the colour is scaled by 2l. Above half, the
         // remaining headroom is added in proportion. For example, at l = 0.75 red gives 200 + 55
         // × 0.5 = 227.5.
         const double l = Y(p) / 255, col[3] = {200, 100, 50};
         Px n;
         for (int c = 0; c < 3; ++c)
           n[c] = col[c] * (l <= 0.5 ? 2 * l : 1) + (l > 0.5 ? (255 - col[c]) * (l - 0.5) * 2 : 0);
         return lerp3(p, n, k);
       }},
      {"colorize soft",
       [&](ImageView v, Weights w) {
         colorize(v, w, {200, 100, 50}, a, ColorizeMode::Soft);
       },
       0, 0,
       [&](const double* p, double m, auto, auto, int, int) -> std::optional<Px> {
         const double k = m * a;
         if (skip(k)) return std::nullopt;
         const double col[3] = {200, 100, 50};
         Px n;
         // Shifts each channel by its colour's offset from 128, weighted by the channel's own
         // brightness. For example, red 255 gains 72 × 1.2 = 86.4, and green, with colour 100,
         // loses.
         for (int c = 0; c < 3; ++c) n[c] = p[c] + (col[c] - 128) * (p[c] / 255) * 1.2;
         return lerp3(p, n, k);
       }},
      {"whiten: toward luma plus a lift, more on blue",
       [&](ImageView v, Weights w) { whiten(v, w, a); }, 0, 0,
       [&](const double* p, double m, auto, auto, int, int) -> std::optional<Px> {
         const double k = m * a;
         if (skip(k)) return std::nullopt;
         // Pulls 0.75 of the way toward luma, then adds 0.32 of the headroom above luma, with blue
         // getting 1.05 times that lift. For example, y = 200 gives a lift of 17.6.
         const double y = Y(p), lift = (255 - y) * 0.32;
         Px n;
         for (int c = 0; c < 3; ++c)
           n[c] = p[c] + (y - p[c]) * 0.75 + (c == 2 ? lift * 1.05 : lift);
         return lerp3(p, n, k);
       }},
      {"sat negative desaturates toward luma", [&](ImageView v, Weights w) { sat(v, w, -a); }, 0, 0,
       [&](const double* p, double m, auto, auto, int, int) -> std::optional<Px> {
         // A negative k shrinks each channel's distance from luma. At k = −0.8 only 0.2 of the
         // chroma remains.
         const double k = -m * a;
         if (skip(k)) return std::nullopt;
         const double y = Y(p);
         return Px{y + (p[0] - y) * (1 + k), y + (p[1] - y) * (1 + k), y + (p[2] - y) * (1 + k)};
       }},
      {"deRed: red down toward the mean of green and blue only where it exceeds it",
       [&](ImageView v, Weights w) { deRed(v, w, a); }, 0, 0,
       [&](const double* p, double m, auto, auto, int, int) -> std::optional<Px> {
         // t is the mean of green and blue. Pixels whose red is at or below it are not touched at
         // any weight.
         const double k = m * a, t = (p[1] + p[2]) / 2;
         if (skip(k) || p[0] <= t) return std::nullopt;
         return Px{p[0] + (t - p[0]) * k, p[1], p[2]};
       }},
      {"texture: detail against blur(2) times 2.2",
       [&](ImageView v, Weights w) { texture(v, w, a); }, 2, 0,
       [&](const double* p, double m, const std::uint8_t* b, auto, int, int) -> std::optional<Px> {
         // The 2.2 gain enlarges the move, but skipping is still decided on m × a alone.
         const double k = m * a * 2.2;
         if (skip(m * a)) return std::nullopt;
         return Px{p[0] + (p[0] - b[0]) * k, p[1] + (p[1] - b[1]) * k, p[2] + (p[2] - b[2]) * k};
       }},
      {"clarity: a radius below 3 blurs at 3",
       [&](ImageView v, Weights w) { clarity(v, w, -a, 1); }, 3, 0,
       [&](const double* p, double m, const std::uint8_t* b, auto, int, int) -> std::optional<Px> {
         // Clarity with a negative amount softens detail. The radius 1 it is given still blurs at
         // sigma 3, as sigma1 shows.
         const double k = -m * a * 1.6;
         if (skip(m * a)) return std::nullopt;
         return Px{p[0] + (p[0] - b[0]) * k, p[1] + (p[1] - b[1]) * k, p[2] + (p[2] - b[2]) * k};
       }},
      {"demoire keeps luma and takes the blurred chroma",
       [&](ImageView v, Weights w) { demoire(v, w, a); }, 3, 0,
       [&](const double* p, double m, const std::uint8_t* b, auto, int, int) -> std::optional<Px> {
         const double k = m * a;
         if (skip(k)) return std::nullopt;
         // Because the luma weights sum to 1, adding s to every channel of the blur gives a target
         // whose luma equals the pixel's own.
         const double s = Y(p) - Yb(b);
         return lerp3(p, {b[0] + s, b[1] + s, b[2] + s}, k);
       }},
      {"unifyColor with the default radius blurs at 4 on a small box",
       [&](ImageView v, Weights w) { unifyColor(v, w, a); }, 4, 0,
       [&](const double* p, double m, const std::uint8_t* b, auto, int, int) -> std::optional<Px> {
         // Same formula as demoire, but the reference blur uses sigma 4.
         const double k = m * a;
         if (skip(k)) return std::nullopt;
         const double s = Y(p) - Yb(b);
         return lerp3(p, {b[0] + s, b[1] + s, b[2] + s}, k);
       }},
      {"flattenTo a fixed colour",
       [&](ImageView v, Weights w) {
         flattenTo(v, w, a, {10, 250, 128});
       },
       0, 0,
       [&](const double* p, double m, auto, auto, int, int) -> std::optional<Px> {
         // Every pixel moves toward the fixed colour by its own weight times the amount.
         const double k = m * a;
         if (skip(k)) return std::nullopt;
         return lerp3(p, {10, 250, 128}, k);
       }},
  };
  // One ramp serves every case, so each kernel meets the skipped columns, the exact threshold and
  // the dimmed middle row.
  const std::vector<float> weights = ramp();
  for (const Case& c : cases) check(c, weights);
}

// Checks that evenLuma shifts every channel by the gap between the mean blurred luma over
// well-weighted pixels and the pixel's own blurred luma, scaled by its weight.
TEST(RetouchKernels, EvenLumaMovesEveryPixelToTheMaskedMean) {
  const std::vector<float> weights = ramp();
  const Image src = fixture();
  Image b(kW, kH);
  gaussianBlur(src.view(), b.view(), 6);
  double sum = 0;
  int n = 0;
  for (int i = 0; i < kW * kH; ++i)
    if (weights[i] > 0.05f) sum += Yb(&b.pixels[i * 4]), ++n;
  // n is nonzero here. The case where no pixel qualifies is covered below.
  const double mean = sum / n;
  check(
      {"evenLuma", [](ImageView v, Weights w) { evenLuma(v, w, 0.7); }, 6, 0,
       [&](const double* p, double m, const std::uint8_t* bl, auto, int, int) -> std::optional<Px> {
         const double k = m * 0.7;
         if (skip(k)) return std::nullopt;
         const double d = (mean - Yb(bl)) * k;
         return Px{p[0] + d, p[1] + d, p[2] + d};
       }},
      weights);
  // No pixel above 0.05: nothing to even against.
  Image img = fixture();
  // 0.04 is below the 0.05 cut everywhere, so no pixel enters the mean.
  const std::vector<float> faint(kW * kH, 0.04f);
  evenLuma(img.view(), faint, 1.0);
  // With nothing to average, the bytes must stay exactly as they were.
  EXPECT_EQ(img.pixels, src.pixels);
}

// Runs both directions through one formula: only pixels brighter (or darker) than their sigma-3
// blur move toward that blur.
TEST(RetouchKernels, BrightAndDarkSpotsMoveTowardTheirSurroundings) {
  for (const bool brighter : {true, false}) {
    check({brighter ? "darkenBright" : "lightenDark",
           [&](ImageView v, Weights w) {
             brighter ? darkenBright(v, w, 0.9) : lightenDark(v, w, 0.9);
           },
           3, 0,
           [&](const double* p, double m, const std::uint8_t* b, auto, int,
               int) -> std::optional<Px> {
             // This mask cut is stricter than skip's 0.002, so columns 0 and 1 are both left
             // alone.
             if (m <= 0.01) return std::nullopt;
             // The luma excess is measured in units of 60. For example, a pixel 30 above its blur
             // gives over = 0.5.
             const double over = (brighter ? Y(p) - Yb(b) : Yb(b) - Y(p)) / 60;
             if (over <= 0) return std::nullopt;
             // The excess is capped at 1, so an excess of 60 or more moves the pixel by the full m
             // × 0.9.
             const double k = std::clamp(over, 0.0, 1.0) * m * 0.9;
             return skip(k) ? std::nullopt : std::optional<Px>(towardBlur(p, b, k));
           }},
          ramp());
  }
}

// Each spot brightens toward white inside its circle, with a falloff that is strongest at the
// centre.
TEST(RetouchKernels, CatchlightBrightensInsideItsSpotsOnly) {
  // Each Spot is given as centre x, centre y and radius.
  const Spot spots[] = {{4, 5, 3}, {11, 3, 2.5}};
  check({"catchlight", [&](ImageView v, Weights w) { catchlight(v, w, 0.85, spots); }, 0, 0,
         [&](const double* p, double m, auto, auto, int x, int y) -> std::optional<Px> {
           Px v{p[0], p[1], p[2]};
           bool any = false;
           for (const Spot& s : spots) {
             // The distance is measured from the pixel's integer coordinates. Only pixels strictly
             // inside the radius are touched.
             const double d = std::hypot(x - s.cx, y - s.cy);
             if (d >= s.r) continue;
             // Cubic falloff. At the centre k = 0.85 m, and at half the radius it is 0.125 × 0.85
             // m.
             const double k = std::pow(1 - d / s.r, 3) * 0.85 * m;
             if (skip(k)) continue;
             // Rounding after each spot means overlapping spots apply one after the other, in
             // array order, each to the already rounded value.
             for (double& c : v) c = std::lround(c + (255 - c) * k);
             any = true;
           }
           // A pixel outside every spot, or skipped in all of them, must stay unchanged.
           return any ? std::optional<Px>(v) : std::nullopt;
         }},
        ramp());
}

// Only the ring from 0.18 × 5 = 0.9 to 5 pixels from the iris centre is brightened.
TEST(RetouchKernels, FlareBrightensTwelveSpokesInsideTheIrisRing) {
  const Spot iris[] = {{7, 5, 5}};
  check({"flare", [&](ImageView v, Weights w) { flare(v, w, 0.55, iris); }, 0, 0,
         [&](const double* p, double m, auto, auto, int x, int y) -> std::optional<Px> {
           const double d = std::hypot(x - 7.0, y - 5.0);
           if (d < 0.18 * 5 || d > 5) return std::nullopt;
           // |cos 6θ| raised to the sixth power peaks twelve times around the circle, every 30°.
           // Multiplying by d / r makes each spoke grow toward the rim.
           const double k = std::pow(std::fabs(std::cos(6 * std::atan2(y - 5.0, x - 7.0))), 6) * d /
                            5 * 0.55 * m;
           if (skip(k)) return std::nullopt;
           return Px{p[0] + (255 - p[0]) * k, p[1] + (255 - p[1]) * k, p[2] + (255 - p[2]) * k};
         }},
        ramp());
}

// gatedWeights multiplies each region weight by a factor taken from the pixel's own luma. Dark
// fades linearly to nothing at 70, and Mid is open only strictly between 25 and 120.
TEST(RetouchKernels, LumaGatesWeighByThePixelsOwnLuma) {
  struct Case {
    const char* why;
    LumaGate gate;
    std::uint8_t grey;
    float region;
    float want;
  };
  const Case cases[] = {
      {"dark: black weighs fully", LumaGate::Dark, 0, 1, 1},
      {"dark: luma 35 weighs half", LumaGate::Dark, 35, 1, 0.5f},
      {"dark: luma 70 and above weigh nothing", LumaGate::Dark, 70, 1, 0},
      {"mid: inside 25..120", LumaGate::Mid, 60, 1, 1},
      {"mid: 25 itself is outside", LumaGate::Mid, 25, 1, 0},
      {"mid: 120 itself is outside", LumaGate::Mid, 120, 1, 0},
      {"the region's weight still multiplies", LumaGate::Mid, 60, 0.25f, 0.25f},
      {"no gate: the region's weight", LumaGate::None, 200, 0.4f, 0.4f},
  };
  for (const Case& c : cases) {
    // A one-pixel grey image, so the pixel's luma equals its grey value.
    const Image img = test::pixelImage(c.grey, c.grey, c.grey);
    const float w[1] = {c.region};
    // A single weight for the single pixel. The returned vector is read at index 0.
    EXPECT_NEAR(gatedWeights(img.view(), w, c.gate)[0], c.want, 1e-5) << c.why;
  }
}

// The last argument seeds the noise: the same seed must reproduce the same bytes, and another seed
// must change them.
TEST(RetouchKernels, DebandingIsSeededAndStaysNearTheBlur) {
  const std::vector<float> weights = ramp();
  Image a = fixture(), b = fixture(), c = fixture();
  debanding(a.view(), weights, 1, 7);
  debanding(b.view(), weights, 1, 7);
  debanding(c.view(), weights, 1, 8);
  EXPECT_EQ(a.pixels, b.pixels) << "same seed, same bytes";
  EXPECT_NE(a.pixels, c.pixels) << "another seed, other noise";
  // Noise is at most 1.6 x weight on top of the move toward the blur.
  const Image src = fixture();
  Image blur(kW, kH);
  gaussianBlur(src.view(), blur.view(), 4);
  // Each pixel must lie within 1.6 × weight (plus half a unit for rounding) of the move toward the
  // sigma-4 blur by its weight.
  for (int i = 0; i < kW * kH; ++i) {
    const double k = weights[i];
    for (int ch = 0; ch < 3; ++ch) {
      const double p = src.pixels[i * 4 + ch], base = p + (blur.pixels[i * 4 + ch] - p) * k;
      // Skipped pixels get neither the move nor any noise.
      if (skip(k))
        EXPECT_EQ(a.pixels[i * 4 + ch], p);
      else
        EXPECT_NEAR(a.pixels[i * 4 + ch], std::clamp(base, 0.0, 255.0), 1.6 * k + 0.51);
    }
  }
}

// dominantColour returns the mean colour of the most populated bin among the counted pixels.
TEST(RetouchKernels, DominantColourIsTheMeanOfTheFullestBin) {
  // Two thirds of the box one backdrop grey-blue (with slight noise inside its
  // bin), a third red; masked-out pixels are all green and do not count.
  Image img(9, 6);
  // Column i % 9 below 3 is red. The rest are grey-blue with noise taken from the low bits of i.
  std::vector<float> w(9 * 6, 1.f);
  for (int i = 0; i < 9 * 6; ++i) {
    std::uint8_t* p = &img.pixels[i * 4];
    if (i % 9 < 3)
      p[0] = 250, p[1] = 10, p[2] = 10;
    else
      p[0] = 100 + (i & 1), p[1] = 120, p[2] = 140 + (i & 3);
    // The last row (i ≥ 45) is green at weight 0.5 and does not count. That leaves rows 0 to 4: 15
    // red and 30 grey-blue pixels, so grey-blue wins.
    if (i >= 45) p[0] = 0, p[1] = 255, p[2] = 0, w[i] = 0.5f;
  }
  const auto c = dominantColour(img.view(), w);
  EXPECT_NEAR(c[1], 120, 1e-9);
  EXPECT_GE(c[0], 100);
  EXPECT_LE(c[0], 101);
  EXPECT_GE(c[2], 140);
  EXPECT_LE(c[2], 143);
  // At 0.59 no pixel counts, and the result falls back to mid grey 128.
  const std::vector<float> none(9 * 6, 0.59f);
  EXPECT_EQ(dominantColour(img.view(), none), (std::array<double, 3>{128, 128, 128}));
}

// runKernel looks up the kernel by its index in kKernelNames and reads amount, radius, spots and
// colour from the step. The direct calls below show which of these each kernel uses.
TEST(RetouchKernels, KernelStepRunsTheNamedKernelAndIgnoresMisfitWeights) {
  // Each named kernel through the record gives the bytes of the direct call.
  const std::vector<float> weights = ramp();
  for (int k = 0; k < static_cast<int>(kKernelNames.size()); ++k) {
    KernelStep s;
    s.kernel = k;
    s.amount = 0.6;
    s.radius = 3;
    // Six numbers make two spots given as centre x, centre y and radius. The second has radius 0,
    // matching the single spot of the direct calls.
    s.spots = {5, 5, 4, 0, 0, 0};
    s.colour = {200, 100, 50};
    Image viaStep = fixture(), direct = fixture();
    runKernel(viaStep.view(), weights, s);
    const std::string_view name = kKernelNames[k];
    ImageView v = direct.view();
    // Fixed values such as smooth's 0.4 and colorize's Soft mode must be what runKernel supplies
    // for these kernels.
    if (name == "smooth")
      smooth(v, weights, 0.6, 3, 0.4);
    else if (name == "heal")
      heal(v, weights, 0.6, 3);
    else if (name == "dodgeBurn")
      dodgeBurn(v, weights, 0.6);
    else if (name == "colorize")
      colorize(v, weights, {200, 100, 50}, 0.6, ColorizeMode::Soft);
    else if (name == "whiten")
      whiten(v, weights, 0.6);
    else if (name == "sat")
      sat(v, weights, 0.6);
    else if (name == "deRed")
      deRed(v, weights, 0.6);
    else if (name == "texture")
      texture(v, weights, 0.6);
    else if (name == "clarity")
      clarity(v, weights, 0.6, 3);
    else if (name == "demoire")
      demoire(v, weights, 0.6);
    else if (name == "unifyColor")
      unifyColor(v, weights, 0.6, 3);
    else if (name == "evenLuma")
      evenLuma(v, weights, 0.6, 3);
    else if (name == "darkenBright")
      darkenBright(v, weights, 0.6);
    else if (name == "lightenDark")
      lightenDark(v, weights, 0.6);
    else if (name == "catchlight") {
      const Spot sp[] = {{5, 5, 4}};
      catchlight(v, weights, 0.6, sp);
    } else if (name == "debanding")
      debanding(v, weights, 0.6, 1);
    else if (name == "flare") {
      const Spot sp[] = {{5, 5, 4}};
      flare(v, weights, 0.6, sp);
    } else if (name == "flattenTo")
      flattenTo(v, weights, 0.6, {200, 100, 50});
    else
      FAIL() << "kernel " << name << " has no direct call here";
    EXPECT_EQ(viaStep.pixels, direct.pixels) << name;
    // Each kernel must actually change the fixture at amount 0.6; otherwise the byte equality
    // above would prove nothing.
    EXPECT_NE(viaStep.pixels, fixture().pixels) << name << " changed nothing";
  }
  // Weights of the wrong length leave the box alone instead of reading past them.
  Image img = fixture();
  // One weight short of the pixel count.
  const std::vector<float> shortW(kW * kH - 1, 1.f);
  KernelStep s;
  s.amount = 1;
  // Every kernel runs in turn on the same image, so a single write by any of them fails the check
  // below.
  for (int k = 0; k < static_cast<int>(kKernelNames.size()); ++k) {
    s.kernel = k;
    runKernel(img.view(), shortW, s);
  }
  EXPECT_EQ(img.pixels, fixture().pixels);
}

// Each kernel runs in sequence with strong settings on one-pixel, one-column and one-row images.
TEST(RetouchKernels, EdgeSizes) {
  // A single pixel and a single row must not read outside the box.
  for (const auto& [w, h] : {std::pair{1, 1}, std::pair{1, 7}, std::pair{9, 1}}) {
    Image img = test::gradientImage(w, h);
    const std::vector<float> weights(static_cast<std::size_t>(w) * h, 1.f);
    for (int k = 0; k < static_cast<int>(kKernelNames.size()); ++k) {
      KernelStep s;
      s.kernel = k;
      s.amount = 1;
      s.radius = 5;
      // One spot at the corner with radius 3, partly outside the box, plus a second spot with
      // radius 0.
      s.spots = {0, 0, 3, 0, 0, 0};
      runKernel(img.view(), weights, s);
    }
    // The only assertion is that alpha stays 255. Otherwise the test relies on every run
    // completing within the box.
    for (int i = 0; i < w * h; ++i) EXPECT_EQ(img.pixels[i * 4 + 3], 255);
  }
}

}  // namespace
}  // namespace norvan
