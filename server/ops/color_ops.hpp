// Colour and tone operations of the server: the light bake, the radial and
// graduated local adjustment, automatic enhancement and colour matching.
// Pure functions: RGBA (CV_8UC4) in, a new RGBA image of the same size out,
// alpha copied.
#pragma once

#include <opencv2/core.hpp>

#include "norvan/tone.hpp"

namespace norvan::server {

/// The page's light bake (engine tone module), byte for byte.
cv::Mat adjustLight(const cv::Mat& rgba, const norvan::LightParams& p);

struct LocalAdjustParams {
  enum class Shape { Radial, Graduated };
  Shape shape = Shape::Radial;
  bool invert = false;
  double exposure = 0;     ///< -100..100: brightness factor 1 + exposure/100 at full weight
  double contrast = 0;     ///< -100..100: contrast about mid-grey, factor 1 + contrast/100
  double saturation = 0;   ///< -100..100: distance from luma scaled by 1 + saturation/100
  double temperature = 0;  ///< -100..100: red +0.306 t, blue -0.306 t (as the light bake)
  double radius = 0.5;     ///< radial: 0..0.9, full-weight radius in half-frame units
  double angle = 90;       ///< graduated: degrees; 90 runs from the top edge down
  double pos = 0.5;        ///< graduated: 0..0.9, where the full-weight band ends
  double feather = 0.45;   ///< 0..1, width of the soft edge (radial 0.45, graduated 0.35)
};

/// The weight mask (CV_32F, 0..1) of a local adjustment of a `size` frame.
/// Radial: 1 inside an ellipse of the frame's proportions whose half-axes are
/// radius x half the frame, falling smoothly to 0 at radius + feather.
/// Graduated: t runs 0..1 across the frame along `angle`; weight 1 up to `pos`,
/// falling smoothly to 0 at pos + feather. `invert` gives 1 - weight.
cv::Mat localAdjustMask(cv::Size size, const LocalAdjustParams& p);

/// Exposure, contrast, saturation and temperature scaled per pixel by the
/// mask, computed in float and rounded once.
cv::Mat localAdjust(const cv::Mat& rgba, const LocalAdjustParams& p);

/// Automatic enhancement: grey-world white balance (gains softened and capped),
/// a 0.5%/99.5% luma percentile stretch and gentle local contrast (the engine's
/// clarity at 25), blended with the input by `strength` (0..1; 0 = unchanged).
/// Statistics ignore fully transparent pixels.
cv::Mat autoEnhance(const cv::Mat& rgba, double strength);

/// Moves the colour statistics of `rgba` to those of `reference`: per channel
/// of CIE L*a*b*, (x - mean) x (std_ref / std) + mean_ref, the ratio capped to
/// 0.5..2 so that flat images are not blown apart; blended by `strength`.
cv::Mat colorMatch(const cv::Mat& rgba, const cv::Mat& reference, double strength);

}  // namespace norvan::server
