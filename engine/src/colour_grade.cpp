// Colour grading by luma zones, and the global pass.
#include <algorithm>

#include "colour_rows.hpp"
#include "norvan/colour.hpp"
#include "per_colour.hpp"
#include "simd_pixels.hpp"

namespace norvan {

// The hue is turned into a full-strength colour, and its luma is subtracted from each channel.
// Because the weights 0.299, 0.587 and 0.114 add up to 1, the weighted sum of the three chroma
// values is zero, so the tint moves colour without moving luma. Lightness is turned from percent
// into a fraction.
GradeTint gradeTint(const GradeZone& z) {
  const auto rgb = hsvToRgb(z.hue, 1, 1);
  const double y = 0.299 * rgb[0] + 0.587 * rgb[1] + 0.114 * rgb[2];
  return {z.strength, z.lightness / 100, {rgb[0] - y, rgb[1] - y, rgb[2] - y}};
}

namespace grade {

// Every amount is converted once to float here, so the per-pixel code only multiplies. A balance
// of 100 gives shadowScale 0.5 and highlightScale 1.5, and -100 gives the reverse.
Setup setup(const GradeParams& p) {
  Setup s;
  s.blend = static_cast<float>(p.blend / 100);
  const float bal = static_cast<float>(p.balance / 100);
  s.shadowScale = 1.f - 0.5f * bal;
  s.highlightScale = 1.f + 0.5f * bal;
  const GradeTint tints[3] = {gradeTint(p.shadows), gradeTint(p.midtones), gradeTint(p.highlights)};
  for (int z = 0; z < 3; ++z) {
    for (int c = 0; c < 3; ++c) s.chroma[z][c] = static_cast<float>(tints[z].chroma[c]);
    s.strength[z] = static_cast<float>(tints[z].strength);
    s.light[z] = static_cast<float>(tints[z].lightness);
  }
  const GradeTint g = gradeTint(p.global);
  // A negative global strength with zero lightness leaves the global pass off.
  s.global = g.strength > 0 || g.lightness != 0;
  const float cs = static_cast<float>(g.strength * kGradeColour);
  const float ls = static_cast<float>(g.lightness * kGradeLuma);
  for (int k = 0; k < 3; ++k) {
    // The offset is in byte units because both the table and the SIMD path add it to a 0..255
    // value. For example, add = 12.3 maps entry 200 to toByte(212.3).
    s.add[k] = (static_cast<float>(g.chroma[k]) * cs + ls) * 255.f;
    for (int i = 0; i < 256; ++i) s.globalLut[k][i] = toByte(static_cast<float>(i) + s.add[k]);
  }
  return s;
}

void colour(const Setup& s, std::uint8_t r, std::uint8_t gr, std::uint8_t b, std::uint8_t* o) {
  float c[3] = {static_cast<float>(r) / 255.f, static_cast<float>(gr) / 255.f,
                static_cast<float>(b) / 255.f};
  const float l = 0.299f * c[0] + 0.587f * c[1] + 0.114f * c[2];
  float w[3] = {std::max(0.f, 1.f - l / 0.5f), std::max(0.f, 1.f - 2.f * std::fabs(l - 0.5f)),
                std::max(0.f, (l - 0.5f) / 0.5f)};
  w[0] *= s.shadowScale;
  w[2] *= s.highlightScale;
  for (int z = 0; z < 3; ++z) {
    if (w[z] <= 0.f) continue;
    // Blend scales only the colour term; the lightness term ignores it.
    const float cs = s.strength[z] * w[z] * s.blend * static_cast<float>(kGradeColour);
    const float ls = s.light[z] * w[z] * static_cast<float>(kGradeLuma);
    for (int k = 0; k < 3; ++k) c[k] += s.chroma[z][k] * cs + ls;
  }
  o[0] = toByte(c[0] * 255.f);
  o[1] = toByte(c[1] * 255.f);
  o[2] = toByte(c[2] * 255.f);
}

// Zones are graded first and the global table is applied to the graded bytes. Alpha is copied
// unchanged.
void rowScalar(const Setup& s, const std::uint8_t* src, std::uint8_t* d, int width) {
  for (int x = 0; x < width; ++x, src += 4, d += 4) {
    const std::uint8_t a = src[3];
    colour(s, src[0], src[1], src[2], d);
    if (s.global)
      for (int k = 0; k < 3; ++k) d[k] = s.globalLut[k][d[k]];
    d[3] = a;
  }
}

namespace {

// N groups of four pixels, each step written for all groups before the next
// so that their chains (a division, the weights, the zones) overlap.
template <int N>
void groups(const Setup& s, const std::uint8_t* src, std::uint8_t* d) {
  const auto splat = [](float v) { return wasm_f32x4_splat(v); };
  const v128_t zero = splat(0.f), one = splat(1.f), half = splat(0.5f), two = splat(2.f),
               byte = splat(255.f);
  // The arrays are indexed [group][channel or zone], and each lane is one pixel.
  v128_t px[N], c[N][3], w[N][3];
  for (int j = 0; j < N; ++j) {
    px[j] = wasm_v128_load(src + 16 * j);
    // Each channel is divided by 255 to match the scalar path's 0..1 values.
    for (int k = 0; k < 3; ++k) c[j][k] = wasm_f32x4_div(simd::channel(px[j], k), byte);
  }
  for (int j = 0; j < N; ++j) {
    const v128_t l = wasm_f32x4_add(wasm_f32x4_add(wasm_f32x4_mul(splat(0.299f), c[j][0]),
                                                   wasm_f32x4_mul(splat(0.587f), c[j][1])),
                                    wasm_f32x4_mul(splat(0.114f), c[j][2]));
    // std::max(0, v) is 0 < v ? v : 0; a division by 0.5 is exactly a product
    // with 2.
    w[j][0] = wasm_f32x4_mul(wasm_f32x4_pmax(zero, wasm_f32x4_sub(one, wasm_f32x4_mul(l, two))),
                             splat(s.shadowScale));
    w[j][1] = wasm_f32x4_pmax(
        zero, wasm_f32x4_sub(one, wasm_f32x4_mul(two, wasm_f32x4_abs(wasm_f32x4_sub(l, half)))));
    w[j][2] = wasm_f32x4_mul(wasm_f32x4_pmax(zero, wasm_f32x4_mul(wasm_f32x4_sub(l, half), two)),
                             splat(s.highlightScale));
  }
  // Pixels are masked per zone the same way the scalar loop skips zones whose weight is not above
  // 0.
  for (int z = 0; z < 3; ++z) {
    v128_t on[N], any = wasm_i32x4_splat(0);
    for (int j = 0; j < N; ++j) {
      on[j] = wasm_f32x4_gt(w[j][z], zero);
      any = wasm_v128_or(any, on[j]);
    }
    // Shadows and highlights never both reach a pixel.
    if (!wasm_v128_any_true(any)) continue;
    for (int j = 0; j < N; ++j) {
      const v128_t cs = wasm_f32x4_mul(
          wasm_f32x4_mul(wasm_f32x4_mul(splat(s.strength[z]), w[j][z]), splat(s.blend)),
          splat(static_cast<float>(kGradeColour)));
      const v128_t ls = wasm_f32x4_mul(wasm_f32x4_mul(splat(s.light[z]), w[j][z]),
                                       splat(static_cast<float>(kGradeLuma)));
      for (int k = 0; k < 3; ++k) {
        const v128_t more =
            wasm_f32x4_add(c[j][k], wasm_f32x4_add(wasm_f32x4_mul(splat(s.chroma[z][k]), cs), ls));
        // Lanes whose weight is not above zero keep their old value, as the scalar `continue`
        // does.
        c[j][k] = simd::select(on[j], more, c[j][k]);
      }
    }
  }
  for (int j = 0; j < N; ++j) {
    v128_t o[3];
    for (int k = 0; k < 3; ++k) {
      o[k] = simd::byteX4(wasm_f32x4_mul(c[j][k], byte));
      // The global table is toByte(i + add), so the same sum on the byte.
      if (s.global) o[k] = simd::byteX4(wasm_f32x4_add(o[k], splat(s.add[k])));
    }
    wasm_v128_store(d + 16 * j, simd::pack(o[0], o[1], o[2], px[j]));
  }
}

}  // namespace

// simd::inGroups<4> gets two callbacks. The first instantiates groups with the count carried in
// n's type. The second runs rowScalar over w pixels.
void rowSimd(const Setup& s, const std::uint8_t* src, std::uint8_t* d, int width) {
  simd::inGroups<4>(
      src, d, width, [&](auto n, auto in, auto out) { groups<decltype(n)::value>(s, in, out); },
      [&](auto in, auto out, int w) { rowScalar(s, in, out, w); });
}

}  // namespace grade

// Both branches grade zones first and apply the global shift second. The SIMD row does both steps
// per pixel. The other branch makes a second, in-place table pass over dst.
void applyGrade(ConstImageView src, ImageView dst, const GradeParams& p) {
  const grade::Setup s = grade::setup(p);
#if defined(__wasm_simd128__)
  for (int y = 0; y < src.height; ++y) grade::rowSimd(s, src.row(y), dst.row(y), src.width);
#else
  detail::applyPerColour(src, dst,
                         [&](std::uint8_t r, std::uint8_t g, std::uint8_t b, std::uint8_t* o) {
                           grade::colour(s, r, g, b, o);
                         });
  if (s.global) applyLut3(dst, dst, s.globalLut[0], s.globalLut[1], s.globalLut[2]);
#endif
}

}  // namespace norvan
