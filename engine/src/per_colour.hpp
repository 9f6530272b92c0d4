// Runs an operator that is a pure function of a pixel's (r, g, b) through a
// small direct-mapped cache of recent colours: photographs repeat colours
// between neighbours, and a hit costs a few instructions instead of the
// operator's maths. Results are exactly those of `fn`; alpha is copied.
#pragma once

#include <cstdint>
#include <vector>

#include "norvan/core.hpp"

namespace norvan::detail {

template <class Fn>
void applyPerColour(ConstImageView src, ImageView dst, Fn&& fn) {
  constexpr int kBits = 16;
  constexpr std::uint32_t kEmpty = 0xFFFFFFFFu;  // no colour packs to this
  std::vector<std::uint32_t> keys(std::size_t{1} << kBits, kEmpty), values(std::size_t{1} << kBits);
  for (int y = 0; y < src.height; ++y) {
    const std::uint8_t* s = src.row(y);
    std::uint8_t* d = dst.row(y);
    for (int x = 0; x < src.width; ++x, s += 4, d += 4) {
      const std::uint32_t rgb =
          s[0] | static_cast<std::uint32_t>(s[1]) << 8 | static_cast<std::uint32_t>(s[2]) << 16;
      const std::uint8_t a = s[3];
      const std::uint32_t slot = (rgb * 2654435761u) >> (32 - kBits);
      std::uint32_t out;
      if (keys[slot] == rgb) {
        out = values[slot];
      } else {
        std::uint8_t o[3];
        fn(s[0], s[1], s[2], o);
        out = o[0] | static_cast<std::uint32_t>(o[1]) << 8 | static_cast<std::uint32_t>(o[2]) << 16;
        keys[slot] = rgb;
        values[slot] = out;
      }
      d[0] = static_cast<std::uint8_t>(out);
      d[1] = static_cast<std::uint8_t>(out >> 8);
      d[2] = static_cast<std::uint8_t>(out >> 16);
      d[3] = a;
    }
  }
}

/// `fn` on each pixel of a row without a cache (the scalar rows the SIMD rows
/// are compared with); alpha is copied.
template <class Fn>
void perColourRow(const std::uint8_t* s, std::uint8_t* d, int width, Fn&& fn) {
  for (int x = 0; x < width; ++x, s += 4, d += 4) {
    const std::uint8_t a = s[3];
    fn(s[0], s[1], s[2], d);
    d[3] = a;
  }
}

/// The schedule of a per-colour operator: its SIMD row over every row in
/// WebAssembly, its scalar maths behind the colour cache natively.
template <class Row, class Fn>
void applyRowsOrPerColour(ConstImageView src, ImageView dst, Row&& simdRow, Fn&& fn) {
#if defined(__wasm_simd128__)
  (void)fn;
  for (int y = 0; y < src.height; ++y) simdRow(src.row(y), dst.row(y), src.width);
#else
  (void)simdRow;
  applyPerColour(src, dst, fn);
#endif
}

}  // namespace norvan::detail
