// The per-pixel colour operators split into their maths and their schedule,
// as the light bake is (light_rows.hpp): for each, what one call needs, the
// plain scalar maths of one colour or one row, and a SIMD row giving the same
// bytes four pixels at a time (in WebAssembly SIMD; natively through the model
// of simd128.hpp, for the tests). The operators dispatch: SIMD rows in
// WebAssembly, the scalar maths natively. Each SIMD row does the scalar row's
// float operations in the same order lane by lane, with selects where the
// scalar maths branches, and leaves the last width % 4 pixels to the scalar row.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "norvan/colour.hpp"
#include "norvan/core.hpp"

namespace norvan {

namespace hsl {

/// An active band: centre on the 0..180 scale, hue shift in half-degrees,
/// saturation and value factors.
struct Band {
  float centre, shift, sat, val;
};

/// The active bands of a call, in order (none: the operator copies).
std::vector<Band> bands(std::span<const HslBandAt> in);

/// One colour through every band.
void colour(const std::vector<Band>& bands, float r, float g, float b, std::uint8_t* out);
void rowScalar(const std::vector<Band>& bands, const std::uint8_t* s, std::uint8_t* d, int width);
void rowSimd(const std::vector<Band>& bands, const std::uint8_t* s, std::uint8_t* d, int width);

}  // namespace hsl

namespace selective {

/// An active band with its amounts / 100.
struct Band {
  SelBand band;
  float c, m, y, k;
};
struct Setup {
  std::vector<Band> bands;
  bool relative = true;
};
Setup setup(const SelectiveParams& p);

void colour(const Setup& s, float r, float g, float b, std::uint8_t* out);
void rowScalar(const Setup& s, const std::uint8_t* src, std::uint8_t* d, int width);
void rowSimd(const Setup& s, const std::uint8_t* src, std::uint8_t* d, int width);
/// The SIMD row's weights of one band, for the first width & ~3 pixels.
void weightRowSimd(SelBand band, const std::uint8_t* s, float* out, int width);

}  // namespace selective

namespace grade {

struct Setup {
  float blend = 0, shadowScale = 1, highlightScale = 1;
  float chroma[3][3]{}, strength[3]{}, light[3]{};
  bool global = false;  ///< whether the global pass runs
  float add[3]{};       ///< the global pass's offset of each channel, in bytes
  Lut globalLut[3]{};   ///< the same as tables, for the scalar row
};
Setup setup(const GradeParams& p);

/// The zones' pass on one colour (without the global pass).
void colour(const Setup& s, std::uint8_t r, std::uint8_t g, std::uint8_t b, std::uint8_t* out);
/// Both passes on a row.
void rowScalar(const Setup& s, const std::uint8_t* src, std::uint8_t* d, int width);
void rowSimd(const Setup& s, const std::uint8_t* src, std::uint8_t* d, int width);

}  // namespace grade

namespace filters {

/// A filter chain as passes: each a table then a colour matrix on bytes, and a
/// final table. Running every pass on one pixel before the next pixel gives
/// the bytes of running each pass over the whole image.
struct Pass {
  Lut lut{};
  std::vector<FilterOp> steps;  ///< the brightness and contrast steps folded into `lut`
  ColorMatrix m{};
  std::array<float, 9 * 256> prod{};  ///< m[k] * lut[i], for the scalar row
};
struct Plan {
  std::vector<Pass> passes;
  Lut last{};  ///< the table after the last pass
  std::vector<FilterOp> lastSteps;
};
Plan plan(std::span<const FilterOp> chain);

void rowScalar(const Plan& p, const std::uint8_t* s, std::uint8_t* d, int width);
void rowSimd(const Plan& p, const std::uint8_t* s, std::uint8_t* d, int width);

}  // namespace filters

}  // namespace norvan
