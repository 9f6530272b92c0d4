// Four RGBA8 pixels in one vector: their channels as floats and back, the
// engine's byte rounding lane by lane, a byte table on all lanes, and the
// selects that replace the scalar rows' branches. Shared by the SIMD rows.
#pragma once

#include <cstdint>
#include <type_traits>

#include "simd128.hpp"

namespace norvan::simd {

/// Channel `c` (0 red, 1 green, 2 blue) of four pixels as floats.
inline v128_t channel(v128_t px, int c) {
  return wasm_f32x4_convert_i32x4(
      wasm_v128_and(wasm_u32x4_shr(px, static_cast<std::uint32_t>(8 * c)), wasm_i32x4_splat(0xFF)));
}

/// `yes` in the lanes where `mask` is set, `no` elsewhere.
inline v128_t select(v128_t mask, v128_t yes, v128_t no) {
  return wasm_v128_bitselect(yes, no, mask);
}

/// toByte on four lanes, kept as float: the same comparisons and clamp, and
/// floor in place of the truncation (the same for the non-negative sums here).
inline v128_t byteX4(v128_t v) {
  v128_t c = wasm_v128_and(v, wasm_f32x4_ge(v, wasm_f32x4_splat(0.5f)));
  c = wasm_f32x4_pmin(wasm_f32x4_splat(254.5f), c);  // c < 254.5 ? c : 254.5
  return wasm_f32x4_floor(wasm_f32x4_add(c, wasm_f32x4_splat(0.5f)));
}

/// Whole floats 0..255 to their integers: adding 2^23 puts the value in the
/// low mantissa bits.
inline v128_t floatBytesToInt(v128_t v) {
  return wasm_v128_and(wasm_f32x4_add(v, wasm_f32x4_splat(8388608.0f)), wasm_i32x4_splat(0xFF));
}

/// Four pixels from whole floats 0..255 per channel and the alpha of `px`.
inline v128_t pack(v128_t r, v128_t g, v128_t b, v128_t px) {
  const v128_t alpha = wasm_i32x4_splat(static_cast<std::int32_t>(0xFF000000u));
  return wasm_v128_or(
      wasm_v128_or(floatBytesToInt(r), wasm_i32x4_shl(floatBytesToInt(g), 8)),
      wasm_v128_or(wasm_i32x4_shl(floatBytesToInt(b), 16), wasm_v128_and(px, alpha)));
}

/// A 256-entry byte table as 16 vectors of 16 entries.
struct Table16 {
  v128_t blocks[16];
  explicit Table16(const std::uint8_t* t) {
    for (int k = 0; k < 16; ++k) blocks[k] = wasm_v128_load(t + 16 * k);
  }
};

/// The table on all 16 lanes: each swizzle answers the indices of one 16-entry
/// block (stepping the index down by 16 a block brings that block's indices to
/// 0..15 and leaves every other index >= 16, for which swizzle gives 0).
/// Unrolled, so that no loop counter runs per block.
inline v128_t lookup16(const Table16& t, v128_t idx) {
  const v128_t sixteen = wasm_i8x16_splat(16);
  v128_t r = wasm_i8x16_swizzle(t.blocks[0], idx);
#if defined(__clang__)
#pragma clang loop unroll(full)
#endif
  for (int k = 1; k < 16; ++k) {
    idx = wasm_i8x16_sub(idx, sixteen);
    r = wasm_v128_or(r, wasm_i8x16_swizzle(t.blocks[k], idx));
  }
  return r;
}

/// A row of `width` pixels in groups of 4 * N, then of four, then the last
/// width % 4 through `tail`: `group(std::integral_constant<int, n>, s, d)`
/// handles 4 * n pixels. Independent groups side by side let the processor
/// overlap their chains of dependent operations.
template <int N, class Group, class Tail>
void inGroups(const std::uint8_t* s, std::uint8_t* d, int width, Group&& group, Tail&& tail) {
  int x = 0;
  for (; x + 4 * N <= width; x += 4 * N)
    group(std::integral_constant<int, N>{}, s + 4 * x, d + 4 * x);
  for (; x + 4 <= width; x += 4) group(std::integral_constant<int, 1>{}, s + 4 * x, d + 4 * x);
  tail(s + 4 * x, d + 4 * x, width - x);
}

}  // namespace norvan::simd
