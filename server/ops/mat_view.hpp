// Engine image views over OpenCV matrices (CV_8UC4, RGBA), without copying.
#pragma once

#include <opencv2/core.hpp>

#include <algorithm>

#include "norvan/core.hpp"

namespace norvan::server {

inline norvan::ImageView engineView(cv::Mat& m) {
  CV_Assert(m.type() == CV_8UC4);
  return {m.data, m.cols, m.rows, static_cast<std::ptrdiff_t>(m.step)};
}

inline norvan::ConstImageView engineView(const cv::Mat& m) {
  CV_Assert(m.type() == CV_8UC4);
  return {m.data, m.cols, m.rows, static_cast<std::ptrdiff_t>(m.step)};
}

/// Smooth 0..1 ramp between `edge0` and `edge1` (Hermite); a step when they meet.
inline float smoothstep(float edge0, float edge1, float x) {
  if (edge1 <= edge0) return x < edge0 ? 0.f : 1.f;
  const float t = std::clamp((x - edge0) / (edge1 - edge0), 0.f, 1.f);
  return t * t * (3.f - 2.f * t);
}

}  // namespace norvan::server
