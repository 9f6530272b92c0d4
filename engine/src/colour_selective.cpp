// Selective colour: nine bands with CMYK-style amounts.
#include <algorithm>
#include <vector>

#include "norvan/colour.hpp"
#include "per_colour.hpp"

namespace norvan {

double selWeight(SelBand band, double r, double g, double b) {
  const double l = (0.299 * r + 0.587 * g + 0.114 * b) / 255;
  switch (band) {
    case SelBand::White:
      return std::max(0.0, (l - 0.55) / 0.45);
    case SelBand::Black:
      return std::max(0.0, (0.45 - l) / 0.45);
    case SelBand::Neutral:
      return std::max(0.0, 1 - 2 * std::fabs(l - 0.5));
    default:
      break;
  }
  const double mx = std::max({r, g, b}), mn = std::min({r, g, b}), d = mx - mn;
  double h = 0;
  if (d != 0) {
    if (mx == r)
      h = (g - b) / d;
    else if (mx == g)
      h = (b - r) / d + 2;
    else
      h = (r - g) / d + 4;
    h *= 60;
    if (h < 0) h += 360;
  }
  const double sat = mx == 0 ? 0 : d / mx;
  const double centre = 60.0 * static_cast<int>(band);
  // h - centre + 180 lies in -120..540: one step gives the exact remainder.
  double m = h - centre + 180;
  if (m >= 360) m -= 360;
  if (m < 0) m += 360;
  const double diff = std::fabs(m - 180);
  return std::max(0.0, 1 - diff / 45) * sat;
}

void applySelective(ConstImageView src, ImageView dst, const SelectiveParams& p) {
  struct Active {
    SelBand band;
    float c, m, y, k;
  };
  std::vector<Active> bands;
  for (int i = 0; i < 9; ++i)
    if (p.bands[i].active())
      bands.push_back({static_cast<SelBand>(i), static_cast<float>(p.bands[i].c / 100),
                       static_cast<float>(p.bands[i].m / 100),
                       static_cast<float>(p.bands[i].y / 100),
                       static_cast<float>(p.bands[i].k / 100)});
  if (bands.empty()) {
    copyPixels(src, dst);
    return;
  }
  detail::applyPerColour(src, dst, [&](float r, float g, float b, std::uint8_t* o) {
    float dr = 0, dg = 0, db = 0;
    for (const Active& ab : bands) {
      const float w = static_cast<float>(selWeight(ab.band, r, g, b));
      if (w <= 0.f) continue;
      if (!p.relative) {
        dr -= ab.c * w * 130.f;
        dg -= ab.m * w * 130.f;
        db -= ab.y * w * 130.f;
        const float k = ab.k * w * 130.f;
        dr -= k, dg -= k, db -= k;
      } else {
        dr -= ab.c * w * (ab.c > 0 ? 255.f - r : r);
        dg -= ab.m * w * (ab.m > 0 ? 255.f - g : g);
        db -= ab.y * w * (ab.y > 0 ? 255.f - b : b);
        const float mx = std::max({r, g, b});
        const float k = ab.k * w * (ab.k > 0 ? mx : 255.f - mx);
        dr -= k, dg -= k, db -= k;
      }
    }
    o[0] = toByte(r + dr);
    o[1] = toByte(g + dg);
    o[2] = toByte(b + db);
  });
}

}  // namespace norvan
