/*
 * Takes a source of two equal images stacked vertically, a sent top half and a result bottom half,
 * and blurs both by the same radius. Each pixel of the top half of dst becomes the result's blur
 * plus the sent image's fine detail (sent minus its blur), optionally weakened where the two blurs
 * disagree. The bottom half of dst keeps the copied result.
 */
#include "norvan/merge.hpp"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace norvan {

void textureMerge(ConstImageView src, ImageView dst, const TextureMergeParams& p) {
  if (src.data != dst.data) copyPixels(src, dst);
  // An odd height or fewer than two rows leaves dst as a plain copy.
  if (src.height < 2 || src.height % 2 != 0 || src.width <= 0) return;
  const int w = src.width, h = src.height / 2;
  const ConstImageView sent(src.data, w, h, src.stride);
  const ConstImageView result(src.data + static_cast<std::ptrdiff_t>(h) * src.stride, w, h,
                              src.stride);
  Image sentBlur(w, h), resultBlur(w, h);
  gaussianBlur(sent, sentBlur.view(), p.radius);
  gaussianBlur(result, resultBlur.view(), p.radius);
  // The sent pixels are read before this row of dst is written (dst may be src).
  for (int y = 0; y < h; ++y) {
    const std::uint8_t* s = sent.row(y);
    const std::uint8_t* sb = sentBlur.view().row(y);
    const std::uint8_t* rb = resultBlur.view().row(y);
    std::uint8_t* out = dst.row(y);
    for (int x = 0; x < w; ++x) {
      const int i = 4 * x;
      float weight = 1;
      if (p.gated) {
        const float d = (std::abs(rb[i] - sb[i]) + std::abs(rb[i + 1] - sb[i + 1]) +
                         std::abs(rb[i + 2] - sb[i + 2])) /
                        3.f;
        // A mean blur difference of 0 keeps all the detail, 5 keeps half, and 10 or more none,
        // leaving the result's blur.
        weight = std::clamp(1 - d / 10, 0.f, 1.f);
      }
      const std::uint8_t alpha = s[i + 3];
      for (int c = 0; c < 3; ++c) {
        const float v = rb[i + c] + (s[i + c] - sb[i + c]) * weight;
        out[i + c] = static_cast<std::uint8_t>(std::clamp(std::lround(v), 0L, 255L));
      }
      out[i + 3] = alpha;
    }
  }
}

}  // namespace norvan
