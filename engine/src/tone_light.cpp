// The light bake and its filter factors.
#include <algorithm>

#include "light_rows.hpp"
#include "norvan/tone.hpp"
#include "simd_pixels.hpp"

namespace norvan {
namespace light {
namespace {

using simd::byteX4;
using simd::lookup16;
using simd::Table16;

// The saturating bake on four pixels at a time: the float products and sums
// of the scalar row, in the same order, lane by lane, so the bytes are
// identical; the tone table becomes swizzles and the offset tables, being
// whole shifts, saturating byte adds (`up` and `down` per lane).
void saturateX4(const std::uint8_t* s, std::uint8_t* d, int count, const Table16& tone,
                const ColorMatrix& m, v128_t up, v128_t down) {
  const v128_t m0 = wasm_f32x4_splat(m[0]), m1 = wasm_f32x4_splat(m[1]),
               m2 = wasm_f32x4_splat(m[2]);
  const v128_t m3 = wasm_f32x4_splat(m[3]), m4 = wasm_f32x4_splat(m[4]),
               m5 = wasm_f32x4_splat(m[5]);
  const v128_t m6 = wasm_f32x4_splat(m[6]), m7 = wasm_f32x4_splat(m[7]),
               m8 = wasm_f32x4_splat(m[8]);
  for (int x = 0; x < count; x += 4, s += 16, d += 16) {
    const v128_t px = wasm_v128_load(s);
    const v128_t toned = lookup16(tone, px);
    const v128_t r = simd::channel(toned, 0), g = simd::channel(toned, 1),
                 b = simd::channel(toned, 2);
    const v128_t sr = byteX4(wasm_f32x4_add(
        wasm_f32x4_add(wasm_f32x4_mul(m0, r), wasm_f32x4_mul(m1, g)), wasm_f32x4_mul(m2, b)));
    const v128_t sg = byteX4(wasm_f32x4_add(
        wasm_f32x4_add(wasm_f32x4_mul(m3, r), wasm_f32x4_mul(m4, g)), wasm_f32x4_mul(m5, b)));
    const v128_t sb = byteX4(wasm_f32x4_add(
        wasm_f32x4_add(wasm_f32x4_mul(m6, r), wasm_f32x4_mul(m7, g)), wasm_f32x4_mul(m8, b)));
    const v128_t bytes = simd::pack(sr, sg, sb, px);
    const v128_t out = wasm_u8x16_sub_sat(wasm_u8x16_add_sat(bytes, up), down);
    wasm_v128_store(d, out);
  }
}

// Without saturation a channel is its tone table, then its offset: the
// swizzle lookup and the saturating adds, with alpha kept from the source.
void toneShiftX4(const std::uint8_t* s, std::uint8_t* d, int count, const Table16& tone, v128_t up,
                 v128_t down) {
  const v128_t alpha = wasm_i32x4_splat(static_cast<std::int32_t>(0xFF000000u));
  for (int x = 0; x < count; x += 4, s += 16, d += 16) {
    const v128_t px = wasm_v128_load(s);
    const v128_t toned = lookup16(tone, px);
    const v128_t out = wasm_u8x16_sub_sat(wasm_u8x16_add_sat(toned, up), down);
    wasm_v128_store(d, wasm_v128_bitselect(px, out, alpha));
  }
}

// The whole number k with off[i] == clamp(i + k) for every byte, if there is one
// (temperature and tint offsets usually are such a shift).
bool wholeShift(const Lut& off, int& k) {
  k = off[128] - 128;
  for (int i = 0; i < 256; ++i)
    if (off[i] != std::clamp(i + k, 0, 255)) return false;
  return true;
}

}  // namespace

Tables tables(const LightParams& p) {
  Tables t;
  const FilterFactors f = adjFilterFactors(p);
  t.tone = composeLut(channelFilterLut({FilterKind::Brightness, f.brightness}),
                      channelFilterLut({FilterKind::Contrast, f.contrast}));
  t.m = saturateMatrix(f.saturate);
  t.saturate = f.saturate != 1.0;
  const float delta[3] = {static_cast<float>(0.306 * p.temperature),
                          static_cast<float>(-0.306 * p.tint),
                          static_cast<float>(-0.306 * p.temperature)};
  t.wholeShifts = true;
  for (int c = 0; c < 3; ++c) {
    for (int i = 0; i < 256; ++i) t.offset[c][i] = toByte(static_cast<float>(i) + delta[c]);
    t.wholeShifts = wholeShift(t.offset[c], t.shift[c]) && t.wholeShifts;
  }
  // The saturate matrix acts on bytes, so each product m[k] * byte is a table
  // entry: the same float products and the same sum order (m0 r + m1 g) + m2 b
  // as the plain matrix, without the multiplies.
  for (int k = 0; k < 9; ++k)
    for (int i = 0; i < 256; ++i) t.prod[k * 256 + i] = t.m[k] * static_cast<float>(t.tone[i]);
  return t;
}

void rowScalar(const Tables& t, const std::uint8_t* s, std::uint8_t* d, int width) {
  const Lut &tone = t.tone, &offR = t.offset[0], &offG = t.offset[1], &offB = t.offset[2];
  if (!t.saturate) {
    for (int x = 0; x < width; ++x, s += 4, d += 4) {
      const std::uint8_t a = s[3];
      d[0] = offR[tone[s[0]]];
      d[1] = offG[tone[s[1]]];
      d[2] = offB[tone[s[2]]];
      d[3] = a;
    }
    return;
  }
  const float* m = t.prod.data();
  for (int x = 0; x < width; ++x, s += 4, d += 4) {
    const std::uint8_t r = s[0], g = s[1], b = s[2], a = s[3];
    d[0] = offR[toByte(m[r] + m[256 + g] + m[512 + b])];
    d[1] = offG[toByte(m[768 + r] + m[1024 + g] + m[1280 + b])];
    d[2] = offB[toByte(m[1536 + r] + m[1792 + g] + m[2048 + b])];
    d[3] = a;
  }
}

void rowSimd(const Tables& t, const std::uint8_t* s, std::uint8_t* d, int width) {
  const int wide = t.wholeShifts ? width & ~3 : 0;
  if (wide > 0) {
    const Table16 tone(t.tone.data());
    auto lanes = [&](int sign) {
      const auto part = [&](int c) {
        return static_cast<std::uint8_t>(std::max(0, sign * t.shift[c]));
      };
      const std::uint8_t r = part(0), g = part(1), b = part(2);
      return wasm_u8x16_make(r, g, b, 0, r, g, b, 0, r, g, b, 0, r, g, b, 0);
    };
    const v128_t up = lanes(1), down = lanes(-1);
    if (t.saturate)
      saturateX4(s, d, wide, tone, t.m, up, down);
    else
      toneShiftX4(s, d, wide, tone, up, down);
  }
  rowScalar(t, s + 4 * wide, d + 4 * wide, width - wide);
}

}  // namespace light

FilterFactors adjFilterFactors(const LightParams& p) {
  FilterFactors f;
  f.brightness = std::max(0.0, roundTo(1 + p.exposure / 100 + (p.shadows + p.highlights) / 700, 3));
  f.contrast = std::max(0.0, roundTo(1 + p.contrast / 100, 3));
  f.saturate = std::max(0.0, roundTo(1 + (p.saturation + 0.6 * p.vibrance) / 100, 3));
  return f;
}

void lightBake(ConstImageView src, ImageView dst, const LightParams& p) {
  const light::Tables t = light::tables(p);
  for (int y = 0; y < src.height; ++y) {
#if defined(__wasm_simd128__)
    light::rowSimd(t, src.row(y), dst.row(y), src.width);
#else
    light::rowScalar(t, src.row(y), dst.row(y), src.width);
#endif
  }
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
