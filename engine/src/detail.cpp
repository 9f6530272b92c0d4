// The Detail section: noise reduction, detail recovery, sharpening, local
// contrast and colour noise in YCbCr float planes, and the clamped box blur
// they share.
#include "norvan/detail.hpp"

#include <algorithm>
#include <cmath>
#include <utility>
#include <vector>

namespace norvan {

namespace {

int clampi(int v, int lo, int hi) {
  return v < lo ? lo : (v > hi ? hi : v);
}

// Running mean of width 2r+1 along one row, edge values repeated.
void rowMeanClamped(const float* in, float* out, int w, int r) {
  // Priming sums the window of output 0, so with r = 1 it holds in[0] twice plus in[1]; each step
  // then adds the pixel entering on the right and drops the one leaving on the left, both clamped
  // to the row, so the cost does not grow with r.
  const double inv = 1.0 / (2 * r + 1);
  double sum = 0;
  for (int k = -r; k <= r; ++k) sum += in[clampi(k, 0, w - 1)];
  for (int x = 0; x < w; ++x) {
    out[x] = static_cast<float>(sum * inv);
    sum += in[clampi(x + r + 1, 0, w - 1)] - in[clampi(x - r, 0, w - 1)];
  }
}

// Full-range BT.601 (JPEG/JFIF) chroma with 128 as neutral, reading p[0], p[1], p[2] of a 4-byte
// pixel as R, G, B, the order the recombination in applyDetailSection writes back.
float cbOf(const std::uint8_t* p) {
  return -0.168736f * p[0] - 0.331264f * p[1] + 0.5f * p[2] + 128.f;
}
float crOf(const std::uint8_t* p) {
  return 0.5f * p[0] - 0.418688f * p[1] - 0.081312f * p[2] + 128.f;
}

// The chroma plane of `img` (which: 0 = Cb, 1 = Cr).
void chromaPlane(ConstImageView img, Plane& out, int which) {
  out = Plane(img.width, img.height);
  for (int y = 0; y < img.height; ++y) {
    const std::uint8_t* s = img.row(y);
    float* o = out.row(y);
    for (int x = 0; x < img.width; ++x) o[x] = which ? crOf(s + 4 * x) : cbOf(s + 4 * x);
  }
}

// Colour noise of one chroma plane: chroma differences from the blurred plane
// that reach cT survive, smaller ones are pulled toward the blur by cs.
void smoothChroma(Plane& c, Plane& scratch, int radius, float cs, float cT) {
  boxBlurClamped(c, scratch, radius);
  for (std::size_t i = 0; i < c.values.size(); ++i) {
    const float blurred = scratch.values[i], d = c.values[i] - blurred;
    const float ad = std::fabs(d);
    // Example with cT = 10 and cs = 1: a difference of 5 gives w = 0.5 and keeps half of it, a
    // difference of 0 lands exactly on the blur; with cs = 0 the plane is unchanged.
    const float w = ad >= cT ? 1.f : ad / cT;
    c.values[i] = blurred + d * (1.f - cs * (1.f - w));
  }
}

// y += k·(y - boxBlur(y, r)).
void unsharp(Plane& y, Plane& scratch, double radius, float k) {
  // scratch is overwritten with the blur, so anything it held before is lost.
  boxBlurClamped(y, scratch, radius);
  for (std::size_t i = 0; i < y.values.size(); ++i)
    y.values[i] += k * (y.values[i] - scratch.values[i]);
}

}  // namespace

void boxBlurClamped(const Plane& src, Plane& dst, double radius) {
  const int w = src.width, h = src.height;
  // Reallocating only when dst is another plane keeps the in-place case intact; r is never below
  // 1, so the window is never narrower than 3 pixels.
  if (&dst != &src) dst = Plane(w, h);
  if (w <= 0 || h <= 0) return;
  const int r = std::max(1, static_cast<int>(roundHalfAway(radius)));
  // The vertical pass keeps a running column sum over horizontally averaged
  // rows held in a ring of 2r+2 rows; a source row is read only when it enters
  // the window, before its output row is written, so dst may be src.
  const int ring = 2 * r + 2;
  std::vector<float> rows(static_cast<std::size_t>(ring) * w);
  std::vector<double> acc(w, 0.0);
  std::vector<int> slotRow(ring, -1);
  const auto hrow = [&](int i) -> const float* {
    // Row i lives in slot i mod ring; at output y the rows still needed run from y - r to y + r +
    // 1, which is 2r + 2 consecutive indices, so no row in use is evicted (r = 1: ring 4, rows
    // y-1..y+2).
    const int slot = i % ring;
    float* p = rows.data() + static_cast<std::size_t>(slot) * w;
    if (slotRow[slot] != i) {
      rowMeanClamped(src.row(i), p, w, r);
      slotRow[slot] = i;
    }
    return p;
  };
  // Window of output row 0: rows clamp(-r..r).
  for (int k = -r; k <= r; ++k) {
    const float* p = hrow(clampi(k, 0, h - 1));
    for (int x = 0; x < w; ++x) acc[x] += p[x];
  }
  const double inv = 1.0 / (2 * r + 1);
  std::vector<float> out(w);
  for (int y = 0; y < h; ++y) {
    // The output is taken before the window slides, so acc holds the window centred on y when row
    // y is written.
    for (int x = 0; x < w; ++x) out[x] = static_cast<float>(acc[x] * inv);
    // The last row skips the slide, so no row past the window is read.
    if (y + 1 < h) {
      const float* enter = hrow(clampi(y + r + 1, 0, h - 1));
      const float* leave = hrow(clampi(y - r, 0, h - 1));
      for (int x = 0; x < w; ++x) acc[x] += static_cast<double>(enter[x]) - leave[x];
    }
    // Row y is written only after the entering row has been read, the order the in-place case
    // relies on.
    std::copy(out.begin(), out.end(), dst.row(y));
  }
}

void lumaPlane(ConstImageView img, Plane& out) {
  out = Plane(img.width, img.height);
  for (int y = 0; y < img.height; ++y) {
    const std::uint8_t* s = img.row(y);
    float* o = out.row(y);
    for (int x = 0; x < img.width; ++x) o[x] = luma(s[4 * x], s[4 * x + 1], s[4 * x + 2]);
  }
}

void denoiseLocal(ConstImageView src, ImageView dst, double denoise) {
  if (src.empty()) return;
  // s is the strength in [0, 1]; at 0 the frame is only copied.
  const double s = clampv(denoise, 0.0, 100.0) / 100.0;
  if (s <= 0) {
    copyPixels(src, dst);
    return;
  }
  const int w = src.width, h = src.height;
  // f runs from 1 to 3, so at full strength a 900-pixel-wide frame is handed to downUpBlur with sw
  // = 300.
  const double f = std::max(1.0, 1 + 2 * s);
  // At least one pixel each way: a 1-pixel-wide photo has a 1-pixel-wide copy.
  const int sw = std::max(1, static_cast<int>(roundHalfAway(w / f)));
  const int sh = std::max(1, static_cast<int>(roundHalfAway(h / f)));
  Image blurred(w, h);
  downUpBlur(src, blurred.view(), sw, sh);
  // T, from 6 at low strength to 24 at full, is the luma difference from the blur at which a pixel
  // counts as detail; smaller differences are mixed toward the blur by (1 - e/T)·s, e.g. s = 1, T
  // = 24, e = 6 moves the pixel three quarters of the way.
  const float T = static_cast<float>(6 + 18 * s), fs = static_cast<float>(s);
  for (int y = 0; y < h; ++y) {
    const std::uint8_t* in = src.row(y);
    const std::uint8_t* b = blurred.view().row(y);
    std::uint8_t* out = dst.row(y);
    for (int x = 0; x < w; ++x) {
      const std::uint8_t* p = in + 4 * x;
      const std::uint8_t* q = b + 4 * x;
      const float e = std::fabs(luma(p[0], p[1], p[2]) - luma(q[0], q[1], q[2]));
      const float keep = e >= T ? 1.f : e / T;
      const float m = (1.f - keep) * fs;
      std::uint8_t* o = out + 4 * x;
      // Alpha is passed through unchanged.
      const std::uint8_t a = p[3];
      for (int c = 0; c < 3; ++c) o[c] = toByte(p[c] + (q[c] - p[c]) * m);
      o[3] = a;
    }
  }
}

void applyDetailSection(ConstImageView src, ImageView dst, const DetailSection& p) {
  if (src.empty()) return;
  // The frame refined, and the reference the noise reduction started from.
  ConstImageView img = src, ref = src;
  ImageView out = dst;
  // With denoised set, src is two frames stacked: the top half is the frame to refine, the bottom
  // half the reference it was denoised from. A 10-row src gives two 5-row halves; an odd or 1-row
  // height cannot be split and is copied through.
  if (p.denoised) {
    if (src.height < 2 || src.height % 2) {
      copyPixels(src, dst);
      return;
    }
    const int half = src.height / 2;
    img = ConstImageView(src.data, src.width, half, src.stride);
    ref = ConstImageView(src.row(half), src.width, half, src.stride);
    out = ImageView{dst.data, dst.width, half, dst.stride};
    // A separate dst also receives the reference half, so the output keeps the stacked layout;
    // when dst is src it is already there.
    if (dst.data != src.data)
      copyPixels(ref, ImageView{dst.row(half), dst.width, half, dst.stride});
  }
  // Noise reduction runs here only on a single frame; recovery needs both a denoise amount and
  // lumaDetail, since it pulls back structure from the pre-denoise reference.
  const bool denoiseHere = p.denoise > 0 && !p.denoised;
  const bool recover = p.denoise > 0 && p.lumaDetail > 0;
  const bool refine = p.sharpen > 0 || p.lumaContrast > 0 || recover || p.colorNoise > 0;
  if (!denoiseHere && !refine) {
    copyPixels(img, out);
    return;
  }
  const int w = img.width, h = img.height;

  Plane ref_y;
  if (recover) lumaPlane(ref, ref_y);  // before noise reduction overwrites it in place
  if (denoiseHere) {
    denoiseLocal(img, out, p.denoise);
    // From here img reads the denoised pixels in out, so the refinement below works in place on
    // dst.
    img = out;
  }
  if (!refine) return;

  Plane Y, scratch;
  lumaPlane(img, Y);
  // Reference luma that differs from its own 5-pixel box blur by at least T replaces the current
  // luma, weaker structure is blended in proportionally; T is 3 at lumaDetail 100 and 20 at 0, so
  // higher settings bring back finer detail.
  if (recover) {
    boxBlurClamped(ref_y, scratch, 2);
    const float T = static_cast<float>(3 + (100 - p.lumaDetail) / 100 * 17);
    for (std::size_t i = 0; i < Y.values.size(); ++i) {
      const float yo = ref_y.values[i];
      const float e = std::fabs(yo - scratch.values[i]);
      const float wt = e >= T ? 1.f : e / T;
      Y.values[i] += (yo - Y.values[i]) * wt;
    }
    // Released here, as the reference luma is not used again.
    ref_y = Plane();
  }
  // Sharpen gain is amount/100 · 1.8, scaled from 0.4 to 1.6 by sharpenDetail; sharpen 100 with
  // detail 0 gives 0.72.
  if (p.sharpen > 0)
    unsharp(Y, scratch, p.radius,
            static_cast<float>(p.sharpen / 100 * 1.8 * (0.4 + p.sharpenDetail / 100 * 1.2)));
  if (p.lumaContrast > 0) {
    // Local contrast is a wide unsharp mask: radius 2% of the shorter side and at least 2, e.g. 20
    // for a 1000-pixel side, with gain up to 0.6.
    const double R = std::max(2.0, roundHalfAway(0.02 * std::min(w, h)));
    unsharp(Y, scratch, R, static_cast<float>(p.lumaContrast / 100 * 0.6));
  }
  Plane cb, cr;
  const bool chroma = p.colorNoise > 0;
  if (chroma) {
    // The chroma blur radius grows from 1 with colorSmooth; cT runs from 1 at colorDetail 100 to
    // 15 at 0.
    const int cR = 1 + static_cast<int>(roundHalfAway(p.colorSmooth / 100 * 6));
    const float cs = static_cast<float>(p.colorNoise / 100);
    const float cT = static_cast<float>(1 + (100 - p.colorDetail) / 100 * 14);
    // Chroma comes from img, which holds the denoised pixels when denoising ran here, not from the
    // refined luma.
    chromaPlane(img, cb, 0);
    smoothChroma(cb, scratch, cR, cs, cT);
    chromaPlane(img, cr, 1);
    smoothChroma(cr, scratch, cR, cs, cT);
  }
  scratch = Plane();
  // Recombine refined luma with either smoothed or original chroma through the inverse of the same
  // full-range conversion, alpha passed through.
  for (int y = 0; y < h; ++y) {
    const std::uint8_t* in = img.row(y);
    std::uint8_t* o = out.row(y);
    const float* yr = Y.row(y);
    for (int x = 0; x < w; ++x) {
      const std::uint8_t* s = in + 4 * x;
      const float Cb = (chroma ? cb.row(y)[x] : cbOf(s)) - 128.f;
      const float Cr = (chroma ? cr.row(y)[x] : crOf(s)) - 128.f;
      const float l = yr[x];
      const std::uint8_t a = s[3];
      o[4 * x] = toByte(l + 1.402f * Cr);
      o[4 * x + 1] = toByte(l - 0.344136f * Cb - 0.714136f * Cr);
      o[4 * x + 2] = toByte(l + 1.772f * Cb);
      o[4 * x + 3] = a;
    }
  }
}

void lensOperator(ConstImageView src, ImageView dst, const LensParams& p) {
  if (src.empty()) return;
  if (lensIsIdentity(p)) {
    copyPixels(src, dst);
    return;
  }
  // lensCorrect reads from a private copy of the frame, so dst may be the same buffer as src
  // without output overwriting pixels still to be read.
  Image copy(src.width, src.height);
  copyPixels(src, copy.view());
  lensCorrect(std::as_const(copy).view(), dst, p);
}

void perspectiveOperator(ConstImageView src, ImageView dst, const PerspectiveParams& p) {
  if (src.empty()) return;
  // A perspective that yields no homography is treated like the identity and the frame is copied.
  const auto h =
      perspectiveIsIdentity(p) ? std::nullopt : perspectiveHomography(src.width, src.height, p);
  if (!h) {
    copyPixels(src, dst);
    return;
  }
  // As in lensOperator, the warp reads a private copy so dst may share src's buffer.
  Image copy(src.width, src.height);
  copyPixels(src, copy.view());
  warpHomography(std::as_const(copy).view(), dst, *h);
}

}  // namespace norvan
