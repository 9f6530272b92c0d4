// Lens corrections and perspective (engine geometry), plus the server-only
// crop lock and lens blur. Pure: RGBA in, a new RGBA image of the same size out.
#pragma once

#include <opencv2/core.hpp>

#include "norvan/geometry.hpp"

namespace norvan::server {

struct LensOpParams {
  norvan::LensParams lens;  ///< distortion, vignette fix, aberration (zoom is set by crop lock)
  bool cropLock = true;     ///< zoom in just enough that no smeared border shows
  double lensBlur =
      0;  ///< 0..100: softening toward the frame edge, up to sigma 1.2% of the long side
  double midpoint = 50;  ///< 0..100: radius (in half-diagonals) where the softening starts
};

cv::Mat applyLens(const cv::Mat& rgba, const LensOpParams& p);

/// One homography from the engine; pixels the moved frame leaves empty are
/// transparent. A degenerate transform returns the input unchanged.
cv::Mat applyPerspective(const cv::Mat& rgba, const norvan::PerspectiveParams& p);

}  // namespace norvan::server
