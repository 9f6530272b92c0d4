// What the retouch kernels share: the blurred copy of a box, the loop over its
// weighted pixels and the byte writes.
#pragma once

#include <algorithm>
#include <cmath>

#include "norvan/core.hpp"
#include "norvan/retouch.hpp"

namespace norvan::retouch_detail {

/// Weights at or below this (in magnitude) leave a pixel alone.
inline constexpr float kSkip = 0.002f;

/// A blurred copy of the box (the canvas blur() meaning, see gaussianBlur).
inline Image blurred(ConstImageView box, double sigma) {
  Image b(box.width, box.height);
  gaussianBlur(box, b.view(), sigma);
  return b;
}

inline int longerSide(ConstImageView box) {
  return std::max(box.width, box.height);
}

inline float lumaOf(const std::uint8_t* p) {
  return luma(p[0], p[1], p[2]);
}

/// Calls f(pixel, mask, blurPixel or nullptr, x, y) for every pixel of the box;
/// `blur` is an image of the box's size or null.
template <class F>
void eachPixel(ImageView box, Weights w, const Image* blur, F&& f) {
  for (int y = 0; y < box.height; ++y) {
    std::uint8_t* row = box.row(y);
    const float* wr = w.empty() ? nullptr : w.data() + static_cast<std::size_t>(y) * box.width;
    const std::uint8_t* br = blur ? blur->view().row(y) : nullptr;
    for (int x = 0; x < box.width; ++x)
      f(row + 4 * x, wr ? wr[x] : 1.f, br ? br + 4 * x : nullptr, x, y);
  }
}

inline void put(std::uint8_t* p, float r, float g, float b) {
  p[0] = toByte(r);
  p[1] = toByte(g);
  p[2] = toByte(b);
}

inline bool skipped(float weight) {
  return !(std::fabs(weight) > kSkip);
}

}  // namespace norvan::retouch_detail
