// Levels and curves: the tables and their application.
#include <algorithm>

#include "norvan/tone.hpp"

namespace norvan {

Lut levelsLut(const LevelsChannel& c) {
  const double lo = c.b / 100;
  double hi = c.w / 100;
  // A white point at or below the black point is forced 0.01 above it, so the divisor is never
  // zero.
  if (hi <= lo) hi = lo + 0.01;
  const double gamma = c.g / 100, oa = c.o0 / 100, ob = c.o1 / 100;
  // Gammas of 0 or within 0.001 of 1 skip the pow.
  const bool curved = gamma != 0 && std::fabs(gamma - 1) > 0.001;
  Lut t{};
  for (int i = 0; i < 256; ++i) {
    // With lo = 0.1 and hi = 0.9, input 128 gives (0.502 - 0.1) / 0.8, about 0.50.
    double v = std::clamp((i / 255.0 - lo) / (hi - lo), 0.0, 1.0);
    if (curved) v = std::pow(v, 1 / gamma);
    // The output runs from oa to ob, and an ob below oa inverts the ramp.
    v = oa + v * (ob - oa);
    t[i] = static_cast<std::uint8_t>(roundHalfAway(std::clamp(v, 0.0, 1.0) * 255));
  }
  return t;
}

std::array<Lut, 3> levelsTables(const LevelsStore& s) {
  // Each channel table is the master table composed with that channel's own table.
  const Lut m = levelsLut(s.rgb);
  return {composeLut(m, levelsLut(s.r)), composeLut(m, levelsLut(s.g)),
          composeLut(m, levelsLut(s.b))};
}

void applyLevels(ConstImageView src, ImageView dst, const LevelsStore& s) {
  // Identity stores skip the tables and only copy pixels.
  if (s.identity()) {
    copyPixels(src, dst);
    return;
  }
  const auto t = levelsTables(s);
  applyLut3(src, dst, t[0], t[1], t[2]);
}

double curveInterp(const std::array<double, 5>& xs, const CurvePoints& ys, double v) {
  // The first segment holding v wins. A zero-width segment returns its left y, and a v outside
  // every segment returns ys[4].
  for (int i = 0; i < 4; ++i)
    if (v >= xs[i] && v <= xs[i + 1]) {
      const double span = xs[i + 1] - xs[i];
      const double t = span == 0 ? 0 : (v - xs[i]) / span;
      return ys[i] + (ys[i + 1] - ys[i]) * t;
    }
  return ys[4];
}

Lut curveLut(const CurvePoints& ys) {
  Lut t{};
  for (int v = 0; v < 256; ++v)
    t[v] = static_cast<std::uint8_t>(
        roundHalfAway(std::clamp(curveInterp(kCurveInputs, ys, v), 0.0, 255.0)));
  return t;
}

std::array<Lut, 3> curveTables(const CurveStore& s) {
  Lut m = curveLut(s.rgb);
  // The luminance curve is optional and folds into the master when present.
  if (s.lum) m = composeLut(m, curveLut(*s.lum));
  return {composeLut(m, curveLut(s.r)), composeLut(m, curveLut(s.g)), composeLut(m, curveLut(s.b))};
}

void applyCurve(ConstImageView src, ImageView dst, const CurveStore& s) {
  const auto t = curveTables(s);
  applyLut3(src, dst, t[0], t[1], t[2]);
}

}  // namespace norvan
