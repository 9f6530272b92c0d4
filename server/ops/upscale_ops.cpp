#include "ops/upscale_ops.hpp"

#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <cmath>

namespace norvan::server {

namespace {

constexpr int kBandRows = 256;
// Sharpening of luma, by the radius the enlargement blurred: an unsharp mask
// whose differences below kNoise levels fade out (noise and flat skin stay
// as they are) and whose result never leaves the local range by more than
// kOvershoot levels (no bright or dark rims along edges).
constexpr double kAmount = 0.8;
constexpr float kNoise = 2.f;
constexpr float kOvershoot = 6.f;

// Sharpens rows [y0, y1) of `band`; the rows around them are only read.
void sharpenBand(cv::Mat& band, int y0, int y1, double sigma) {
  cv::Mat luma(band.size(), CV_32F);
  for (int y = 0; y < band.rows; ++y) {
    const std::uint8_t* p = band.ptr<std::uint8_t>(y);
    float* l = luma.ptr<float>(y);
    for (int x = 0; x < band.cols; ++x, p += 4)
      l[x] = 0.299f * p[0] + 0.587f * p[1] + 0.114f * p[2];
  }
  cv::Mat blurred, lo, hi;
  cv::GaussianBlur(luma, blurred, cv::Size(), sigma, sigma, cv::BORDER_REPLICATE);
  const cv::Mat box = cv::getStructuringElement(cv::MORPH_RECT, cv::Size(3, 3));
  cv::erode(luma, lo, box, cv::Point(-1, -1), 1, cv::BORDER_REPLICATE);
  cv::dilate(luma, hi, box, cv::Point(-1, -1), 1, cv::BORDER_REPLICATE);
  for (int y = y0; y < y1; ++y) {
    std::uint8_t* p = band.ptr<std::uint8_t>(y);
    const float* l = luma.ptr<float>(y);
    const float* b = blurred.ptr<float>(y);
    const float* mn = lo.ptr<float>(y);
    const float* mx = hi.ptr<float>(y);
    for (int x = 0; x < band.cols; ++x, p += 4) {
      float d = l[x] - b[x];
      const float a = std::fabs(d);
      if (a < kNoise) d *= a / kNoise;
      float target = l[x] + static_cast<float>(kAmount) * d;
      target = std::clamp(target, mn[x] - kOvershoot, mx[x] + kOvershoot);
      const float delta = target - l[x];
      for (int c = 0; c < 3; ++c)
        p[c] = cv::saturate_cast<std::uint8_t>(static_cast<float>(p[c]) + delta);
    }
  }
}

}  // namespace

cv::Size upscaledSize(cv::Size in, double scale) {
  return {std::max(1, static_cast<int>(std::lround(in.width * scale))),
          std::max(1, static_cast<int>(std::lround(in.height * scale)))};
}

cv::Mat upscale(const cv::Mat& rgba, double scale) {
  cv::Mat out;
  cv::resize(rgba, out, upscaledSize(rgba.size(), scale), 0, 0, cv::INTER_LANCZOS4);
  if (scale <= 1) return out;
  const double sigma = 0.5 * scale;
  const int margin = static_cast<int>(std::ceil(3 * sigma)) + 2;
  // A band reads the rows around it as they were before sharpening: the rows
  // above it, already written back, come from the copy kept of them.
  cv::Mat above;
  for (int y = 0; y < out.rows; y += kBandRows) {
    const int y1 = std::min(out.rows, y + kBandRows);
    const int top = std::max(0, y - margin);
    const int bottom = std::min(out.rows, y1 + margin);
    cv::Mat band = out.rowRange(top, bottom).clone();
    if (!above.empty()) above.copyTo(band.rowRange(0, y - top));
    const int nextTop = std::max(0, y1 - margin);
    above = band.rowRange(nextTop - top, y1 - top).clone();
    sharpenBand(band, y - top, y1 - top, sigma);
    band.rowRange(y - top, y1 - top).copyTo(out.rowRange(y, y1));
  }
  return out;
}

}  // namespace norvan::server
