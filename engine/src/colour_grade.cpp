// Colour grading by luma zones, and the global pass.
#include <algorithm>

#include "norvan/colour.hpp"
#include "per_colour.hpp"

namespace norvan {

GradeTint gradeTint(const GradeZone& z) {
  const auto rgb = hsvToRgb(z.hue, 1, 1);
  const double y = 0.299 * rgb[0] + 0.587 * rgb[1] + 0.114 * rgb[2];
  return {z.strength, z.lightness / 100, {rgb[0] - y, rgb[1] - y, rgb[2] - y}};
}

void applyGrade(ConstImageView src, ImageView dst, const GradeParams& p) {
  const float blend = static_cast<float>(p.blend / 100), bal = static_cast<float>(p.balance / 100);
  const GradeTint tints[3] = {gradeTint(p.shadows), gradeTint(p.midtones), gradeTint(p.highlights)};
  float chroma[3][3], strength[3], light[3];
  for (int z = 0; z < 3; ++z) {
    for (int c = 0; c < 3; ++c) chroma[z][c] = static_cast<float>(tints[z].chroma[c]);
    strength[z] = static_cast<float>(tints[z].strength);
    light[z] = static_cast<float>(tints[z].lightness);
  }
  float unit[256];  // byte / 255, the same quotients without a division per channel
  for (int i = 0; i < 256; ++i) unit[i] = static_cast<float>(i) / 255.f;
  detail::applyPerColour(
      src, dst, [&](std::uint8_t r, std::uint8_t gr, std::uint8_t b, std::uint8_t* o) {
        float c[3] = {unit[r], unit[gr], unit[b]};
        const float l = 0.299f * c[0] + 0.587f * c[1] + 0.114f * c[2];
        float w[3] = {std::max(0.f, 1.f - l / 0.5f), std::max(0.f, 1.f - 2.f * std::fabs(l - 0.5f)),
                      std::max(0.f, (l - 0.5f) / 0.5f)};
        w[0] *= 1.f - 0.5f * bal;
        w[2] *= 1.f + 0.5f * bal;
        for (int z = 0; z < 3; ++z) {
          if (w[z] <= 0.f) continue;
          const float cs = strength[z] * w[z] * blend * static_cast<float>(kGradeColour);
          const float ls = light[z] * w[z] * static_cast<float>(kGradeLuma);
          for (int k = 0; k < 3; ++k) c[k] += chroma[z][k] * cs + ls;
        }
        o[0] = toByte(c[0] * 255.f);
        o[1] = toByte(c[1] * 255.f);
        o[2] = toByte(c[2] * 255.f);
      });
  const GradeTint g = gradeTint(p.global);
  if (!(g.strength > 0 || g.lightness != 0)) return;
  const float cs = static_cast<float>(g.strength * kGradeColour);
  const float ls = static_cast<float>(g.lightness * kGradeLuma);
  float add[3];
  for (int k = 0; k < 3; ++k) add[k] = (static_cast<float>(g.chroma[k]) * cs + ls) * 255.f;
  Lut t[3];
  for (int k = 0; k < 3; ++k)
    for (int i = 0; i < 256; ++i) t[k][i] = toByte(static_cast<float>(i) + add[k]);
  applyLut3(dst, dst, t[0], t[1], t[2]);
}

}  // namespace norvan
