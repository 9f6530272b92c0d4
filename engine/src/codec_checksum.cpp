// Checksums of the PNG container and the zlib stream.
#include <algorithm>
#include <array>
#include <cstring>

#include "norvan/codec.hpp"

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

std::uint32_t crc32(std::uint32_t crc, const std::uint8_t* p, std::size_t n) {
  std::uint32_t c = ~crc;
  while (n >= 8) {
    const std::uint32_t a =
        c ^ (p[0] | p[1] << 8 | p[2] << 16 | static_cast<std::uint32_t>(p[3]) << 24);
    c = kCrc[7][a & 0xFF] ^ kCrc[6][(a >> 8) & 0xFF] ^ kCrc[5][(a >> 16) & 0xFF] ^
        kCrc[4][a >> 24] ^ kCrc[3][p[4]] ^ kCrc[2][p[5]] ^ kCrc[1][p[6]] ^ kCrc[0][p[7]];
    p += 8;
    n -= 8;
  }
  while (n--) c = kCrc[0][(c ^ *p++) & 0xFF] ^ (c >> 8);
  return ~c;
}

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

}  // namespace norvan
