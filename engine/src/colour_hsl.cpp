// HSL bands and calibration on byte HSV.
#include <algorithm>
#include <vector>

#include "colour_rows.hpp"
#include "norvan/colour.hpp"
#include "per_colour.hpp"
#include "simd_pixels.hpp"

namespace norvan {
namespace hsl {

// Inactive bands are dropped, so colour work is skipped for them. An h amount of 100 becomes a
// shift of 15 hue units on the 0..180 circle. An l of 100 becomes a value factor of 1.7, and -100
// becomes 0.3.
std::vector<Band> bands(std::span<const HslBandAt> in) {
  std::vector<Band> out;
  for (const HslBandAt& b : in)
    if (b.amounts.active())
      out.push_back({b.centre, static_cast<float>(b.amounts.h / 100 * 15),
                     static_cast<float>(b.amounts.s / 100),
                     static_cast<float>(b.amounts.l / 100 * 0.7)});
  return out;
}

// Bands are applied in order, and each band sees the hue as earlier bands left it. Hue distance
// wraps around 180. With hue 175 and centre 5, dist is 170 and dh is 10, giving weight 1 - 10/22 ≈
// 0.55.
void colour(const std::vector<Band>& bands, float r0, float g0, float b0, std::uint8_t* o) {
  HsvB hsv = rgbToHsvByte(r0, g0, b0);
  for (const Band& b : bands) {
    const float dist = std::fabs(hsv.h - b.centre);
    const float dh = std::min(dist, 180.f - dist);
    const float w = clampv(1.f - dh / 22.f, 0.f, 1.f);
    if (w <= 0.f) continue;
    // |shift| <= 15, so one step back into 0..180 is the exact remainder.
    float h = hsv.h + b.shift * w;
    // For example, hue 175 with a shift of 15 at weight 1 gives 190, which wraps to 10.
    if (h >= 180.f) h -= 180.f;
    if (h < 0.f) h += 180.f;
    hsv.h = h;
    // Saturation and value are scaled by 1 + amount × weight and held to 0..255.
    hsv.s = clampv(hsv.s * (1.f + b.sat * w), 0.f, 255.f);
    hsv.v = clampv(hsv.v * (1.f + b.val * w), 0.f, 255.f);
  }
  float r, g, bl;
  hsvByteToRgb(hsv, r, g, bl);
  o[0] = toByte(r);
  o[1] = toByte(g);
  o[2] = toByte(bl);
}

// perColourRow hands each pixel's channels to colour as floats.
void rowScalar(const std::vector<Band>& bands, const std::uint8_t* s, std::uint8_t* d, int width) {
  detail::perColourRow(
      s, d, width, [&](float r, float g, float b, std::uint8_t* o) { colour(bands, r, g, b, o); });
}

namespace {

using simd::select;

v128_t splat(float v) {
  return wasm_f32x4_splat(v);
}

// clampv(v, lo, hi): v < lo ? lo : (v > hi ? hi : v).
v128_t clamp(v128_t v, v128_t lo, v128_t hi) {
  return wasm_f32x4_pmin(wasm_f32x4_pmax(v, lo), hi);
}

// rgbToHsvByte with selects for its branches.
void toHsv(v128_t r, v128_t g, v128_t b, v128_t& h, v128_t& s, v128_t& v) {
  const v128_t zero = splat(0.f);
  const v128_t mx = wasm_f32x4_pmax(wasm_f32x4_pmax(r, g), b);
  const v128_t mn = wasm_f32x4_pmin(wasm_f32x4_pmin(r, g), b);
  const v128_t d = wasm_f32x4_sub(mx, mn);
  v = mx;
  // A lane whose max is 0 gets saturation 0. The division still runs in that lane, but its result
  // is discarded.
  s = select(wasm_f32x4_eq(mx, zero), zero, wasm_f32x4_mul(wasm_f32x4_div(d, mx), splat(255.f)));
  // Red is tested before green, so when red and green tie for the max, the red formula is used, as
  // in a first-true branch chain.
  const v128_t isR = wasm_f32x4_eq(mx, r), isG = wasm_f32x4_eq(mx, g);
  const v128_t num =
      select(isR, wasm_f32x4_sub(g, b), select(isG, wasm_f32x4_sub(b, r), wasm_f32x4_sub(r, g)));
  const v128_t q = wasm_f32x4_div(num, d);
  v128_t hh =
      select(isR, q, select(isG, wasm_f32x4_add(q, splat(2.f)), wasm_f32x4_add(q, splat(4.f))));
  // Where d is 0, q is not a number; the AND mask clears those lanes to the bit pattern of 0.0, so
  // grey pixels get hue 0.
  hh = wasm_v128_and(hh, wasm_f32x4_ne(d, zero));
  // Each sector spans 30 units. The red sector gives -30..30, so negative hues wrap by +180.
  hh = wasm_f32x4_mul(hh, splat(30.f));
  hh = select(wasm_f32x4_lt(hh, zero), wasm_f32x4_add(hh, splat(180.f)), hh);
  h = select(wasm_f32x4_ge(hh, splat(180.f)), wasm_f32x4_sub(hh, splat(180.f)), hh);
}

// hsvByteToRgb, the sector chosen by selects from the last one down.
void toRgb(v128_t h, v128_t s, v128_t v, v128_t& r, v128_t& g, v128_t& b) {
  const v128_t zero = splat(0.f), one = splat(1.f);
  // hh is the sector position, 0..6.
  const v128_t hh = wasm_f32x4_div(h, splat(30.f));
  const v128_t c = wasm_f32x4_div(wasm_f32x4_mul(v, s), splat(255.f));
  const v128_t wrapped = wasm_f32x4_sub(
      wasm_f32x4_sub(hh,
                     wasm_f32x4_mul(splat(2.f), wasm_f32x4_floor(wasm_f32x4_mul(hh, splat(0.5f))))),
      one);
  const v128_t x = wasm_f32x4_mul(c, wasm_f32x4_sub(one, wasm_f32x4_abs(wrapped)));
  const v128_t m = wasm_f32x4_sub(v, c);
  const v128_t lt1 = wasm_f32x4_lt(hh, one), lt2 = wasm_f32x4_lt(hh, splat(2.f)),
               lt3 = wasm_f32x4_lt(hh, splat(3.f)), lt4 = wasm_f32x4_lt(hh, splat(4.f)),
               lt5 = wasm_f32x4_lt(hh, splat(5.f));
  // The start values are sector 5, (c, 0, x). Each later select overwrites lanes below the next
  // bound, so the lowest true bound decides. Hue 45 ends in sector 1 as (x, c, 0) + m.
  v128_t rr = select(lt5, x, c), gg = zero, bb = select(lt5, c, x);
  rr = select(lt4, zero, rr), gg = select(lt4, x, gg), bb = select(lt4, c, bb);
  rr = select(lt3, zero, rr), gg = select(lt3, c, gg), bb = select(lt3, x, bb);
  rr = select(lt2, x, rr), gg = select(lt2, c, gg), bb = select(lt2, zero, bb);
  rr = select(lt1, c, rr), gg = select(lt1, x, gg), bb = select(lt1, zero, bb);
  r = wasm_f32x4_add(rr, m);
  g = wasm_f32x4_add(gg, m);
  b = wasm_f32x4_add(bb, m);
}

// N groups of four pixels side by side, each step written for all groups
// before the next: the groups' chains of divisions are independent, so the
// processor overlaps them instead of waiting on one.
template <int N>
void groups(const std::vector<Band>& bands, const std::uint8_t* s, std::uint8_t* d) {
  // full is the hue circle, top is the byte range and reach is the band's half-width.
  const v128_t zero = splat(0.f), one = splat(1.f), full = splat(180.f), top = splat(255.f),
               reach = splat(22.f);
  v128_t px[N], h[N], sat[N], val[N];
  for (int j = 0; j < N; ++j) {
    px[j] = wasm_v128_load(s + 16 * j);
    toHsv(simd::channel(px[j], 0), simd::channel(px[j], 1), simd::channel(px[j], 2), h[j], sat[j],
          val[j]);
  }
  for (const Band& b : bands) {
    v128_t dh[N], near = wasm_i32x4_splat(0);
    for (int j = 0; j < N; ++j) {
      const v128_t dist = wasm_f32x4_abs(wasm_f32x4_sub(h[j], splat(b.centre)));
      dh[j] = wasm_f32x4_pmin(dist, wasm_f32x4_sub(full, dist));
      near = wasm_v128_or(near, wasm_f32x4_lt(dh[j], reach));
    }
    // Neighbours mostly share their hue: a band none of them is near changes
    // nothing (from 22 on, dh / 22 >= 1 and the weight is 0).
    if (!wasm_v128_any_true(near)) continue;
    v128_t w[N], on[N];
    for (int j = 0; j < N; ++j) {
      // The weight and its mask mirror the scalar path, so lanes with weight 0 keep hue,
      // saturation and value.
      w[j] = clamp(wasm_f32x4_sub(one, wasm_f32x4_div(dh[j], reach)), zero, one);
      on[j] = wasm_f32x4_gt(w[j], zero);
    }
    for (int j = 0; j < N; ++j) {
      v128_t nh = wasm_f32x4_add(h[j], wasm_f32x4_mul(splat(b.shift), w[j]));
      // One step back into 0..180 is enough, as in the scalar path.
      nh = select(wasm_f32x4_ge(nh, full), wasm_f32x4_sub(nh, full), nh);
      nh = select(wasm_f32x4_lt(nh, zero), wasm_f32x4_add(nh, full), nh);
      const v128_t ns =
          clamp(wasm_f32x4_mul(sat[j], wasm_f32x4_add(one, wasm_f32x4_mul(splat(b.sat), w[j]))),
                zero, top);
      const v128_t nv =
          clamp(wasm_f32x4_mul(val[j], wasm_f32x4_add(one, wasm_f32x4_mul(splat(b.val), w[j]))),
                zero, top);
      h[j] = select(on[j], nh, h[j]);
      sat[j] = select(on[j], ns, sat[j]);
      val[j] = select(on[j], nv, val[j]);
    }
  }
  for (int j = 0; j < N; ++j) {
    v128_t r, g, bl;
    toRgb(h[j], sat[j], val[j], r, g, bl);
    wasm_v128_store(d + 16 * j,
                    simd::pack(simd::byteX4(r), simd::byteX4(g), simd::byteX4(bl), px[j]));
  }
}

}  // namespace

// The same grouping as the grade pass: full groups go to groups<N> and any remaining pixels go to
// rowScalar.
void rowSimd(const std::vector<Band>& bands, const std::uint8_t* s, std::uint8_t* d, int width) {
  simd::inGroups<4>(
      s, d, width, [&](auto n, auto in, auto out) { groups<decltype(n)::value>(bands, in, out); },
      [&](auto in, auto out, int w) { rowScalar(bands, in, out, w); });
}

}  // namespace hsl

void hslBandsApply(ConstImageView src, ImageView dst, std::span<const HslBandAt> bandsIn) {
  const std::vector<hsl::Band> bands = hsl::bands(bandsIn);
  // With no active band, the pixels are only copied.
  if (bands.empty()) {
    copyPixels(src, dst);
    return;
  }
  // The SIMD row and the per-colour function are both passed, and detail::applyRowsOrPerColour
  // chooses between them.
  detail::applyRowsOrPerColour(
      src, dst, [&](auto s, auto d, int w) { hsl::rowSimd(bands, s, d, w); },
      [&](float r, float g, float b, std::uint8_t* o) { hsl::colour(bands, r, g, b, o); });
}

void applyHsl(ConstImageView src, ImageView dst, const HslParams& p) {
  std::array<HslBandAt, 8> bands;
  // The eight bands sit at the kHslCentres hues.
  for (int i = 0; i < 8; ++i) bands[i] = {kHslCentres[i], p.bands[i]};
  hslBandsApply(src, dst, bands);
}

void applyCalibration(ConstImageView src, ImageView dst, const CalibrationParams& p) {
  // Calibration uses three bands at 0, 55 and 110 on the 0..180 circle. With the l amount at 0,
  // the value factor is 1, so only hue and saturation change.
  const HslBandAt bands[3] = {{0, {p.redHue, p.redSat, 0}},
                              {55, {p.greenHue, p.greenSat, 0}},
                              {110, {p.blueHue, p.blueSat, 0}}};
  hslBandsApply(src, dst, bands);
}

}  // namespace norvan
