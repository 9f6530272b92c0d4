// Selective colour: nine bands with CMYK-style amounts.
#include <algorithm>
#include <vector>

#include "colour_rows.hpp"
#include "norvan/colour.hpp"
#include "per_colour.hpp"
#include "simd_pixels.hpp"

namespace norvan {

// Returns how strongly a colour with channels on 0..255 belongs to a band. The luma bands use luma
// with the BT.601 weights, scaled to 0..1. The hue bands use HSV hue and saturation.
double selWeight(SelBand band, double r, double g, double b) {
  const double l = (0.299 * r + 0.587 * g + 0.114 * b) / 255;
  // White ramps from 0 at luma 0.55 to 1 at luma 1. Black ramps from 1 at luma 0 to 0 at luma
  // 0.45. Neutral is a tent that peaks at 1 at luma 0.5 and falls to 0 at luma 0 and 1.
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
  // A grey (d = 0) keeps hue 0, but its saturation is also 0, so every hue band weighs it 0.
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
  // A hue band's centre is 60 times its enum value. The weight falls linearly from 1 at the centre
  // to 0 at 45 degrees either side, then is multiplied by saturation. For example, h = 350 on
  // centre 0 gives m = 530 → 170, diff = 10 and weight (1 − 10/45) ≈ 0.78 × sat.
  const double centre = 60.0 * static_cast<int>(band);
  // h - centre + 180 lies in -120..540: one step gives the exact remainder.
  double m = h - centre + 180;
  if (m >= 360) m -= 360;
  if (m < 0) m += 360;
  // diff is the circular distance between hue and centre, in 0..180.
  const double diff = std::fabs(m - 180);
  return std::max(0.0, 1 - diff / 45) * sat;
}

namespace selective {

// Keeps only the active bands, in index order, with amounts divided by 100 (c = -40 becomes -0.4).
Setup setup(const SelectiveParams& p) {
  Setup s;
  s.relative = p.relative;
  for (int i = 0; i < 9; ++i)
    if (p.bands[i].active())
      s.bands.push_back({static_cast<SelBand>(i), static_cast<float>(p.bands[i].c / 100),
                         static_cast<float>(p.bands[i].m / 100),
                         static_cast<float>(p.bands[i].y / 100),
                         static_cast<float>(p.bands[i].k / 100)});
  return s;
}

// Every band's weight comes from the input colour, not from earlier bands' output. The deltas add
// up and are applied once at the end.
void colour(const Setup& s, float r, float g, float b, std::uint8_t* o) {
  float dr = 0, dg = 0, db = 0;
  for (const Band& ab : s.bands) {
    const float w = static_cast<float>(selWeight(ab.band, r, g, b));
    if (w <= 0.f) continue;
    // In absolute mode, amount × weight moves a channel by up to 130. For example, c = 0.5 at w =
    // 1 lowers red by 65, and k lowers all three channels by the same value.
    if (!s.relative) {
      dr -= ab.c * w * 130.f;
      dg -= ab.m * w * 130.f;
      db -= ab.y * w * 130.f;
      const float k = ab.k * w * 130.f;
      dr -= k, dg -= k, db -= k;
    } else {
      // In relative mode, a positive amount scales by 255 − channel and a negative one by the
      // channel itself. For example, r = 100, c = -0.5 and w = 1 give dr = +50, so r becomes 150.
      // For k the scale is the largest channel, or 255 minus it.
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
}

void rowScalar(const Setup& s, const std::uint8_t* src, std::uint8_t* d, int width) {
  detail::perColourRow(src, d, width,
                       [&](float r, float g, float b, std::uint8_t* o) { colour(s, r, g, b, o); });
}

namespace {

using simd::select;

// What selWeight shares between the bands of two pixels, in double as there.
struct Shared {
  // Luma, hue and saturation of two pixels, one per double lane. They are computed once and reused
  // by every band's weight.
  v128_t l, h, sat;
};

// Computes selWeight's shared part lane by lane in double. isR is tested before isG, as in the
// scalar if-chain, so ties between channels take the same branch.
Shared shared(v128_t r, v128_t g, v128_t b) {
  const v128_t zero = wasm_f64x2_splat(0);
  Shared o;
  o.l = wasm_f64x2_mul(wasm_f64x2_add(wasm_f64x2_add(wasm_f64x2_mul(wasm_f64x2_splat(0.299), r),
                                                     wasm_f64x2_mul(wasm_f64x2_splat(0.587), g)),
                                      wasm_f64x2_mul(wasm_f64x2_splat(0.114), b)),
                       wasm_f64x2_splat(1.0 / 255));
  const v128_t mx = wasm_f64x2_pmax(wasm_f64x2_pmax(r, g), b);
  const v128_t mn = wasm_f64x2_pmin(wasm_f64x2_pmin(r, g), b);
  const v128_t d = wasm_f64x2_sub(mx, mn);
  const v128_t isR = wasm_f64x2_eq(mx, r), isG = wasm_f64x2_eq(mx, g);
  const v128_t num =
      select(isR, wasm_f64x2_sub(g, b), select(isG, wasm_f64x2_sub(b, r), wasm_f64x2_sub(r, g)));
  // This also divides where d = 0, giving NaN or infinity. The AND with the d ≠ 0 mask below
  // zeroes those lanes, which matches the scalar h = 0.
  const v128_t q = wasm_f64x2_div(num, d);
  v128_t h = select(
      isR, q,
      select(isG, wasm_f64x2_add(q, wasm_f64x2_splat(2)), wasm_f64x2_add(q, wasm_f64x2_splat(4))));
  h = wasm_f64x2_mul(h, wasm_f64x2_splat(60));
  h = select(wasm_f64x2_lt(h, zero), wasm_f64x2_add(h, wasm_f64x2_splat(360)), h);
  o.h = wasm_v128_and(h, wasm_f64x2_ne(d, zero));
  // The select discards d / mx where mx is 0, matching the scalar guard.
  o.sat = select(wasm_f64x2_eq(mx, zero), zero, wasm_f64x2_div(d, mx));
  return o;
}

// selWeight of one band on two pixels; std::max(0.0, v) is 0 < v ? v : 0.
// Its divisions by constants are products with their reciprocals here: the
// weights differ in double but not once rounded to float, on every one of the
// 2^24 colours and every band (SelectiveWeightsAreTheScalarWeights), and a
// weight depends on nothing but the colour.
v128_t weight(SelBand band, const Shared& x) {
  const v128_t zero = wasm_f64x2_splat(0), one = wasm_f64x2_splat(1);
  const v128_t c45 = wasm_f64x2_splat(0.45), per45 = wasm_f64x2_splat(1 / 0.45);
  switch (band) {
    case SelBand::White:
      return wasm_f64x2_pmax(zero,
                             wasm_f64x2_mul(wasm_f64x2_sub(x.l, wasm_f64x2_splat(0.55)), per45));
    case SelBand::Black:
      return wasm_f64x2_pmax(zero, wasm_f64x2_mul(wasm_f64x2_sub(c45, x.l), per45));
    case SelBand::Neutral:
      return wasm_f64x2_pmax(
          zero, wasm_f64x2_sub(
                    one, wasm_f64x2_mul(wasm_f64x2_splat(2), wasm_f64x2_abs(wasm_f64x2_sub(
                                                                 x.l, wasm_f64x2_splat(0.5))))));
    default:
      break;
  }
  const v128_t full = wasm_f64x2_splat(360);
  // Takes the same two-step remainder as selWeight, with selects in place of its ifs.
  v128_t m = wasm_f64x2_add(wasm_f64x2_sub(x.h, wasm_f64x2_splat(60.0 * static_cast<int>(band))),
                            wasm_f64x2_splat(180));
  m = select(wasm_f64x2_ge(m, full), wasm_f64x2_sub(m, full), m);
  m = select(wasm_f64x2_lt(m, zero), wasm_f64x2_add(m, full), m);
  const v128_t diff = wasm_f64x2_abs(wasm_f64x2_sub(m, wasm_f64x2_splat(180)));
  return wasm_f64x2_mul(
      wasm_f64x2_pmax(zero, wasm_f64x2_sub(one, wasm_f64x2_mul(diff, wasm_f64x2_splat(1.0 / 45)))),
      x.sat);
}

// The weights are in double: the low two pixels, then the high two.
void halves(v128_t r, v128_t g, v128_t b, Shared& lo, Shared& hi) {
  // high copies 64-bit lane 1, which holds the floats of pixels 2 and 3, into both halves, so
  // promote_low widens those two pixels.
  const auto high = [](v128_t v) { return wasm_i64x2_shuffle(v, v, 1, 1); };
  lo = shared(wasm_f64x2_promote_low_f32x4(r), wasm_f64x2_promote_low_f32x4(g),
              wasm_f64x2_promote_low_f32x4(b));
  hi = shared(wasm_f64x2_promote_low_f32x4(high(r)), wasm_f64x2_promote_low_f32x4(high(g)),
              wasm_f64x2_promote_low_f32x4(high(b)));
}

// A band's weights of four pixels, as the floats the scalar maths uses.
v128_t weights(SelBand band, const Shared& lo, const Shared& hi) {
  // Each demote puts two floats in lanes 0–1 and zeros the rest. Taking 64-bit lanes 0 and 2 joins
  // them into four floats in pixel order. The rounding is the same as the static_cast<float> in
  // colour().
  return wasm_i64x2_shuffle(wasm_f32x4_demote_f64x2_zero(weight(band, lo)),
                            wasm_f32x4_demote_f64x2_zero(weight(band, hi)), 0, 2);
}

}  // namespace

// Each step reads 16 bytes, four RGBA pixels. Pixels past the last full group of four are not
// written.
void weightRowSimd(SelBand band, const std::uint8_t* s, float* out, int width) {
  for (int x = 0; x + 4 <= width; x += 4, s += 16, out += 4) {
    const v128_t px = wasm_v128_load(s);
    Shared lo, hi;
    halves(simd::channel(px, 0), simd::channel(px, 1), simd::channel(px, 2), lo, hi);
    wasm_v128_store(out, weights(band, lo, hi));
  }
}

namespace {

// Whether a band can weigh anything in four pixels, from their hue and luma in
// float with a wide margin: the weights themselves are exact in double, this
// only spares computing them where all four are surely 0 (a hue band reaches
// 45 degrees from its centre, white and black start at luma 0.55 and 0.45;
// float and double hues differ by far less than the margin).
struct Rough {
  // Float hue and luma of four pixels, used only to decide which bands to skip.
  v128_t h, l;
};

Rough rough(v128_t r, v128_t g, v128_t b) {
  const auto splat = [](float v) { return wasm_f32x4_splat(v); };
  const v128_t mx = wasm_f32x4_pmax(wasm_f32x4_pmax(r, g), b);
  const v128_t mn = wasm_f32x4_pmin(wasm_f32x4_pmin(r, g), b);
  // Clamping d to at least 1 makes greys divide by 1 instead of 0, so rough never produces NaN.
  const v128_t d = wasm_f32x4_pmax(wasm_f32x4_sub(mx, mn), splat(1.f));
  const v128_t isR = wasm_f32x4_eq(mx, r), isG = wasm_f32x4_eq(mx, g);
  const v128_t num =
      select(isR, wasm_f32x4_sub(g, b), select(isG, wasm_f32x4_sub(b, r), wasm_f32x4_sub(r, g)));
  const v128_t off = select(isR, splat(0.f), select(isG, splat(2.f), splat(4.f)));
  v128_t h = wasm_f32x4_mul(wasm_f32x4_add(wasm_f32x4_div(num, d), off), splat(60.f));
  h = select(wasm_f32x4_lt(h, splat(0.f)), wasm_f32x4_add(h, splat(360.f)), h);
  // The luma weights are pre-divided by 255 in float.
  const v128_t l = wasm_f32x4_add(wasm_f32x4_add(wasm_f32x4_mul(splat(0.299f / 255), r),
                                                 wasm_f32x4_mul(splat(0.587f / 255), g)),
                                  wasm_f32x4_mul(splat(0.114f / 255), b));
  return {h, l};
}

v128_t mayReach(SelBand band, const Rough& x) {
  const auto splat = [](float v) { return wasm_f32x4_splat(v); };
  switch (band) {
    case SelBand::White:
      return wasm_f32x4_gt(x.l, splat(0.54f));
    case SelBand::Black:
      return wasm_f32x4_lt(x.l, splat(0.46f));
    case SelBand::Neutral:
      return wasm_i32x4_splat(-1);
    default:
      break;
  }
  v128_t m = wasm_f32x4_sub(x.h, splat(60.f * static_cast<float>(band)));
  m = select(wasm_f32x4_lt(m, splat(-180.f)), wasm_f32x4_add(m, splat(360.f)), m);
  m = select(wasm_f32x4_gt(m, splat(180.f)), wasm_f32x4_sub(m, splat(360.f)), m);
  return wasm_f32x4_lt(wasm_f32x4_abs(m), splat(46.f));
}

// N groups of four pixels, each step for all groups before the next, so that
// their chains overlap.
template <int N>
void groups(const Setup& s, const std::uint8_t* src, std::uint8_t* d) {
  const auto splat = [](float v) { return wasm_f32x4_splat(v); };
  const v128_t zero = splat(0.f), byte = splat(255.f), k130 = splat(130.f);
  v128_t px[N], r[N], g[N], b[N], mx[N], dr[N], dg[N], db[N];
  Rough est[N];
  for (int j = 0; j < N; ++j) {
    px[j] = wasm_v128_load(src + 16 * j);
    r[j] = simd::channel(px[j], 0), g[j] = simd::channel(px[j], 1), b[j] = simd::channel(px[j], 2);
    mx[j] = wasm_f32x4_pmax(wasm_f32x4_pmax(r[j], g[j]), b[j]);
    est[j] = rough(r[j], g[j], b[j]);
    dr[j] = dg[j] = db[j] = zero;
  }
  // The double values are computed only when the first band that may reach is found, and at most
  // once per call. If no band reaches, the pixels keep zero deltas.
  bool haveShared = false;
  Shared lo[N], hi[N];
  for (const Band& ab : s.bands) {
    v128_t may = wasm_i32x4_splat(0);
    for (int j = 0; j < N; ++j) may = wasm_v128_or(may, mayReach(ab.band, est[j]));
    // Skipping here gives the same bytes: where mayReach is false, the exact weight is 0, and
    // colour() skips the band too.
    if (!wasm_v128_any_true(may)) continue;
    if (!haveShared) {
      for (int j = 0; j < N; ++j) halves(r[j], g[j], b[j], lo[j], hi[j]);
      haveShared = true;
    }
    for (int j = 0; j < N; ++j) {
      const v128_t w = weights(ab.band, lo[j], hi[j]);
      // on mirrors colour()'s skip for w <= 0, so lanes that are off keep their deltas.
      const v128_t on = wasm_f32x4_gt(w, zero);
      // These branches depend only on the band's amounts, which are the same for every lane, so
      // plain ternaries suffice.
      const v128_t xr = s.relative ? (ab.c > 0 ? wasm_f32x4_sub(byte, r[j]) : r[j]) : k130;
      const v128_t xg = s.relative ? (ab.m > 0 ? wasm_f32x4_sub(byte, g[j]) : g[j]) : k130;
      const v128_t xb = s.relative ? (ab.y > 0 ? wasm_f32x4_sub(byte, b[j]) : b[j]) : k130;
      const v128_t xk = s.relative ? (ab.k > 0 ? mx[j] : wasm_f32x4_sub(byte, mx[j])) : k130;
      // part forms (amount × w) × scale, and the deltas are taken as (d − part) − k. Both follow
      // the scalar order of operations, so the float results match.
      const auto part = [&](float amount, v128_t scale) {
        return wasm_f32x4_mul(wasm_f32x4_mul(splat(amount), w), scale);
      };
      const v128_t k = part(ab.k, xk);
      const v128_t nr = wasm_f32x4_sub(wasm_f32x4_sub(dr[j], part(ab.c, xr)), k);
      const v128_t ng = wasm_f32x4_sub(wasm_f32x4_sub(dg[j], part(ab.m, xg)), k);
      const v128_t nb = wasm_f32x4_sub(wasm_f32x4_sub(db[j], part(ab.y, xb)), k);
      dr[j] = select(on, nr, dr[j]);
      dg[j] = select(on, ng, dg[j]);
      db[j] = select(on, nb, db[j]);
    }
  }
  for (int j = 0; j < N; ++j)
    wasm_v128_store(d + 16 * j, simd::pack(simd::byteX4(wasm_f32x4_add(r[j], dr[j])),
                                           simd::byteX4(wasm_f32x4_add(g[j], dg[j])),
                                           simd::byteX4(wasm_f32x4_add(b[j], db[j])), px[j]));
}

}  // namespace

// Handles two groups of four pixels (eight pixels) per step. The scalar row takes the pixels the
// groups leave.
void rowSimd(const Setup& s, const std::uint8_t* src, std::uint8_t* d, int width) {
  simd::inGroups<2>(
      src, d, width, [&](auto n, auto in, auto out) { groups<decltype(n)::value>(s, in, out); },
      [&](auto in, auto out, int w) { rowScalar(s, in, out, w); });
}

}  // namespace selective

void applySelective(ConstImageView src, ImageView dst, const SelectiveParams& p) {
  const selective::Setup s = selective::setup(p);
  // With no active band the operator is a copy.
  if (s.bands.empty()) {
    copyPixels(src, dst);
    return;
  }
  detail::applyRowsOrPerColour(
      src, dst, [&](auto in, auto out, int w) { selective::rowSimd(s, in, out, w); },
      [&](float r, float g, float b, std::uint8_t* o) { selective::colour(s, r, g, b, o); });
}

}  // namespace norvan
