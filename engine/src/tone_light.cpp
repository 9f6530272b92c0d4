// The light bake and its filter factors.
#include <algorithm>
#include <vector>

#include "norvan/tone.hpp"

namespace norvan {

FilterFactors adjFilterFactors(const LightParams& p) {
  FilterFactors f;
  f.brightness = std::max(0.0, roundTo(1 + p.exposure / 100 + (p.shadows + p.highlights) / 700, 3));
  f.contrast = std::max(0.0, roundTo(1 + p.contrast / 100, 3));
  f.saturate = std::max(0.0, roundTo(1 + (p.saturation + 0.6 * p.vibrance) / 100, 3));
  return f;
}

void lightBake(ConstImageView src, ImageView dst, const LightParams& p) {
  const FilterFactors f = adjFilterFactors(p);
  const Lut tone = composeLut(channelFilterLut({FilterKind::Brightness, f.brightness}),
                              channelFilterLut({FilterKind::Contrast, f.contrast}));
  const ColorMatrix m = saturateMatrix(f.saturate);
  const float dr = static_cast<float>(0.306 * p.temperature);
  const float dg = static_cast<float>(-0.306 * p.tint);
  const float db = static_cast<float>(-0.306 * p.temperature);
  Lut offR{}, offG{}, offB{};
  for (int i = 0; i < 256; ++i) {
    offR[i] = toByte(static_cast<float>(i) + dr);
    offG[i] = toByte(static_cast<float>(i) + dg);
    offB[i] = toByte(static_cast<float>(i) + db);
  }
  // The saturate matrix acts on bytes, so each product m[k] * byte is a table
  // entry: the same float products and the same sum order (m0 r + m1 g) + m2 b
  // as the plain matrix, without the multiplies.
  std::vector<float> tab(9 * 256);
  for (int k = 0; k < 9; ++k)
    for (int i = 0; i < 256; ++i) tab[k * 256 + i] = m[k] * static_cast<float>(tone[i]);
  const float* t = tab.data();
  const bool saturate = f.saturate != 1.0;
  for (int y = 0; y < src.height; ++y) {
    const std::uint8_t* s = src.row(y);
    std::uint8_t* d = dst.row(y);
    if (!saturate) {
      for (int x = 0; x < src.width; ++x, s += 4, d += 4) {
        const std::uint8_t a = s[3];
        d[0] = offR[tone[s[0]]];
        d[1] = offG[tone[s[1]]];
        d[2] = offB[tone[s[2]]];
        d[3] = a;
      }
      continue;
    }
    for (int x = 0; x < src.width; ++x, s += 4, d += 4) {
      const std::uint8_t r = s[0], g = s[1], b = s[2], a = s[3];
      d[0] = offR[toByte(t[r] + t[256 + g] + t[512 + b])];
      d[1] = offG[toByte(t[768 + r] + t[1024 + g] + t[1280 + b])];
      d[2] = offB[toByte(t[1536 + r] + t[1792 + g] + t[2048 + b])];
      d[3] = a;
    }
  }
}

Size previewSize(int imageW, int imageH, double stageW, double stageH, double devicePixelRatio) {
  double want = 640;
  if (stageW > 0 || stageH > 0)
    want = std::clamp(std::ceil(std::max(stageW, stageH) * devicePixelRatio), 640.0, 2048.0);
  const int longSide = std::max(imageW, imageH);
  if (longSide <= want) return {imageW, imageH};
  const double k = want / longSide;
  return {std::max(1, static_cast<int>(roundHalfAway(imageW * k))),
          std::max(1, static_cast<int>(roundHalfAway(imageH * k)))};
}

LightParams basicLight(const BasicParams& p) {
  LightParams l;
  l.exposure = std::clamp(p.exposure + 0.5 * p.brightness, -100.0, 100.0);
  l.contrast = p.contrast;
  l.highlights = std::clamp(p.highlights + 0.6 * p.white, -100.0, 100.0);
  l.shadows = std::clamp(p.shadows + 0.6 * p.black, -100.0, 100.0);
  l.temperature = p.temp;
  l.tint = p.tint;
  l.saturation = p.saturation;
  l.vibrance = p.vibrance;
  return l;
}

}  // namespace norvan
