// Upscaling for the batch bar's sharpen-and-enlarge operation: Lanczos
// resampling followed by a sharpening of luma that leaves flat areas and
// noise alone, so the enlarged photo looks crisp without new grain or halos.
#pragma once

#include <opencv2/core.hpp>

#include <cstdint>

namespace norvan::server {

/// Output size of an upscale by `scale` (each side rounded, at least 1).
cv::Size upscaledSize(cv::Size in, double scale);

/// RGBA in (CV_8UC4), RGBA out of `upscaledSize(in, scale)`; alpha is
/// resampled but not sharpened. Works in bands, so beyond the result it needs
/// only a few hundred rows of scratch planes.
cv::Mat upscale(const cv::Mat& rgba, double scale);

}  // namespace norvan::server
