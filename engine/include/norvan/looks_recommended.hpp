// The recommended looks of the Presets panel: one fixed pixel formula driven
// by a handful of numbers per look (exposure, contrast, saturation, warmth,
// tint, fade, split-tone colours, grain), so that fifty-odd looks are rows of
// data rather than code.
#pragma once

#include <array>
#include <optional>

#include "norvan/core.hpp"
#include "norvan/schema.hpp"

namespace norvan {

/// One recommended look. Units are those of the look table: fractions for
/// exposure, contrast, fade and grain; levels (0..255 scale) for warmth and
/// tint; a factor for saturation; RGB bytes for the shadow and highlight tints.
struct RecommendedLookParams {
  double ex = 0;   ///< exposure: every channel + ex x 127.5
  double ct = 0;   ///< contrast: (c - 128) x (1 + ct) + 128
  double sat = 1;  ///< saturation factor around luma (ignored for mono)
  double tm = 0;   ///< warmth: red up, blue down by tm levels
  double tn = 0;   ///< tint: green down by tn, red and blue up by tn / 2
  double fd = 0;   ///< fade: lifts every channel towards white by fd x 0.22
  double gr = 0;   ///< grain: one uniform value in +-(gr x 13) per pixel, all channels
  bool mono = false;
  std::optional<std::array<double, 3>> sh;  ///< shadow tint colour
  std::optional<std::array<double, 3>> hl;  ///< highlight tint colour
  double seed = 1;                          ///< grain's noise seed (whole number)
  bool operator==(const RecommendedLookParams&) const = default;

  static constexpr auto schema() {
    using P = RecommendedLookParams;
    using schema::number;
    return schema::table(
        "RecommendedLookParams", 1, number("ex", &P::ex, -1, 1), number("ct", &P::ct, -1, 1),
        number("sat", &P::sat, 0, 3), number("tm", &P::tm, -64, 64), number("tn", &P::tn, -64, 64),
        number("fd", &P::fd, 0, 1), number("gr", &P::gr, 0, 1), schema::flag("mono", &P::mono),
        schema::optionalTuple("sh", &P::sh, 0, 255, "RgbBytes"),
        schema::optionalTuple("hl", &P::hl, 0, 255, "RgbBytes"),
        number("seed", &P::seed, 0, 4294967295.0));
  }
};

/// Applies a recommended look: steps 1-7 of the formula on every pixel, each
/// channel rounded and clamped to 0..255, then grain as a second pass. Alpha
/// is copied. Works in place; deterministic for a given seed.
void applyRecommendedLook(ConstImageView src, ImageView dst, const RecommendedLookParams& p);

}  // namespace norvan
