// The retouch kernels that compare each pixel with a blurred copy of the box:
// surface smoothing, healing, texture and clarity, chroma and luma evening,
// bright/dark spot removal and debanding.
#include <cmath>

#include "retouch_pixels.hpp"

namespace norvan {

using namespace retouch_detail;

// A pixel moves toward the blur less the more it differs: keep 1 gives a threshold of 26, keep 0
// gives 86, and an RMS difference of 13 against 26 halves the strength, so edges past the
// threshold stay.
void smooth(ImageView box, Weights w, double a, double r, double keep) {
  if (box.empty() || !weightsFit(box, w)) return;
  const Image b = blurred(box, std::max(1.0, r));
  const float threshold = static_cast<float>(26 + (1 - clampv(keep, 0.0, 1.0)) * 60);
  const float amount = static_cast<float>(a);
  eachPixel(box, w, &b, [&](std::uint8_t* p, float m, const std::uint8_t* q, int, int) {
    // The negated test also leaves pixels with a NaN mask value.
    if (!(m > kSkip)) return;
    const float dr = p[0] - q[0], dg = p[1] - q[1], db = p[2] - q[2];
    const float dd = std::sqrt((dr * dr + dg * dg + db * db) / 3.f);
    const float k = amount * m * (1.f - clampv(dd / threshold, 0.f, 1.f));
    if (skipped(k)) return;
    put(p, p[0] + (q[0] - p[0]) * k, p[1] + (q[1] - p[1]) * k, p[2] + (q[2] - p[2]) * k);
  });
}

// The target is the wide blur plus 0.55 of the fine detail (pixel minus a radius-1 blur), so
// blemishes are replaced by their surroundings with some texture kept.
void heal(ImageView box, Weights w, double a, double r) {
  if (box.empty() || !weightsFit(box, w)) return;
  const Image big = blurred(box, std::max(2.0, r));
  const Image fine = blurred(box, 1.0);
  const float amount = static_cast<float>(a);
  for (int y = 0; y < box.height; ++y) {
    std::uint8_t* row = box.row(y);
    const std::uint8_t* br = big.view().row(y);
    const std::uint8_t* fr = fine.view().row(y);
    for (int x = 0; x < box.width; ++x) {
      // Without weights every pixel gets the full amount.
      const float k = (w.empty() ? 1.f : w[static_cast<std::size_t>(y) * box.width + x]) * amount;
      if (skipped(k)) continue;
      std::uint8_t* p = row + 4 * x;
      float out[3];
      for (int c = 0; c < 3; ++c) {
        const float target = br[4 * x + c] + 0.55f * (p[c] - fr[4 * x + c]);
        out[c] = p[c] + (target - p[c]) * k;
      }
      put(p, out[0], out[1], out[2]);
    }
  }
}

namespace {

// f(pixel, weight, blurred pixel) for every pixel whose mask x a is not
// skipped, against a blur of the box with `sigma`.
template <class F>
void againstBlur(ImageView box, Weights w, double a, double sigma, F&& f) {
  if (box.empty() || !weightsFit(box, w)) return;
  const Image b = blurred(box, sigma);
  const float amount = static_cast<float>(a);
  eachPixel(box, w, &b, [&](std::uint8_t* p, float m, const std::uint8_t* q, int, int) {
    const float k = m * amount;
    if (!skipped(k)) f(p, k, q);
  });
}

// value + (value - blur) x weight x gain: texture and clarity.
void sharpen(ImageView box, Weights w, double a, double sigma, float gain) {
  // texture uses sigma 2 and gain 2.2; clarity uses a wider blur of at least 3 and gain 1.6.
  againstBlur(box, w, a, sigma, [gain](std::uint8_t* p, float k, const std::uint8_t* q) {
    const float g = k * gain;
    put(p, p[0] + (p[0] - q[0]) * g, p[1] + (p[1] - q[1]) * g, p[2] + (p[2] - q[2]) * g);
  });
}

// Keeps the pixel's luma and moves toward the blur's chroma: demoire and unifyColor.
void takeChroma(ImageView box, Weights w, double a, double sigma) {
  againstBlur(box, w, a, sigma, [](std::uint8_t* p, float k, const std::uint8_t* q) {
    // At k = 1 each channel becomes the blur's value raised by the luma difference, so the blur's
    // colour is taken while the pixel's brightness is kept.
    const float shift = lumaOf(p) - lumaOf(q);
    float out[3];
    for (int c = 0; c < 3; ++c) out[c] = p[c] + (q[c] + shift - p[c]) * k;
    put(p, out[0], out[1], out[2]);
  });
}

// Moves pixels that stand out from their surroundings (brighter when
// `brighter`, else darker) toward the blur.
void towardSurroundings(ImageView box, Weights w, double a, double sigma, bool brighter) {
  if (box.empty() || !weightsFit(box, w)) return;
  const Image b = blurred(box, sigma);
  const float amount = static_cast<float>(a);
  eachPixel(box, w, &b, [&](std::uint8_t* p, float m, const std::uint8_t* q, int, int) {
    if (!(m > 0.01f)) return;
    // A pixel 30 levels of luma away from its blur in the chosen direction gets half strength; 60
    // or more gets full.
    const float diff = (lumaOf(p) - lumaOf(q)) / 60.f;
    const float over = brighter ? diff : -diff;
    if (!(over > 0)) return;
    const float k = clampv(over, 0.f, 1.f) * m * amount;
    if (skipped(k)) return;
    put(p, p[0] + (q[0] - p[0]) * k, p[1] + (q[1] - p[1]) * k, p[2] + (q[2] - p[2]) * k);
  });
}

}  // namespace

void texture(ImageView box, Weights w, double a) {
  sharpen(box, w, a, 2.0, 2.2f);
}

void clarity(ImageView box, Weights w, double a, double r) {
  sharpen(box, w, a, std::max(3.0, r), 1.6f);
}

void demoire(ImageView box, Weights w, double a) {
  takeChroma(box, w, a, 3.0);
}

void unifyColor(ImageView box, Weights w, double a, double r) {
  // Without a radius the blur is 5% of the box's longer side, at least 4: 20 for a 400-pixel box.
  if (r <= 0) r = longerSide(box) * 0.05;
  takeChroma(box, w, a, std::max(4.0, r));
}

void evenLuma(ImageView box, Weights w, double a, double r) {
  if (box.empty() || !weightsFit(box, w)) return;
  // 8% of the longer side, at least 6.
  if (r <= 0) r = longerSide(box) * 0.08;
  const Image b = blurred(box, std::max(6.0, r));
  double sum = 0;
  long long n = 0;
  // The first pass averages the blurred luma over pixels with a mask above 0.05; the second shifts
  // each pixel equally on all channels by its gap to that mean, flattening slow brightness
  // changes.
  eachPixel(box, w, &b, [&](std::uint8_t*, float m, const std::uint8_t* q, int, int) {
    if (m > 0.05f) {
      sum += lumaOf(q);
      ++n;
    }
  });
  // No pixel over the mask cutoff leaves the box unchanged.
  if (!n) return;
  const float mean = static_cast<float>(sum / static_cast<double>(n));
  const float amount = static_cast<float>(a);
  eachPixel(box, w, &b, [&](std::uint8_t* p, float m, const std::uint8_t* q, int, int) {
    const float k = m * amount;
    if (skipped(k)) return;
    const float d = (mean - lumaOf(q)) * k;
    put(p, p[0] + d, p[1] + d, p[2] + d);
  });
}

void darkenBright(ImageView box, Weights w, double a) {
  towardSurroundings(box, w, a, std::max(3.0, longerSide(box) * 0.02), true);
}

void lightenDark(ImageView box, Weights w, double a) {
  towardSurroundings(box, w, a, std::max(3.0, longerSide(box) * 0.03), false);
}

void debanding(ImageView box, Weights w, double a, std::uint64_t seed) {
  if (box.empty() || !weightsFit(box, w)) return;
  // Pixels move toward a blur of 1.2% of the longer side, at least 4, then get small noise to
  // break up the steps.
  const Image b = blurred(box, std::max(4.0, longerSide(box) * 0.012));
  const Noise noise(seed);
  const float amount = static_cast<float>(a);
  eachPixel(box, w, &b, [&](std::uint8_t* p, float m, const std::uint8_t* q, int x, int y) {
    const float k = m * amount;
    if (skipped(k)) return;
    const auto i = static_cast<std::uint64_t>(y) * static_cast<std::uint64_t>(box.width) +
                   static_cast<std::uint64_t>(x);
    // The noise is centred by subtracting 0.5 and scaled by 3.2 and by the same weight, and it is
    // indexed by position in the box, so a seed repeats its pattern.
    const float n = (noise.uniform(i) - 0.5f) * 3.2f * k;
    put(p, p[0] + (q[0] - p[0]) * k + n, p[1] + (q[1] - p[1]) * k + n,
        p[2] + (q[2] - p[2]) * k + n);
  });
}

}  // namespace norvan
