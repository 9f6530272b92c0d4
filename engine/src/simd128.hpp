// 128-bit SIMD for the engine's vector rows. In WebAssembly this is the
// compiler's wasm_simd128.h. Natively it is a plain lane-by-lane model of the
// same instructions (only those the engine uses), so that every SIMD row runs
// in the native tests and is compared there with its scalar row; the native
// build dispatches to the scalar rows, so the model's speed does not matter.
#pragma once

#if defined(__wasm_simd128__)
#include <wasm_simd128.h>
#else
#include <cmath>
#include <cstdint>
#include <cstring>

struct v128_t {
  std::uint8_t b[16];
};

namespace norvan::simd_model {

template <class T>
inline void lanes(const v128_t& v, T (&out)[16 / sizeof(T)]) {
  std::memcpy(out, v.b, 16);
}
template <class T>
inline v128_t pack(const T (&in)[16 / sizeof(T)]) {
  v128_t v;
  std::memcpy(v.b, in, 16);
  return v;
}
// Applies `f` lane by lane to lanes of type T.
template <class T, class F>
inline v128_t map2(v128_t a, v128_t b, F f) {
  T x[16 / sizeof(T)], y[16 / sizeof(T)];
  lanes(a, x);
  lanes(b, y);
  for (unsigned i = 0; i < 16 / sizeof(T); ++i) x[i] = f(x[i], y[i]);
  return pack<T>(x);
}
template <class T, class F>
inline v128_t map1(v128_t a, F f) {
  T x[16 / sizeof(T)];
  lanes(a, x);
  for (unsigned i = 0; i < 16 / sizeof(T); ++i) x[i] = f(x[i]);
  return pack<T>(x);
}

}  // namespace norvan::simd_model

inline v128_t wasm_v128_load(const void* p) {
  v128_t v;
  std::memcpy(v.b, p, 16);
  return v;
}
inline void wasm_v128_store(void* p, v128_t v) {
  std::memcpy(p, v.b, 16);
}
inline v128_t wasm_i8x16_splat(std::int8_t x) {
  v128_t v;
  std::memset(v.b, static_cast<std::uint8_t>(x), 16);
  return v;
}
inline v128_t wasm_i32x4_splat(std::int32_t x) {
  const std::int32_t l[4] = {x, x, x, x};
  return norvan::simd_model::pack<std::int32_t>(l);
}
inline v128_t wasm_f32x4_splat(float x) {
  const float l[4] = {x, x, x, x};
  return norvan::simd_model::pack<float>(l);
}
inline v128_t wasm_u8x16_make(std::uint8_t c0, std::uint8_t c1, std::uint8_t c2, std::uint8_t c3,
                              std::uint8_t c4, std::uint8_t c5, std::uint8_t c6, std::uint8_t c7,
                              std::uint8_t c8, std::uint8_t c9, std::uint8_t c10, std::uint8_t c11,
                              std::uint8_t c12, std::uint8_t c13, std::uint8_t c14,
                              std::uint8_t c15) {
  return {{c0, c1, c2, c3, c4, c5, c6, c7, c8, c9, c10, c11, c12, c13, c14, c15}};
}

inline v128_t wasm_v128_and(v128_t a, v128_t b) {
  return norvan::simd_model::map2<std::uint8_t>(a, b, [](auto x, auto y) { return x & y; });
}
inline v128_t wasm_v128_or(v128_t a, v128_t b) {
  return norvan::simd_model::map2<std::uint8_t>(a, b, [](auto x, auto y) { return x | y; });
}
/// Bits of `a` where `mask` is set, of `b` elsewhere.
inline v128_t wasm_v128_bitselect(v128_t a, v128_t b, v128_t mask) {
  v128_t r;
  for (int i = 0; i < 16; ++i)
    r.b[i] = static_cast<std::uint8_t>((a.b[i] & mask.b[i]) | (b.b[i] & ~mask.b[i]));
  return r;
}

inline v128_t wasm_i8x16_sub(v128_t a, v128_t b) {
  return norvan::simd_model::map2<std::uint8_t>(
      a, b, [](std::uint8_t x, std::uint8_t y) { return static_cast<std::uint8_t>(x - y); });
}
inline v128_t wasm_u8x16_add_sat(v128_t a, v128_t b) {
  return norvan::simd_model::map2<std::uint8_t>(a, b, [](std::uint8_t x, std::uint8_t y) {
    return static_cast<std::uint8_t>(x + y > 255 ? 255 : x + y);
  });
}
inline v128_t wasm_u8x16_sub_sat(v128_t a, v128_t b) {
  return norvan::simd_model::map2<std::uint8_t>(a, b, [](std::uint8_t x, std::uint8_t y) {
    return static_cast<std::uint8_t>(x > y ? x - y : 0);
  });
}
/// Lane i of `a` at index idx[i]; 0 for an index of 16 or more.
inline v128_t wasm_i8x16_swizzle(v128_t a, v128_t idx) {
  v128_t r;
  for (int i = 0; i < 16; ++i) r.b[i] = idx.b[i] < 16 ? a.b[idx.b[i]] : 0;
  return r;
}

inline v128_t wasm_i32x4_shl(v128_t a, std::uint32_t n) {
  return norvan::simd_model::map1<std::uint32_t>(a, [n](std::uint32_t x) { return x << (n & 31); });
}
inline v128_t wasm_u32x4_shr(v128_t a, std::uint32_t n) {
  return norvan::simd_model::map1<std::uint32_t>(a, [n](std::uint32_t x) { return x >> (n & 31); });
}

inline v128_t wasm_f32x4_add(v128_t a, v128_t b) {
  return norvan::simd_model::map2<float>(a, b, [](float x, float y) { return x + y; });
}
inline v128_t wasm_f32x4_mul(v128_t a, v128_t b) {
  return norvan::simd_model::map2<float>(a, b, [](float x, float y) { return x * y; });
}
/// `b < a ? b : a`, lane by lane.
inline v128_t wasm_f32x4_pmin(v128_t a, v128_t b) {
  return norvan::simd_model::map2<float>(a, b, [](float x, float y) { return y < x ? y : x; });
}
inline v128_t wasm_f32x4_floor(v128_t a) {
  return norvan::simd_model::map1<float>(a, [](float x) { return std::floor(x); });
}
/// All ones where a >= b, zero elsewhere.
inline v128_t wasm_f32x4_ge(v128_t a, v128_t b) {
  float x[4], y[4];
  norvan::simd_model::lanes(a, x);
  norvan::simd_model::lanes(b, y);
  std::uint32_t r[4];
  for (int i = 0; i < 4; ++i) r[i] = x[i] >= y[i] ? 0xFFFFFFFFu : 0;
  return norvan::simd_model::pack<std::uint32_t>(r);
}
/// Signed 32-bit lanes to float.
inline v128_t wasm_f32x4_convert_i32x4(v128_t a) {
  std::int32_t x[4];
  norvan::simd_model::lanes(a, x);
  const float r[4] = {static_cast<float>(x[0]), static_cast<float>(x[1]), static_cast<float>(x[2]),
                      static_cast<float>(x[3])};
  return norvan::simd_model::pack<float>(r);
}

inline v128_t wasm_v128_andnot(v128_t a, v128_t b) {
  return norvan::simd_model::map2<std::uint8_t>(
      a, b, [](std::uint8_t x, std::uint8_t y) { return static_cast<std::uint8_t>(x & ~y); });
}
/// Whether any bit is set.
inline bool wasm_v128_any_true(v128_t a) {
  for (int i = 0; i < 16; ++i)
    if (a.b[i]) return true;
  return false;
}

inline v128_t wasm_f32x4_sub(v128_t a, v128_t b) {
  return norvan::simd_model::map2<float>(a, b, [](float x, float y) { return x - y; });
}
inline v128_t wasm_f32x4_div(v128_t a, v128_t b) {
  return norvan::simd_model::map2<float>(a, b, [](float x, float y) { return x / y; });
}
inline v128_t wasm_f32x4_abs(v128_t a) {
  return norvan::simd_model::map1<float>(a, [](float x) { return std::fabs(x); });
}
/// `a < b ? b : a`, lane by lane.
inline v128_t wasm_f32x4_pmax(v128_t a, v128_t b) {
  return norvan::simd_model::map2<float>(a, b, [](float x, float y) { return x < y ? y : x; });
}

namespace norvan::simd_model {
// All ones in the lanes where `f` holds, zero elsewhere.
template <class T, class M, class F>
inline v128_t compare(v128_t a, v128_t b, F f) {
  T x[16 / sizeof(T)], y[16 / sizeof(T)];
  lanes(a, x);
  lanes(b, y);
  M r[16 / sizeof(T)];
  for (unsigned i = 0; i < 16 / sizeof(T); ++i) r[i] = f(x[i], y[i]) ? static_cast<M>(~M{0}) : 0;
  return pack<M>(r);
}
}  // namespace norvan::simd_model

inline v128_t wasm_f32x4_eq(v128_t a, v128_t b) {
  return norvan::simd_model::compare<float, std::uint32_t>(a, b,
                                                           [](float x, float y) { return x == y; });
}
inline v128_t wasm_f32x4_ne(v128_t a, v128_t b) {
  return norvan::simd_model::compare<float, std::uint32_t>(a, b,
                                                           [](float x, float y) { return x != y; });
}
inline v128_t wasm_f32x4_lt(v128_t a, v128_t b) {
  return norvan::simd_model::compare<float, std::uint32_t>(a, b,
                                                           [](float x, float y) { return x < y; });
}
inline v128_t wasm_f32x4_gt(v128_t a, v128_t b) {
  return norvan::simd_model::compare<float, std::uint32_t>(a, b,
                                                           [](float x, float y) { return x > y; });
}

inline v128_t wasm_f64x2_splat(double x) {
  const double l[2] = {x, x};
  return norvan::simd_model::pack<double>(l);
}
inline v128_t wasm_f64x2_add(v128_t a, v128_t b) {
  return norvan::simd_model::map2<double>(a, b, [](double x, double y) { return x + y; });
}
inline v128_t wasm_f64x2_sub(v128_t a, v128_t b) {
  return norvan::simd_model::map2<double>(a, b, [](double x, double y) { return x - y; });
}
inline v128_t wasm_f64x2_mul(v128_t a, v128_t b) {
  return norvan::simd_model::map2<double>(a, b, [](double x, double y) { return x * y; });
}
inline v128_t wasm_f64x2_div(v128_t a, v128_t b) {
  return norvan::simd_model::map2<double>(a, b, [](double x, double y) { return x / y; });
}
inline v128_t wasm_f64x2_abs(v128_t a) {
  return norvan::simd_model::map1<double>(a, [](double x) { return std::fabs(x); });
}
/// `b < a ? b : a`, lane by lane.
inline v128_t wasm_f64x2_pmin(v128_t a, v128_t b) {
  return norvan::simd_model::map2<double>(a, b, [](double x, double y) { return y < x ? y : x; });
}
/// `a < b ? b : a`, lane by lane.
inline v128_t wasm_f64x2_pmax(v128_t a, v128_t b) {
  return norvan::simd_model::map2<double>(a, b, [](double x, double y) { return x < y ? y : x; });
}
inline v128_t wasm_f64x2_eq(v128_t a, v128_t b) {
  return norvan::simd_model::compare<double, std::uint64_t>(
      a, b, [](double x, double y) { return x == y; });
}
inline v128_t wasm_f64x2_ne(v128_t a, v128_t b) {
  return norvan::simd_model::compare<double, std::uint64_t>(
      a, b, [](double x, double y) { return x != y; });
}
inline v128_t wasm_f64x2_lt(v128_t a, v128_t b) {
  return norvan::simd_model::compare<double, std::uint64_t>(
      a, b, [](double x, double y) { return x < y; });
}
inline v128_t wasm_f64x2_ge(v128_t a, v128_t b) {
  return norvan::simd_model::compare<double, std::uint64_t>(
      a, b, [](double x, double y) { return x >= y; });
}
/// The two low float lanes, widened.
inline v128_t wasm_f64x2_promote_low_f32x4(v128_t a) {
  float x[4];
  norvan::simd_model::lanes(a, x);
  const double r[2] = {x[0], x[1]};
  return norvan::simd_model::pack<double>(r);
}
/// Both lanes narrowed into the two low float lanes; the high ones are zero.
inline v128_t wasm_f32x4_demote_f64x2_zero(v128_t a) {
  double x[2];
  norvan::simd_model::lanes(a, x);
  const float r[4] = {static_cast<float>(x[0]), static_cast<float>(x[1]), 0.f, 0.f};
  return norvan::simd_model::pack<float>(r);
}
/// 64-bit lanes i and j of the concatenation a:b (0..3).
inline v128_t wasm_i64x2_shuffle(v128_t a, v128_t b, int i, int j) {
  std::uint64_t x[4];
  std::memcpy(x, a.b, 16);
  std::memcpy(x + 2, b.b, 16);
  const std::uint64_t r[2] = {x[i], x[j]};
  return norvan::simd_model::pack<std::uint64_t>(r);
}

#endif
