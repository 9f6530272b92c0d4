// Canvas expansion without a generative model: the frame grows around the
// photo and the new border is the photo mirrored at its edges, blurred more
// the further it lies from the photo. Pure: RGBA in, a larger RGBA image out.
#pragma once

#include <opencv2/core.hpp>

namespace norvan::server {

/// The size of the expanded canvas: each side times `factor`, rounded.
cv::Size expandedSize(cv::Size photo, double factor);

/// The photo centred on a canvas of `expandedSize`; the border mirrors the
/// photo (edge pixel not repeated) and fades from the sharp mirror at the
/// photo's edge to a wide box blur of it. The photo's own pixels are copied
/// unchanged. `factor` is at least 1.
cv::Mat expandCanvas(const cv::Mat& rgba, double factor);

}  // namespace norvan::server
