// Separable resampling: area averaging when an axis shrinks, bilinear when it
// grows. Each axis gets a table of source spans and weights once per call.
#include <algorithm>
#include <vector>

#include "norvan/core.hpp"

namespace norvan {

namespace {

// For each output index along one axis: the first source index, the number of taps and their
// weights.
struct AxisWeights {
  std::vector<int> start, count;
  std::vector<std::vector<float>> weights;
};

AxisWeights axisWeights(int from, int to) {
  AxisWeights a;
  a.start.resize(to);
  a.count.resize(to);
  a.weights.resize(to);
  const double scale = static_cast<double>(from) / to;
  for (int i = 0; i < to; ++i) {
    if (to < from) {
      // Exact coverage of [i * scale, (i + 1) * scale) by unit source pixels.
      const double lo = i * scale, hi = (i + 1) * scale;
      // From 10 to 4 the scale is 2.5; output 1 covers [2.5, 5), so taps 2..4 get 0.2, 0.4 and
      // 0.4, summing to 1.
      const int s0 = static_cast<int>(std::floor(lo));
      // Capping at from keeps rounding in hi from reaching past the last source pixel.
      const int s1 = std::min(from, static_cast<int>(std::ceil(hi)));
      a.start[i] = s0;
      a.count[i] = s1 - s0;
      for (int s = s0; s < s1; ++s) {
        const double cover = std::min<double>(hi, s + 1) - std::max<double>(lo, s);
        a.weights[i].push_back(static_cast<float>(cover / scale));
      }
    } else {
      // Pixel centres are aligned: from 2 to 4 the scale is 0.5, output 0 clamps to c = 0 and
      // takes one tap, output 1 gets c = 0.25 and weights 0.75 and 0.25.
      const double c = std::clamp((i + 0.5) * scale - 0.5, 0.0, static_cast<double>(from - 1));
      const int s0 = static_cast<int>(std::floor(c));
      const double f = c - s0;
      a.start[i] = s0;
      // One tap at the last source pixel or on an exact hit, so no read goes past the end.
      if (s0 + 1 < from && f > 0) {
        a.count[i] = 2;
        a.weights[i] = {static_cast<float>(1 - f), static_cast<float>(f)};
      } else {
        a.count[i] = 1;
        a.weights[i] = {1.f};
      }
    }
  }
  return a;
}

}  // namespace

void resize(ConstImageView src, ImageView dst) {
  if (src.empty() || dst.empty()) return;
  const int sw = src.width, sh = src.height, dw = dst.width, dh = dst.height;
  const AxisWeights ax = axisWeights(sw, dw), ay = axisWeights(sh, dh);
  // Horizontal pass into a float buffer of dw x sh, then vertical into dst.
  std::vector<float> mid(static_cast<std::size_t>(dw) * sh * 4);
  // The horizontal pass keeps floats, so rounding happens once, after the vertical pass.
  for (int y = 0; y < sh; ++y) {
    const std::uint8_t* s = src.row(y);
    float* m = mid.data() + static_cast<std::size_t>(y) * dw * 4;
    for (int x = 0; x < dw; ++x) {
      float acc[4] = {0, 0, 0, 0};
      for (int k = 0; k < ax.count[x]; ++k) {
        const float wgt = ax.weights[x][k];
        const std::uint8_t* p = s + (ax.start[x] + k) * 4;
        for (int c = 0; c < 4; ++c) acc[c] += wgt * p[c];
      }
      for (int c = 0; c < 4; ++c) m[x * 4 + c] = acc[c];
    }
  }
  // One output row's accumulators, cleared and reused for every row.
  std::vector<float> acc(static_cast<std::size_t>(dw) * 4);
  for (int y = 0; y < dh; ++y) {
    std::fill(acc.begin(), acc.end(), 0.f);
    for (int k = 0; k < ay.count[y]; ++k) {
      const float wgt = ay.weights[y][k];
      const float* m = mid.data() + static_cast<std::size_t>(ay.start[y] + k) * dw * 4;
      for (std::size_t i = 0; i < acc.size(); ++i) acc[i] += wgt * m[i];
    }
    std::uint8_t* d = dst.row(y);
    // Alpha is resampled with the same weights as the colours.
    for (std::size_t i = 0; i < acc.size(); ++i) d[i] = toByte(acc[i]);
  }
}

// Resizes to smallW x smallH (at least 1x1) and back to dst's size; a small size blurs through the
// area averaging and the bilinear enlargement.
void downUpBlur(ConstImageView src, ImageView dst, int smallW, int smallH) {
  if (src.empty()) return;
  Image small(std::max(1, smallW), std::max(1, smallH));
  resize(src, small.view());
  resize(small.view(), dst);
}

}  // namespace norvan
