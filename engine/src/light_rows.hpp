// The light bake split into its maths and its schedule: the tables one bake
// needs, a plain scalar row, a SIMD row that gives the same bytes, and
// `lightBake` (tone_light.cpp) choosing between them. The rows are here, not in
// the public header, so that the tests can hold them side by side.
#pragma once

#include <array>
#include <cstdint>

#include "norvan/tone.hpp"

namespace norvan::light {

/// Everything a row needs, computed once per bake.
struct Tables {
  Lut tone{};                         ///< brightness, then contrast
  std::array<Lut, 3> offset{};        ///< temperature/tint offset of R, G, B
  ColorMatrix m{};                    ///< the saturate matrix
  std::array<float, 9 * 256> prod{};  ///< m[k] * tone[i], for the scalar row
  bool saturate = false;              ///< false when the matrix is the identity
  /// Whether each offset table is a clamped whole shift by `shift[c]` (the SIMD
  /// row only handles those; it leaves other rows to the scalar one).
  bool wholeShifts = false;
  std::array<int, 3> shift{};
};

Tables tables(const LightParams& p);

/// One row of `width` pixels from `s` into `d` (may be the same row).
void rowScalar(const Tables& t, const std::uint8_t* s, std::uint8_t* d, int width);
/// The same bytes four pixels at a time (in WebAssembly SIMD; natively through
/// the model of simd128.hpp, for the tests). The last width % 4 pixels, and
/// whole rows when the offsets are not whole shifts, go through `rowScalar`.
void rowSimd(const Tables& t, const std::uint8_t* s, std::uint8_t* d, int width);

}  // namespace norvan::light
