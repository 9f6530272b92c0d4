// Basic block local steps (Dehaze, Texture, Clarity) and white balance.
#include <algorithm>

#include "norvan/tone.hpp"

namespace norvan {

// Estimates an airlight from the darkest channel of each sampled pixel, then removes it with one
// table shared by R, G and B while alpha stays put. The stride k keeps the samples near 40000: a
// 4000x3000 image gives k = 300.
void dehazeLocal(ImageView img, double d) {
  if (img.empty() || d == 0) return;
  const std::size_t count = static_cast<std::size_t>(img.width) * img.height;
  // Images under 80000 pixels get k = 0, so the max with 1 keeps the loop moving.
  const std::size_t k = std::max<std::size_t>(1, count / 40000);
  std::array<std::size_t, 256> hist{};
  std::size_t samples = 0;
  for (std::size_t i = 0; i < count; i += k) {
    const std::uint8_t* p = img.row(static_cast<int>(i / img.width)) + (i % img.width) * 4;
    hist[std::min({p[0], p[1], p[2]})]++;
    ++samples;
  }
  // Airlight: the largest v with at least 1% of the samples at or above it.
  int airlight = 0;
  std::size_t above = 0;
  for (int v = 255; v >= 0; --v) {
    above += hist[v];
    if (above * 100 >= samples) {
      airlight = v;
      break;
    }
  }
  // The floor of 8 keeps the table anchored above black when nearly every sample is dark.
  airlight = std::max(airlight, 8);
  // At d = 100, w = 0.62. With an airlight of 200, input 200 maps to (200 - 124) / 0.38 = 200, so
  // the airlight level is fixed and darker levels are pushed down. A negative d gives a negative
  // w, which pulls levels toward the airlight instead: at d = -100, input 0 becomes 124 / 1.62,
  // about 77.
  const float w = static_cast<float>(d / 100 * 0.62);
  Lut t{};
  for (int i = 0; i < 256; ++i) t[i] = toByte((i - w * airlight) / (1.f - w));
  applyLut3(img, img, t, t, t);
}

void lumaDetail(ImageView img, double factor, double amount) {
  if (img.empty() || amount == 0) return;
  // Each side of the blur is the image side divided by factor, at least 1. A width of 1000 with
  // factor 4 blurs through 250 columns.
  const int sw = std::max(1, static_cast<int>(roundHalfAway(img.width / factor)));
  const int sh = std::max(1, static_cast<int>(roundHalfAway(img.height / factor)));
  Image blur(img.width, img.height);
  downUpBlur(img, blur.view(), sw, sh);
  const float a = static_cast<float>(amount);
  for (int y = 0; y < img.height; ++y) {
    std::uint8_t* p = img.row(y);
    const std::uint8_t* b = blur.view().row(y);
    for (int x = 0; x < img.width; ++x, p += 4, b += 4) {
      // Only the luma difference is amplified, and it is added equally to all three channels, so
      // alpha is kept.
      const float delta = (luma(p[0], p[1], p[2]) - luma(b[0], b[1], b[2])) * a;
      p[0] = toByte(p[0] + delta);
      p[1] = toByte(p[1] + delta);
      p[2] = toByte(p[2] + delta);
    }
  }
}

void textureLocal(ImageView img, double t) {
  // Texture always uses a factor of 4. The slider maps linearly, so t = 100 gives an amount of
  // 1.9.
  if (t != 0) lumaDetail(img, 4, t / 100 * 1.9);
}

void clarityLocal(ImageView img, double c) {
  if (c == 0 || img.empty()) return;
  // The clarity factor is 6% of the shorter side, never below 10. For example, 2000x1500 gives 90,
  // and 100x100 gives 10.
  const double r = std::max(10.0, roundHalfAway(std::min(img.width, img.height) * 0.06));
  lumaDetail(img, r, c / 100 * 1.2);
}

void applyBasic(ConstImageView src, ImageView dst, const BasicRender& r) {
  lightBake(src, dst, basicLight(r.sliders));
  // The local steps run only after the light bake, on dst, and each is skipped when its serverDone
  // flag is set.
  if (!r.serverDone.dehaze) dehazeLocal(dst, r.sliders.dehaze);
  if (!r.serverDone.texture) textureLocal(dst, r.sliders.texture);
  if (!r.serverDone.clarity) clarityLocal(dst, r.sliders.clarity);
}

// Rows 0 and 2 to 5 carry presets. Row 1 and any other row give no value.
std::optional<WhiteBalance> whiteBalancePreset(int row) {
  switch (row) {
    case 0:
      return WhiteBalance{0, 0};
    case 2:
      return WhiteBalance{8, 2};
    case 3:
      return WhiteBalance{30, 6};
    case 4:
      return WhiteBalance{-45, 5};
    case 5:
      return WhiteBalance{-18, 22};
    default:
      return std::nullopt;
  }
}

WhiteBalance autoWhiteBalance(ConstImageView img) {
  if (img.empty()) return {};
  // The image is scaled to 160 columns, keeping its aspect, before averaging.
  const int h = std::max(1, static_cast<int>(roundHalfAway(img.height * 160.0 / img.width)));
  Image small(160, h);
  resize(img, small.view());
  double sum[3] = {0, 0, 0};
  for (std::size_t i = 0; i < small.pixels.size(); i += 4)
    for (int c = 0; c < 3; ++c) sum[c] += small.pixels[i + c];
  const double n = 160.0 * h;
  const double r = sum[0] / n, g = sum[1] / n, b = sum[2] / n;
  // lightBake offsets red by +0.306 and blue by -0.306 per temperature unit, moving r - b by 0.612
  // per unit. So this temperature cancels the measured difference: r = 140 and b = 110 give -49.
  // Tint works the same way through green's -0.306 against the red-blue mean.
  return {static_cast<int>(std::clamp(roundHalfAway(-(r - b) / 0.612), -100.0, 100.0)),
          static_cast<int>(std::clamp(roundHalfAway((g - (r + b) / 2) / 0.306), -100.0, 100.0))};
}

std::array<double, 3> eyedropperGains(ConstImageView img, int x, int y) {
  if (img.empty()) return {1, 1, 1};
  // The window is up to 5x5 around (x, y), clamped inside the image. Clicking the last column
  // gives x0 = width - 3, so only three columns are averaged.
  const int x0 = std::clamp(x - 2, 0, img.width - 1), y0 = std::clamp(y - 2, 0, img.height - 1);
  const int x1 = std::min(img.width, x0 + 5), y1 = std::min(img.height, y0 + 5);
  double sum[3] = {0, 0, 0};
  for (int yy = y0; yy < y1; ++yy)
    for (int xx = x0; xx < x1; ++xx)
      for (int c = 0; c < 3; ++c) sum[c] += img.row(yy)[xx * 4 + c];
  const double n = static_cast<double>(x1 - x0) * (y1 - y0);
  const double r = sum[0] / n, g = sum[1] / n, b = sum[2] / n;
  const double t = (r + g + b) / 3;
  // Each gain scales its channel to the window's grey mean: r, g, b = 100, 150, 200 give 1.5, 1
  // and 0.75. A zero channel keeps gain 1.
  return {r == 0 ? 1 : t / r, g == 0 ? 1 : t / g, b == 0 ? 1 : t / b};
}

void applyGains(ConstImageView src, ImageView dst, const std::array<double, 3>& gains) {
  Lut t[3];
  for (int c = 0; c < 3; ++c)
    for (int i = 0; i < 256; ++i)
      t[c][i] = toByte(static_cast<float>(std::min(255.0, i * gains[c])));
  applyLut3(src, dst, t[0], t[1], t[2]);
}

}  // namespace norvan
