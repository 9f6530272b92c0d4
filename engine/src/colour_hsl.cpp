// HSL bands and calibration on byte HSV.
#include <algorithm>
#include <vector>

#include "norvan/colour.hpp"
#include "per_colour.hpp"

namespace norvan {

void hslBandsApply(ConstImageView src, ImageView dst, std::span<const HslBandAt> bandsIn) {
  struct Band {
    float centre, shift, sat, val;
  };
  std::vector<Band> bands;
  for (const HslBandAt& b : bandsIn)
    if (b.amounts.active())
      bands.push_back({b.centre, static_cast<float>(b.amounts.h / 100 * 15),
                       static_cast<float>(b.amounts.s / 100),
                       static_cast<float>(b.amounts.l / 100 * 0.7)});
  if (bands.empty()) {
    copyPixels(src, dst);
    return;
  }
  detail::applyPerColour(src, dst, [&](float r0, float g0, float b0, std::uint8_t* o) {
    HsvB hsv = rgbToHsvByte(r0, g0, b0);
    for (const Band& b : bands) {
      const float dist = std::fabs(hsv.h - b.centre);
      const float dh = std::min(dist, 180.f - dist);
      const float w = clampv(1.f - dh / 22.f, 0.f, 1.f);
      if (w <= 0.f) continue;
      // |shift| <= 15, so one step back into 0..180 is the exact remainder.
      float h = hsv.h + b.shift * w;
      if (h >= 180.f) h -= 180.f;
      if (h < 0.f) h += 180.f;
      hsv.h = h;
      hsv.s = clampv(hsv.s * (1.f + b.sat * w), 0.f, 255.f);
      hsv.v = clampv(hsv.v * (1.f + b.val * w), 0.f, 255.f);
    }
    float r, g, bl;
    hsvByteToRgb(hsv, r, g, bl);
    o[0] = toByte(r);
    o[1] = toByte(g);
    o[2] = toByte(bl);
  });
}

void applyHsl(ConstImageView src, ImageView dst, const HslParams& p) {
  std::array<HslBandAt, 8> bands;
  for (int i = 0; i < 8; ++i) bands[i] = {kHslCentres[i], p.bands[i]};
  hslBandsApply(src, dst, bands);
}

void applyCalibration(ConstImageView src, ImageView dst, const CalibrationParams& p) {
  const HslBandAt bands[3] = {{0, {p.redHue, p.redSat, 0}},
                              {55, {p.greenHue, p.greenSat, 0}},
                              {110, {p.blueHue, p.blueSat, 0}}};
  hslBandsApply(src, dst, bands);
}

}  // namespace norvan
