/*
 * Applies a fixed chain of colour steps to each pixel: exposure, temperature and tint, contrast,
 * mono or saturation, fade, and optional shadow and highlight tints, then optional grain. constsOf
 * turns the parameters into float constants and flags once per call; lookPixel applies them with
 * no clamping until the final bytes; applyRecommendedLook runs the chain over a row and then adds
 * that row's grain.
 */
#include "norvan/looks_recommended.hpp"

#include <algorithm>
#include <cstdint>

namespace norvan {

namespace {

inline float luma601(float r, float g, float b) {
  return 0.299f * r + 0.587f * g + 0.114f * b;
}

struct Consts {
  float e, c, s, tm, tn, f;
  bool mono, sat, fade;
  bool sh, hl;
  float shc[3], hlc[3];
  float grain;
};

Consts constsOf(const RecommendedLookParams& p) {
  Consts k{};
  // ex = 1 adds 127.5 to every channel; fd = 1 gives a fade strength of 56.1.
  k.e = static_cast<float>(p.ex * 255 * 0.5);
  k.c = static_cast<float>(1 + p.ct);
  k.s = static_cast<float>(p.sat);
  k.tm = static_cast<float>(p.tm);
  k.tn = static_cast<float>(p.tn);
  k.f = static_cast<float>(p.fd * 255 * 0.22);
  k.mono = p.mono;
  // Saturation is skipped for mono and when sat is exactly 1.
  k.sat = !p.mono && p.sat != 1;
  k.fade = k.f > 0;
  k.sh = p.sh.has_value();
  k.hl = p.hl.has_value();
  for (int i = 0; i < 3; ++i) {
    k.shc[i] = k.sh ? static_cast<float>((*p.sh)[i]) : 0.f;
    k.hlc[i] = k.hl ? static_cast<float>((*p.hl)[i]) : 0.f;
  }
  k.grain = static_cast<float>(p.gr * 13);
  return k;
}

// Steps 1-7 for one pixel; the order of operations is the formula's, so the
// result can be checked against it term by term.
inline void lookPixel(const Consts& k, const std::uint8_t* in, std::uint8_t* out) {
  float r = in[0] + k.e, g = in[1] + k.e, b = in[2] + k.e;
  r += k.tm;
  b -= k.tm;
  g -= k.tn;
  r += 0.5f * k.tn;
  b += 0.5f * k.tn;
  // Contrast pivots on 128: ct = 0.5 gives c = 1.5, so 200 becomes 236.
  r = (r - 128) * k.c + 128;
  g = (g - 128) * k.c + 128;
  b = (b - 128) * k.c + 128;
  const float l = luma601(r, g, b);
  if (k.mono) {
    r = g = b = l;
  } else if (k.sat) {
    r = l + (r - l) * k.s;
    g = l + (g - l) * k.s;
    b = l + (b - l) * k.s;
  }
  if (k.fade) {
    // Each channel moves toward 255 by f / 255 of the gap: f = 56.1 closes 22% of it.
    r += (255 - r) * k.f / 255;
    g += (255 - g) * k.f / 255;
    b += (255 - b) * k.f / 255;
  }
  if (k.sh || k.hl) {
    const float t = luma601(r, g, b) / 255;
    if (k.sh) {
      // The shadow tint weighs up to 0.35 at black and nothing at white; the highlight tint up to
      // 0.25 at white.
      const float w = (1 - t) * (1 - t) * 0.35f;
      r += (k.shc[0] - r) * w;
      g += (k.shc[1] - g) * w;
      b += (k.shc[2] - b) * w;
    }
    if (k.hl) {
      const float w = t * t * 0.25f;
      r += (k.hlc[0] - r) * w;
      g += (k.hlc[1] - g) * w;
      b += (k.hlc[2] - b) * w;
    }
  }
  out[0] = toByte(r);
  out[1] = toByte(g);
  out[2] = toByte(b);
  out[3] = in[3];
}

}  // namespace

void applyRecommendedLook(ConstImageView src, ImageView dst, const RecommendedLookParams& p) {
  if (src.empty() || dst.empty()) return;
  const Consts k = constsOf(p);
  // Only the overlap of the two sizes is written.
  const int w = std::min(src.width, dst.width);
  const int h = std::min(src.height, dst.height);
  // The seed is clamped to the 32-bit unsigned range, so a negative seed acts as 0.
  const Noise noise(static_cast<std::uint64_t>(std::clamp(p.seed, 0.0, 4294967295.0)));
  for (int y = 0; y < h; ++y) {
    const std::uint8_t* in = src.row(y);
    std::uint8_t* out = dst.row(y);
    for (int x = 0; x < w; ++x) lookPixel(k, in + 4 * x, out + 4 * x);
    if (k.grain <= 0) continue;
    // Grain is indexed by y * w + x, so the pattern depends on the seed and the written width, not
    // on the pixels; its amplitude is gr * 13 levels.
    const std::uint64_t base = static_cast<std::uint64_t>(y) * static_cast<std::uint64_t>(w);
    for (int x = 0; x < w; ++x) {
      const float e = (noise.uniform(base + x) * 2 - 1) * k.grain;
      std::uint8_t* px = out + 4 * x;
      for (int i = 0; i < 3; ++i) px[i] = toByte(px[i] + e);
    }
  }
}

}  // namespace norvan
