#include "ops/expand_ops.hpp"

#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <cmath>

namespace norvan::server {

cv::Size expandedSize(cv::Size photo, double factor) {
  return {static_cast<int>(std::lround(photo.width * factor)),
          static_cast<int>(std::lround(photo.height * factor))};
}

cv::Mat expandCanvas(const cv::Mat& rgba, double factor) {
  CV_Assert(rgba.type() == CV_8UC4 && factor >= 1);
  const cv::Size big = expandedSize(rgba.size(), factor);
  const int left = (big.width - rgba.cols) / 2, top = (big.height - rgba.rows) / 2;
  const int right = big.width - rgba.cols - left, bottom = big.height - rgba.rows - top;
  cv::Mat out;
  cv::copyMakeBorder(rgba, out, top, bottom, left, right, cv::BORDER_REFLECT_101);
  if (left + right + top + bottom == 0) return out;

  // A box blur costs the same at any radius; two passes round its corners.
  const int radius =
      std::max(1, static_cast<int>(std::lround(0.04 * std::max(big.width, big.height))));
  const cv::Size box(2 * radius + 1, 2 * radius + 1);
  const float ramp = static_cast<float>(2 * radius);
  // One strip at a time, so that the blurred copy is never larger than the
  // largest strip; the blur reads across strip edges from the whole canvas.
  // The side strips go first, while the rows above and below are still the
  // plain mirror.
  const cv::Rect strips[] = {{0, top, left, rgba.rows},
                             {left + rgba.cols, top, right, rgba.rows},
                             {0, 0, big.width, top},
                             {0, top + rgba.rows, big.width, bottom}};
  for (const cv::Rect& s : strips) {
    if (s.area() == 0) continue;
    cv::Mat soft;
    cv::blur(out(s), soft, box, cv::Point(-1, -1), cv::BORDER_REFLECT_101);
    cv::blur(soft, soft, box, cv::Point(-1, -1), cv::BORDER_REFLECT_101);
    for (int y = 0; y < s.height; ++y) {
      const int gy = s.y + y;
      const int dy = gy < top ? top - gy : std::max(0, gy - (top + rgba.rows - 1));
      // The mirror of the photo, read from the photo itself.
      const cv::Vec4b* sharp =
          rgba.ptr<cv::Vec4b>(cv::borderInterpolate(gy - top, rgba.rows, cv::BORDER_REFLECT_101));
      const cv::Vec4b* blurred = soft.ptr<cv::Vec4b>(y);
      cv::Vec4b* o = out.ptr<cv::Vec4b>(gy);
      for (int x = 0; x < s.width; ++x) {
        const int gx = s.x + x;
        const int dx = gx < left ? left - gx : std::max(0, gx - (left + rgba.cols - 1));
        const cv::Vec4b& m =
            sharp[cv::borderInterpolate(gx - left, rgba.cols, cv::BORDER_REFLECT_101)];
        const float w =
            std::min(1.f, std::hypot(static_cast<float>(dx), static_cast<float>(dy)) / ramp);
        for (int c = 0; c < 4; ++c)
          o[gx][c] = cv::saturate_cast<uchar>(m[c] + (blurred[x][c] - m[c]) * w);
      }
    }
  }
  return out;
}

}  // namespace norvan::server
