// Film grain: a seeded plane of noise cells, enlarged to the image, shaped by
// roughness and weighted by tone.
#include <algorithm>
#include <array>
#include <cmath>
#include <vector>

#include "norvan/detail.hpp"

namespace norvan {

namespace {

// The tonal weight of luma L in 0..1: shadows fade into midtones below 0.5,
// midtones into highlights above.
float tonalWeight(float L, float wS, float wM, float wH) {
  // Linear in L between three anchors: L = 0 gives wS, 0.5 gives wM, 1 gives wH, and L = 0.25
  // gives (wS + wM) / 2.
  return L < 0.5f ? wS * (1 - 2 * L) + wM * 2 * L : wM * (1 - 2 * (L - 0.5f)) + wH * 2 * (L - 0.5f);
}

}  // namespace

void applyGrain(ConstImageView src, ImageView dst, const GrainParams& p) {
  if (src.empty()) return;
  const double a = p.amount / 100;
  const float wS = static_cast<float>(p.shadows / 100), wM = static_cast<float>(p.midtones / 100),
              wH = static_cast<float>(p.highlights / 100);
  // With no amount or no positive tonal weight the image is only copied.
  if (a <= 0 || (wS <= 0 && wM <= 0 && wH <= 0)) {
    copyPixels(src, dst);
    return;
  }
  const int w = src.width, h = src.height;
  // One noise cell spans p.size / 10 pixels, at least 1: a 1000-pixel width with size 3 gives 333
  // cells across.
  const double size = std::max(1.0, p.size / 10);
  const float k = static_cast<float>(p.roughness / 100), cv = static_cast<float>(p.color / 100);
  const int nw = std::max(1, static_cast<int>(roundHalfAway(w / size)));
  const int nh = std::max(1, static_cast<int>(roundHalfAway(h / size)));
  // Without colour one noise value per cell is shared by R, G and B.
  const int channels = cv > 0 ? 3 : 1;
  const Noise noise(static_cast<std::uint64_t>(p.seed));
  const auto cell = [&](int nx, int ny, int c) {
    // The noise index depends only on the cell and channel, so the same seed and cell grid give
    // the same pattern whatever the image.
    const std::uint64_t i = (static_cast<std::uint64_t>(ny) * nw + nx) * channels + c;
    return toByte(noise.uniform(i) * 255.f);
  };

  // Every noise byte's shaped value: n = v/255 - 0.5 pushed toward ±0.5.
  std::array<float, 256> shaped{};
  // The exponent 1 / (1 + 3k) shrinks with roughness: k = 0 leaves n as it is, k = 1 turns n = 0.1
  // into 0.2^0.25 * 0.5, about 0.334.
  for (int v = 0; v < 256; ++v) {
    const float n = v / 255.f - 0.5f;
    const float m = std::pow(std::min(1.f, 2 * std::fabs(n)), 1.f / (1 + 3 * k)) * 0.5f;
    shaped[v] = n < 0 ? -m : (n > 0 ? m : 0.f);
  }

  // Enlarging with smoothing is bilinear over the cells (pixel centres
  // aligned, edges clamped), rounded to bytes as a drawn canvas holds them;
  // otherwise every pixel takes its nearest cell.
  const bool smooth = size > 1.2;
  // Only the smooth path stores the cells; the nearest path asks the noise for each pixel's cell
  // directly.
  std::vector<std::uint8_t> cells;
  std::vector<int> x0(w), x1(w);
  std::vector<float> fx(w);
  if (smooth) {
    cells.resize(static_cast<std::size_t>(nw) * nh * channels);
    for (int ny = 0; ny < nh; ++ny)
      for (int nx = 0; nx < nw; ++nx)
        for (int c = 0; c < channels; ++c)
          cells[(static_cast<std::size_t>(ny) * nw + nx) * channels + c] = cell(nx, ny, c);
  }
  for (int x = 0; x < w; ++x) {
    // sx is the pixel centre in cell units.
    const double sx = (x + 0.5) * nw / w;
    if (smooth) {
      // Subtracting 0.5 puts cell centres on whole coordinates; the clamp keeps border pixels on
      // the edge cells.
      const double cx = clampv(sx - 0.5, 0.0, nw - 1.0);
      x0[x] = static_cast<int>(cx);
      x1[x] = std::min(nw - 1, x0[x] + 1);
      fx[x] = static_cast<float>(cx - x0[x]);
    } else {
      x0[x] = std::min(nw - 1, static_cast<int>(sx));
    }
  }

  // amount 100 gives S = 72, so a shaped value of ±0.5 moves a fully weighted pixel by ±36 levels.
  const float S = static_cast<float>(72 * a);
  for (int y = 0; y < h; ++y) {
    const std::uint8_t* in = src.row(y);
    std::uint8_t* out = dst.row(y);
    const double sy = (y + 0.5) * nh / h;
    int y0 = 0, y1 = 0;
    float fy = 0;
    if (smooth) {
      const double cy = clampv(sy - 0.5, 0.0, nh - 1.0);
      y0 = static_cast<int>(cy);
      y1 = std::min(nh - 1, y0 + 1);
      fy = static_cast<float>(cy - y0);
    } else {
      y0 = std::min(nh - 1, static_cast<int>(sy));
    }
    for (int x = 0; x < w; ++x) {
      const std::uint8_t* s = in + 4 * x;
      std::uint8_t* o = out + 4 * x;
      const float t = tonalWeight(luma(s[0], s[1], s[2]) / 255.f, wS, wM, wH);
      // Zero tonal weight copies the pixel; the pointer check lets src and dst be the same image.
      if (t <= 0) {
        if (o != s) std::copy_n(s, 4, o);
        continue;
      }
      float n[3];
      for (int c = 0; c < channels; ++c) {
        std::uint8_t v;
        if (smooth) {
          const auto at = [&](int cx, int cy) {
            return static_cast<float>(
                cells[(static_cast<std::size_t>(cy) * nw + cx) * channels + c]);
          };
          const float top = at(x0[x], y0) + (at(x1[x], y0) - at(x0[x], y0)) * fx[x];
          const float bottom = at(x0[x], y1) + (at(x1[x], y1) - at(x0[x], y1)) * fx[x];
          v = toByte(top + (bottom - top) * fy);
        } else {
          v = cell(x0[x], y0, c);
        }
        n[c] = shaped[v];
      }
      if (channels == 1) {
        n[1] = n[2] = n[0];
      } else {
        // cv blends each channel's noise with the noise's luma: cv = 1 keeps separate colour
        // noise, smaller values pull it toward grey grain.
        const float m = luma(n[0], n[1], n[2]);
        for (float& v : n) v = m * (1 - cv) + v * cv;
      }
      const float gain = S * t;
      // Alpha passes through unchanged.
      const std::uint8_t alpha = s[3];
      for (int c = 0; c < 3; ++c) o[c] = toByte(s[c] + n[c] * gain);
      o[3] = alpha;
    }
  }
}

}  // namespace norvan
