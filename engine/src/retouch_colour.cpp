// The retouch kernels that recolour each pixel on its own: dodge and burn,
// tints, whitening, saturation, red removal, catchlights and flat fills.
#include <cmath>

#include "retouch_pixels.hpp"

namespace norvan {

using namespace retouch_detail;

// An empty span stands for full weight on every pixel; otherwise it must hold exactly one weight
// per pixel in row-major order (a 10 x 4 box needs 40). Each kernel here leaves the box untouched
// when this fails.
bool weightsFit(ConstImageView box, Weights w) {
  return w.empty() || w.size() == static_cast<std::size_t>(box.width) * box.height;
}

namespace {

// f(pixel, weight) for every pixel whose weight mask x a is not skipped.
template <class F>
void eachWeighted(ImageView box, Weights w, double a, F&& f) {
  // An empty box or weights of the wrong length leave the box unchanged.
  if (box.empty() || !weightsFit(box, w)) return;
  const float amount = static_cast<float>(a);
  eachPixel(box, w, nullptr, [&](std::uint8_t* p, float m, const std::uint8_t*, int, int) {
    // k is the signed strength at this pixel. skipped() treats |k| <= 0.002 and NaN as no change,
    // so pixels outside the mask are never rewritten.
    const float k = m * amount;
    if (!skipped(k)) f(p, k);
  });
}

float lerp(float a, float b, float t) {
  return a + (b - a) * t;
}

}  // namespace

void dodgeBurn(ImageView box, Weights w, double a) {
  eachWeighted(box, w, a, [](std::uint8_t* p, float k) {
    float out[3];
    // Positive k lifts each channel toward 255, negative k scales it down, both at 75% of k: p =
    // 100 gives 158.1 at k = 0.5 and 62.5 at k = -0.5.
    for (int c = 0; c < 3; ++c)
      out[c] = k > 0 ? p[c] + (255.f - p[c]) * k * 0.75f : p[c] * (1.f + 0.75f * k);
    put(p, out[0], out[1], out[2]);
  });
}

void colorize(ImageView box, Weights w, std::array<double, 3> colour, double a, ColorizeMode mode) {
  const float col[3] = {static_cast<float>(colour[0]), static_cast<float>(colour[1]),
                        static_cast<float>(colour[2])};
  eachWeighted(box, w, a, [&](std::uint8_t* p, float k) {
    // l is the pixel's luma on 0..1 and is used only by Hue.
    const float l = lumaOf(p) / 255.f;
    float out[3];
    for (int c = 0; c < 3; ++c) {
      float n;
      switch (mode) {
        case ColorizeMode::Multiply:
          n = p[c] * col[c] / 255.f;
          break;
        // With col = 200, l = 0.25 gives n = 100, and l = 0.75 gives 200 + 55 * 0.5 = 227.5.
        case ColorizeMode::Hue:
          // Dark pixels take the colour scaled by their lightness, light ones
          // the colour lifted toward white.
          n = col[c] * (l <= 0.5f ? 2 * l : 1.f) +
              (l > 0.5f ? (255.f - col[c]) * (l - 0.5f) * 2 : 0.f);
          break;
        // Any other mode shifts each channel by the colour's offset from 128, scaled by that
        // channel's own brightness, so dark channels move least and a colour of 128 leaves the
        // pixel as it is.
        default:
          n = p[c] + (col[c] - 128.f) * (p[c] / 255.f) * 1.2f;
      }
      // The tint is blended in by k, so a negative k pushes away from it.
      out[c] = p[c] + (n - p[c]) * k;
    }
    put(p, out[0], out[1], out[2]);
  });
}

void whiten(ImageView box, Weights w, double a) {
  eachWeighted(box, w, a, [](std::uint8_t* p, float k) {
    const float y = lumaOf(p);
    const float lift = (255.f - y) * 0.32f;
    float out[3];
    // Each channel is drawn 75% toward the luma, which desaturates, then lifted by 32% of the gap
    // between the luma and white. A grey of 200 gets 217.6 on red and green and 218.48 on blue.
    for (int c = 0; c < 3; ++c) {
      // Blue gets a little more lift: whites read cleaner slightly cool.
      const float n = lerp(p[c], y, 0.75f) + (c == 2 ? lift * 1.05f : lift);
      out[c] = lerp(p[c], n, k);
    }
    put(p, out[0], out[1], out[2]);
  });
}

void sat(ImageView box, Weights w, double a) {
  eachWeighted(box, w, a, [](std::uint8_t* p, float k) {
    const float y = lumaOf(p);
    // The distance of each channel from the luma is scaled by 1 + k: k = -1 gives grey and k = 1
    // doubles the chroma, with put() clamping the result to bytes.
    put(p, y + (p[0] - y) * (1 + k), y + (p[1] - y) * (1 + k), y + (p[2] - y) * (1 + k));
  });
}

void deRed(ImageView box, Weights w, double a) {
  eachWeighted(box, w, a, [](std::uint8_t* p, float k) {
    // t is the mean of green and blue. Only red above t changes: (200, 100, 60) with k = 0.5 gets
    // red 140.
    const float t = (p[1] + p[2]) / 2.f;
    if (p[0] > t) p[0] = toByte(p[0] + (t - p[0]) * k);
  });
}

namespace {

// f(pixel, mask, distance, x, y) for the pixels of the box within r of the
// circle's centre: only the circle's square is visited.
template <class F>
void eachInCircle(ImageView box, Weights w, const Spot& s, F&& f) {
  // A non-positive or NaN radius, or a non-finite centre, visits nothing. The bounds are clamped
  // to the box, so a circle lying wholly outside it gives an empty range.
  if (!(s.r > 0) || !std::isfinite(s.cx) || !std::isfinite(s.cy)) return;
  const int x0 = std::max(0, static_cast<int>(std::floor(s.cx - s.r)));
  const int x1 = std::min(box.width - 1, static_cast<int>(std::ceil(s.cx + s.r)));
  const int y0 = std::max(0, static_cast<int>(std::floor(s.cy - s.r)));
  const int y1 = std::min(box.height - 1, static_cast<int>(std::ceil(s.cy + s.r)));
  for (int y = y0; y <= y1; ++y)
    for (int x = x0; x <= x1; ++x) {
      const double d = std::hypot(x - s.cx, y - s.cy);
      if (d > s.r) continue;
      // The weights are indexed row-major, so the caller must already have checked weightsFit.
      const float m = w.empty() ? 1.f : w[static_cast<std::size_t>(y) * box.width + x];
      f(box.row(y) + 4 * x, m, d, x, y);
    }
}

void towardWhite(std::uint8_t* p, float k) {
  // Strengths at or below the skip threshold leave the pixel alone.
  if (skipped(k)) return;
  put(p, p[0] + (255.f - p[0]) * k, p[1] + (255.f - p[1]) * k, p[2] + (255.f - p[2]) * k);
}

}  // namespace

void catchlight(ImageView box, Weights w, double a, std::span<const Spot> spots) {
  if (box.empty() || !weightsFit(box, w)) return;
  const float amount = static_cast<float>(a);
  for (const Spot& s : spots)
    eachInCircle(box, w, s, [&](std::uint8_t* p, float m, double d, int, int) {
      // Pixels exactly on the rim would get t = 0, so they are passed over.
      if (!(d < s.r)) return;
      // The falloff is cubic: full amount at the centre, and 0.125 of it at half the radius.
      const float t = static_cast<float>(1 - d / s.r);
      towardWhite(p, t * t * t * amount * m);
    });
}

void flare(ImageView box, Weights w, double a, std::span<const Spot> irises) {
  if (box.empty() || !weightsFit(box, w)) return;
  for (const Spot& s : irises)
    eachInCircle(box, w, s, [&](std::uint8_t* p, float m, double d, int x, int y) {
      // The inner 18% of the radius is left alone.
      if (d < 0.18 * s.r) return;
      // |cos(6θ)|^6 peaks at twelve angles around the centre and falls off sharply between them.
      // The strength also grows linearly with distance, so at θ = 0 and d = r / 2 the pixel moves
      // toward white by 0.5 * a * m.
      const double spoke = std::pow(std::fabs(std::cos(6 * std::atan2(y - s.cy, x - s.cx))), 6);
      towardWhite(p, static_cast<float>(spoke * (d / s.r) * a) * m);
    });
}

// An empty box gives an empty vector. Dark ramps from 1 at luma 0 down to 0 at luma 70 (luma 35
// gives 0.5). Mid is 1 only for luma strictly between 25 and 120. Any other gate passes the input
// weight through unchanged.
std::vector<float> gatedWeights(ConstImageView box, Weights w, LumaGate gate) {
  std::vector<float> out(static_cast<std::size_t>(std::max(0, box.width)) * std::max(0, box.height),
                         1.f);
  // Weights of the wrong length give all ones, not a gated mask.
  if (!weightsFit(box, w)) return out;
  std::size_t i = 0;
  for (int y = 0; y < box.height; ++y)
    for (int x = 0; x < box.width; ++x, ++i) {
      const float yl = lumaOf(box.row(y) + 4 * x);
      float g = 1.f;
      if (gate == LumaGate::Dark)
        g = yl < 70.f ? 1.f - yl / 70.f : 0.f;
      else if (gate == LumaGate::Mid)
        g = yl > 25.f && yl < 120.f ? 1.f : 0.f;
      out[i] = g * (w.empty() ? 1.f : w[i]);
    }
  return out;
}

void flattenTo(ImageView box, Weights w, double a, std::array<double, 3> colour) {
  const float col[3] = {static_cast<float>(colour[0]), static_cast<float>(colour[1]),
                        static_cast<float>(colour[2])};
  eachWeighted(box, w, a, [&](std::uint8_t* p, float k) {
    // k = 1 paints the flat colour, while smaller strengths blend toward it.
    put(p, lerp(p[0], col[0], k), lerp(p[1], col[1], k), lerp(p[2], col[2], k));
  });
}

// Builds a histogram with 4 bits per channel (4096 bins) and returns the mean colour of the
// fullest bin. Ties go to the lowest bin index. Mid grey is returned when the box is unusable or
// nothing was sampled.
std::array<double, 3> dominantColour(ConstImageView box, Weights w) {
  if (box.empty() || !weightsFit(box, w)) return {128, 128, 128};
  std::vector<std::uint32_t> count(4096, 0);
  std::vector<std::array<std::uint64_t, 3>> sum(4096, {0, 0, 0});
  std::size_t i = 0;
  for (int y = 0; y < box.height; ++y) {
    const std::uint8_t* row = box.row(y);
    for (int x = 0; x < box.width; ++x, ++i) {
      // Only every third pixel is sampled. i runs on across rows, so the sampled columns shift
      // from row to row unless the width is a multiple of 3.
      if (i % 3) continue;
      // Only weights of 0.6 or more count; NaN weights are excluded.
      if (!w.empty() && !(w[i] >= 0.6f)) continue;
      const std::uint8_t* p = row + 4 * x;
      // (200, 100, 30) falls in bin 12 << 8 | 6 << 4 | 1 = 3169.
      const int bin = (p[0] >> 4) << 8 | (p[1] >> 4) << 4 | (p[2] >> 4);
      ++count[bin];
      for (int c = 0; c < 3; ++c) sum[bin][c] += p[c];
    }
  }
  int best = 0;
  for (int b = 1; b < 4096; ++b)
    if (count[b] > count[best]) best = b;
  if (!count[best]) return {128, 128, 128};
  const double n = count[best];
  return {sum[best][0] / n, sum[best][1] / n, sum[best][2] / n};
}

}  // namespace norvan
