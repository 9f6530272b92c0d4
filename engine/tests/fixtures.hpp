// Small synthetic images shared by the engine tests.
#pragma once

#include <cstdint>
#include <cstdlib>

#include "norvan/core.hpp"

namespace norvan::test {

/// A w x h image whose pixels walk through many colours deterministically,
/// alpha set to `alpha`.
inline Image gradientImage(int w, int h, std::uint8_t alpha = 255) {
  Image img(w, h);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      std::uint8_t* p = img.view().row(y) + x * 4;
      p[0] = static_cast<std::uint8_t>((x * 37 + y * 11) & 255);
      p[1] = static_cast<std::uint8_t>((x * 13 + y * 53 + 40) & 255);
      p[2] = static_cast<std::uint8_t>((x * 91 + y * 7 + 200) & 255);
      p[3] = alpha;
    }
  return img;
}

/// A 1 x 1 image of one colour.
inline Image pixelImage(std::uint8_t r, std::uint8_t g, std::uint8_t b, std::uint8_t a = 255) {
  Image img(1, 1);
  img.pixels = {r, g, b, a};
  return img;
}

inline int maxChannelDiff(const Image& a, const Image& b) {
  int m = 0;
  for (std::size_t i = 0; i < a.pixels.size(); ++i)
    m = std::max(m, std::abs(int(a.pixels[i]) - int(b.pixels[i])));
  return m;
}

}  // namespace norvan::test
