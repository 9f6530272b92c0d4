// Checksums of the PNG container and the zlib stream.
#include <algorithm>
#include <array>
#include <cstring>

#include "norvan/codec.hpp"

#if defined(__wasm_simd128__)
#include <wasm_simd128.h>
#endif

namespace norvan {

namespace {

// Slice-by-8 tables, built at compile time.
constexpr std::array<std::array<std::uint32_t, 256>, 8> makeCrcTables() {
  std::array<std::array<std::uint32_t, 256>, 8> t{};
  for (std::uint32_t i = 0; i < 256; ++i) {
    std::uint32_t c = i;
    for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
    t[0][i] = c;
  }
  for (std::uint32_t i = 0; i < 256; ++i)
    for (int s = 1; s < 8; ++s) t[s][i] = (t[s - 1][i] >> 8) ^ t[0][t[s - 1][i] & 0xFF];
  return t;
}
constexpr auto kCrc = makeCrcTables();

}  // namespace

namespace {

constexpr std::uint32_t kCrcPoly = 0xEDB88320u;

// One slice-by-8 step of the CRC register (not inverted) over 8 bytes.
inline std::uint32_t crcStep8(std::uint32_t c, const std::uint8_t* p) {
  std::uint32_t lo, hi;
  std::memcpy(&lo, p, 4);  // little-endian hosts: wasm32 and x86-64
  std::memcpy(&hi, p + 4, 4);
  const std::uint32_t a = c ^ lo;
  return kCrc[7][a & 0xFF] ^ kCrc[6][(a >> 8) & 0xFF] ^ kCrc[5][(a >> 16) & 0xFF] ^
         kCrc[4][a >> 24] ^ kCrc[3][hi & 0xFF] ^ kCrc[2][(hi >> 8) & 0xFF] ^
         kCrc[1][(hi >> 16) & 0xFF] ^ kCrc[0][hi >> 24];
}

// Product of two polynomials modulo the CRC polynomial, in the reflected bit
// order of the register (bit 31 is x^0).
std::uint32_t mulModPoly(std::uint32_t a, std::uint32_t b) {
  std::uint32_t product = 0;
  for (std::uint32_t m = 1u << 31; m != 0; m >>= 1) {
    if (a & m) product ^= b;
    b = (b & 1) ? (b >> 1) ^ kCrcPoly : b >> 1;
  }
  return product;
}

// x^(8 n) modulo the polynomial: multiplying a register by it is the same as
// running it over n zero bytes.
std::uint32_t zeroBytesOperator(std::size_t n) {
  std::uint32_t result = 1u << 31, power = 1u << 23;  // x^0 and x^8
  for (; n != 0; n >>= 1) {
    if (n & 1) result = mulModPoly(result, power);
    power = mulModPoly(power, power);
  }
  return result;
}

}  // namespace

// Long inputs run as three interleaved streams, because one slice-by-8 chain
// waits on its own table loads; the streams' registers are then joined by the
// linearity of the CRC: reg(AB) = reg(A) shifted over |B| zero bytes ^ reg(B).
std::uint32_t crc32(std::uint32_t crc, const std::uint8_t* p, std::size_t n) {
  std::uint32_t c = ~crc;
  constexpr std::size_t kMinSplit = 3 * 4096;
  if (n >= kMinSplit) {
    const std::size_t part = n / 3 & ~std::size_t{7};
    const std::uint8_t* p1 = p + part;
    const std::uint8_t* p2 = p1 + part;
    std::uint32_t c1 = 0, c2 = 0;
    for (std::size_t i = 0; i < part; i += 8) {
      c = crcStep8(c, p + i);
      c1 = crcStep8(c1, p1 + i);
      c2 = crcStep8(c2, p2 + i);
    }
    const std::uint32_t shift = zeroBytesOperator(part);
    c = mulModPoly(shift, mulModPoly(shift, c) ^ c1) ^ c2;
    p += 3 * part;
    n -= 3 * part;
  }
  for (; n >= 8; p += 8, n -= 8) c = crcStep8(c, p);
  while (n--) c = kCrc[0][(c ^ *p++) & 0xFF] ^ (c >> 8);
  return ~c;
}

#if defined(__wasm_simd128__)
// Blocks of 16-byte chunks: per chunk the byte sum goes to the lanes of s1 and
// the bytes weighted 16..1 (two i16x8 dot products) to s2, and `before` adds up
// s1 as it stood before each chunk. For a block of k chunks with incoming
// (A, B): A' = A + sum s1, B' = B + 16k A + 16 sum before + sum s2.
std::uint32_t adler32(std::uint32_t adler, const std::uint8_t* p, std::size_t n) {
  constexpr std::uint32_t kMod = 65521;
  // `before` stays below 2^32 for up to 2896 chunks (4 * 255 * k^2 / 2).
  constexpr std::size_t kChunks = 2048;
  std::uint64_t a = adler & 0xFFFF, b = adler >> 16;
  const v128_t wLow = wasm_i16x8_make(16, 15, 14, 13, 12, 11, 10, 9);
  const v128_t wHigh = wasm_i16x8_make(8, 7, 6, 5, 4, 3, 2, 1);
  while (n >= 16) {
    const std::size_t k = std::min(n / 16, kChunks);
    v128_t s1 = wasm_i32x4_splat(0), s2 = s1, before = s1;
    for (std::size_t c = 0; c < k; ++c) {
      const v128_t x = wasm_v128_load(p + 16 * c);
      before = wasm_i32x4_add(before, s1);
      s1 =
          wasm_i32x4_add(s1, wasm_u32x4_extadd_pairwise_u16x8(wasm_u16x8_extadd_pairwise_u8x16(x)));
      s2 = wasm_i32x4_add(s2, wasm_i32x4_dot_i16x8(wasm_u16x8_extend_low_u8x16(x), wLow));
      s2 = wasm_i32x4_add(s2, wasm_i32x4_dot_i16x8(wasm_u16x8_extend_high_u8x16(x), wHigh));
    }
    auto sum = [](v128_t v) {
      return std::uint64_t{wasm_u32x4_extract_lane(v, 0)} + wasm_u32x4_extract_lane(v, 1) +
             wasm_u32x4_extract_lane(v, 2) + wasm_u32x4_extract_lane(v, 3);
    };
    b = (b + 16 * k * a + 16 * sum(before) + sum(s2)) % kMod;
    a = (a + sum(s1)) % kMod;
    p += 16 * k;
    n -= 16 * k;
  }
  while (n--) {
    a = (a + *p++) % kMod;
    b = (b + a) % kMod;
  }
  return static_cast<std::uint32_t>(b << 16 | a);
}
#else
namespace {

using U8x4 = std::uint8_t __attribute__((vector_size(4)));
using U32x4 = std::uint32_t __attribute__((vector_size(16)));

}  // namespace

// Four lanes each take every fourth byte: lane k keeps the plain sum a_k and
// the running sum of sums b_k of its bytes. For a block of 4m bytes with
// incoming (A, B): A' = A + sum a_k and B' = B + 4m A + 4 sum b_k - sum k a_k.
std::uint32_t adler32(std::uint32_t adler, const std::uint8_t* p, std::size_t n) {
  constexpr std::uint32_t kMod = 65521;
  // b_k stays below 2^32 for blocks of up to 5552 steps of 4 bytes (255 m (m+1) / 2).
  constexpr std::size_t kSteps = 5552;
  std::uint64_t a = adler & 0xFFFF, b = adler >> 16;
  while (n >= 4) {
    const std::size_t steps = std::min(n / 4, kSteps);
    U32x4 va = {0, 0, 0, 0}, vb = {0, 0, 0, 0};
    for (std::size_t t = 0; t < steps; ++t) {
      U8x4 x;
      std::memcpy(&x, p + 4 * t, 4);
      va += __builtin_convertvector(x, U32x4);
      vb += va;
    }
    const std::uint64_t sa = std::uint64_t{va[0]} + va[1] + va[2] + va[3];
    const std::uint64_t sb = std::uint64_t{vb[0]} + vb[1] + vb[2] + vb[3];
    const std::uint64_t ka =
        std::uint64_t{va[1]} + 2 * std::uint64_t{va[2]} + 3 * std::uint64_t{va[3]};
    b = (b + 4 * steps * a + 4 * sb + kMod * (ka / kMod + 1) - ka) % kMod;
    a = (a + sa) % kMod;
    p += 4 * steps;
    n -= 4 * steps;
  }
  while (n--) {
    a = (a + *p++) % kMod;
    b = (b + a) % kMod;
  }
  return static_cast<std::uint32_t>(b << 16 | a);
}

#endif

}  // namespace norvan
