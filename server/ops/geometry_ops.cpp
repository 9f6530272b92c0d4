/*
 * Geometry edits on RGBA images, each returning an image of the input's size. applyLens runs the
 * engine's lens correction, with zoom from lensCropZoom under crop lock and 1 otherwise. It may
 * then blend toward a wideBlur copy, with a weight that rises from the midpoint radius to the
 * corners. applyPerspective warps by one engine homography.
 */
#include "ops/geometry_ops.hpp"

#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <cmath>

#include "ops/mat_view.hpp"

namespace norvan::server {
namespace {

// Gaussian-like blur of a large radius at the cost of a small one: shrink,
// blur, enlarge.
cv::Mat wideBlur(const cv::Mat& rgba, double sigma) {
  const double factor = std::max(1.0, sigma / 2.0);
  const cv::Size small(std::max(1, static_cast<int>(std::lround(rgba.cols / factor))),
                       std::max(1, static_cast<int>(std::lround(rgba.rows / factor))));
  cv::Mat down, blurred, up;
  cv::resize(rgba, down, small, 0, 0, cv::INTER_AREA);
  // For sigma ≥ 2, factor × 2 equals sigma, so the blur matches the request in full pixels. For
  // example, sigma 20 shrinks 1000×800 to 100×80 and blurs with sigma 2 there.
  cv::GaussianBlur(down, blurred, cv::Size(0, 0), std::min(sigma, 2.0), 0, cv::BORDER_REPLICATE);
  cv::resize(blurred, up, rgba.size(), 0, 0, cv::INTER_LINEAR);
  return up;
}

}  // namespace

cv::Mat applyLens(const cv::Mat& rgba, const LensOpParams& p) {
  norvan::LensParams lens = p.lens;
  lens.zoom = p.cropLock ? norvan::lensCropZoom(rgba.cols, rgba.rows, lens) : 1.0;
  cv::Mat out(rgba.size(), CV_8UC4);
  norvan::lensCorrect(engineView(rgba), engineView(out), lens);
  if (p.lensBlur <= 0) return out;

  // Example: lensBlur 50 on a 4000-pixel long side gives sigma 24.
  const double sigma = p.lensBlur / 100 * 0.012 * std::max(rgba.cols, rgba.rows);
  if (sigma < 0.3) return out;
  const cv::Mat blurred = wideBlur(out, sigma);
  const float start = static_cast<float>(p.midpoint / 100);
  const float cx = (out.cols - 1) / 2.f, cy = (out.rows - 1) / 2.f;
  // rn reaches 1 at the corners. With midpoint 50, pixels nearer than half that distance get w 0
  // and are skipped.
  const float invR = 1.f / std::max(1.f, std::hypot(cx, cy));
  for (int y = 0; y < out.rows; ++y) {
    std::uint8_t* o = out.ptr<std::uint8_t>(y);
    const std::uint8_t* b = blurred.ptr<std::uint8_t>(y);
    for (int x = 0; x < out.cols; ++x) {
      const float rn = std::hypot(x - cx, y - cy) * invR;
      const float w = smoothstep(start, 1.f, rn);
      if (w <= 0) continue;
      // Alpha is not blended.
      for (int c = 0; c < 3; ++c) {
        const int i = x * 4 + c;
        o[i] = norvan::toByte(o[i] + (b[i] - o[i]) * w);
      }
    }
  }
  return out;
}

cv::Mat applyPerspective(const cv::Mat& rgba, const norvan::PerspectiveParams& p) {
  if (norvan::perspectiveIsIdentity(p)) return rgba.clone();
  const auto h = norvan::perspectiveHomography(rgba.cols, rgba.rows, p);
  if (!h) return rgba.clone();
  cv::Mat out(rgba.size(), CV_8UC4);
  norvan::warpHomography(engineView(rgba), engineView(out), *h);
  return out;
}

}  // namespace norvan::server
