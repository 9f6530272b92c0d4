// Colour conversions and the seeded noise source.
#include <algorithm>

#include "norvan/core.hpp"

namespace norvan {

// Hue is on a 0..180 scale (half-degrees), and s and v are on 0..255. For example, green (0,255,0)
// gives (0 − 0)/255 + 2 = 2, then 2 × 30 = 60.
HsvB rgbToHsvByte(float r, float g, float b) {
  const float mx = std::max({r, g, b}), mn = std::min({r, g, b});
  const float d = mx - mn;
  HsvB o;
  o.v = mx;
  o.s = mx == 0.f ? 0.f : d / mx * 255.f;
  float h = 0.f;
  if (d != 0.f) {
    if (mx == r)
      h = (g - b) / d;
    else if (mx == g)
      h = (b - r) / d + 2.f;
    else
      h = (r - g) / d + 4.f;
  }
  h *= 30.f;
  // Hue goes negative only in the red sector when b > g. For example, (255,0,128) gives -15.06,
  // which becomes 164.94.
  if (h < 0.f) h += 180.f;
  // A tiny negative h plus 180 can round to 180.0f in float. This step wraps it to 0, keeping h in
  // [0, 180).
  if (h >= 180.f) h -= 180.f;
  o.h = h;
  return o;
}

// Inverts rgbToHsvByte for h on 0..180 and s, v on 0..255. For example, h = 60, s = 255, v = 255
// gives hh = 2, c = 255, x = 0 and then (0,255,0).
void hsvByteToRgb(const HsvB& hsv, float& r, float& g, float& b) {
  const float hh = hsv.h / 30.f;
  const float c = hsv.v * hsv.s / 255.f;
  // hh - 2 floor(hh / 2) is exactly fmod(hh, 2) for 0 <= hh < 6, without the
  // library call.
  const float x = c * (1.f - std::fabs(hh - 2.f * std::floor(hh * 0.5f) - 1.f));
  const float m = hsv.v - c;
  float rr, gg, bb;
  if (hh < 1.f)
    rr = c, gg = x, bb = 0;
  else if (hh < 2.f)
    rr = x, gg = c, bb = 0;
  else if (hh < 3.f)
    rr = 0, gg = c, bb = x;
  else if (hh < 4.f)
    rr = 0, gg = x, bb = c;
  else if (hh < 5.f)
    rr = x, gg = 0, bb = c;
  else
    rr = c, gg = 0, bb = x;
  r = rr + m;
  g = gg + m;
  b = bb + m;
}

// Hue in degrees of any sign wraps into 0..360 (-30 becomes 330). The results are in the same
// units as v.
std::array<double, 3> hsvToRgb(double hDegrees, double s, double v) {
  double h = std::fmod(hDegrees, 360.0);
  if (h < 0) h += 360.0;
  const double c = v * s;
  const double x = c * (1 - std::fabs(std::fmod(h / 60.0, 2.0) - 1));
  const double m = v - c;
  double r, g, b;
  if (h < 60)
    r = c, g = x, b = 0;
  else if (h < 120)
    r = x, g = c, b = 0;
  else if (h < 180)
    r = 0, g = c, b = x;
  else if (h < 240)
    r = 0, g = x, b = c;
  else if (h < 300)
    r = x, g = 0, b = c;
  else
    r = c, g = 0, b = x;
  return {r + m, g + m, b + m};
}

// Converts to CIE L*a*b* through linear sRGB and XYZ scaled by the D65 white. White (255,255,255)
// gives x = y = z ≈ 1, so L = 100 and a, b ≈ 0.
Lab srgbToLab(std::uint8_t r8, std::uint8_t g8, std::uint8_t b8) {
  auto lin = [](std::uint8_t c) {
    const double v = c / 255.0;
    return v <= 0.04045 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4);
  };
  const double r = lin(r8), g = lin(g8), b = lin(b8);
  const double x = (0.4124564 * r + 0.3575761 * g + 0.1804375 * b) / 0.95047;
  const double y = (0.2126729 * r + 0.7151522 * g + 0.0721750 * b) / 1.0;
  const double z = (0.0193339 * r + 0.1191920 * g + 0.9503041 * b) / 1.08883;
  auto f = [](double t) {
    return t > 216.0 / 24389.0 ? std::cbrt(t) : ((24389.0 / 27.0) * t + 16.0) / 116.0;
  };
  const double fx = f(x), fy = f(y), fz = f(z);
  return {116 * fy - 16, 500 * (fx - fy), 200 * (fy - fz)};
}

std::uint32_t Noise::bits(std::uint64_t index) const {
  // splitmix64 finaliser over seed and index: a strong, cheap hash.
  std::uint64_t z = seed_ * 0x9E3779B97F4A7C15ull + index + 0x632BE59BD9B4E019ull;
  z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
  z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
  z ^= z >> 31;
  // Keeps the high 32 bits of the mixed value.
  return static_cast<std::uint32_t>(z >> 32);
}

float Noise::gaussian(std::uint64_t index) const {
  // Uses the Box–Muller transform. u1 takes the top 24 bits, centred in their step, so its
  // smallest value is 0.5/2^24 and log never sees 0. gaussian(i) draws from indices 2i and 2i + 1,
  // so different i never share u1's bits.
  const float u1 = (bits(2 * index) >> 8) * (1.f / 16777216.f) + (0.5f / 16777216.f);
  const float u2 = uniform(2 * index + 1);
  return std::sqrt(-2.f * std::log(u1)) * std::cos(6.2831853f * u2);
}

}  // namespace norvan
