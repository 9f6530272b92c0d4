// Image views, lookup tables and the Filter Effects colour functions.
#include <algorithm>
#include <cstring>
#include <vector>

#include "colour_rows.hpp"
#include "norvan/core.hpp"

namespace norvan {

void copyPixels(ConstImageView src, ImageView dst) {
  if (src.data == dst.data && src.stride == dst.stride) return;
  const std::size_t n = static_cast<std::size_t>(src.width) * 4;
  for (int y = 0; y < src.height; ++y) std::memmove(dst.row(y), src.row(y), n);
}

Lut identityLut() {
  Lut t{};
  for (int i = 0; i < 256; ++i) t[i] = static_cast<std::uint8_t>(i);
  return t;
}

Lut composeLut(const Lut& first, const Lut& second) {
  Lut t{};
  for (int i = 0; i < 256; ++i) t[i] = second[first[i]];
  return t;
}

void applyLut3(ConstImageView src, ImageView dst, const Lut& r, const Lut& g, const Lut& b) {
  for (int y = 0; y < src.height; ++y) {
    const std::uint8_t* s = src.row(y);
    std::uint8_t* d = dst.row(y);
    for (int x = 0; x < src.width; ++x, s += 4, d += 4) {
      const std::uint8_t a = s[3];
      d[0] = r[s[0]];
      d[1] = g[s[1]];
      d[2] = b[s[2]];
      d[3] = a;
    }
  }
}

ColorMatrix saturateMatrix(double s) {
  const double v = std::max(0.0, s);
  return {static_cast<float>(0.213 + 0.787 * v), static_cast<float>(0.715 - 0.715 * v),
          static_cast<float>(0.072 - 0.072 * v), static_cast<float>(0.213 - 0.213 * v),
          static_cast<float>(0.715 + 0.285 * v), static_cast<float>(0.072 - 0.072 * v),
          static_cast<float>(0.213 - 0.213 * v), static_cast<float>(0.715 - 0.715 * v),
          static_cast<float>(0.072 + 0.928 * v)};
}

ColorMatrix grayscaleMatrix(double amount) {
  const double a = 1.0 - clampv(amount, 0.0, 1.0);
  return {static_cast<float>(0.2126 + 0.7874 * a), static_cast<float>(0.7152 - 0.7152 * a),
          static_cast<float>(0.0722 - 0.0722 * a), static_cast<float>(0.2126 - 0.2126 * a),
          static_cast<float>(0.7152 + 0.2848 * a), static_cast<float>(0.0722 - 0.0722 * a),
          static_cast<float>(0.2126 - 0.2126 * a), static_cast<float>(0.7152 - 0.7152 * a),
          static_cast<float>(0.0722 + 0.9278 * a)};
}

ColorMatrix sepiaMatrix(double amount) {
  const double a = 1.0 - clampv(amount, 0.0, 1.0);
  return {static_cast<float>(0.393 + 0.607 * a), static_cast<float>(0.769 - 0.769 * a),
          static_cast<float>(0.189 - 0.189 * a), static_cast<float>(0.349 - 0.349 * a),
          static_cast<float>(0.686 + 0.314 * a), static_cast<float>(0.168 - 0.168 * a),
          static_cast<float>(0.272 - 0.272 * a), static_cast<float>(0.534 - 0.534 * a),
          static_cast<float>(0.131 + 0.869 * a)};
}

ColorMatrix hueRotateMatrix(double degrees) {
  const double rad = degrees * 3.14159265358979323846 / 180.0;
  const double c = std::cos(rad), s = std::sin(rad);
  return {static_cast<float>(0.213 + c * 0.787 - s * 0.213),
          static_cast<float>(0.715 - c * 0.715 - s * 0.715),
          static_cast<float>(0.072 - c * 0.072 + s * 0.928),
          static_cast<float>(0.213 - c * 0.213 + s * 0.143),
          static_cast<float>(0.715 + c * 0.285 + s * 0.140),
          static_cast<float>(0.072 - c * 0.072 - s * 0.283),
          static_cast<float>(0.213 - c * 0.213 - s * 0.787),
          static_cast<float>(0.715 - c * 0.715 + s * 0.715),
          static_cast<float>(0.072 + c * 0.928 + s * 0.072)};
}

Lut channelFilterLut(FilterOp op) {
  Lut t{};
  const float f = static_cast<float>(std::max(0.0, op.amount));
  for (int i = 0; i < 256; ++i) {
    const float v = static_cast<float>(i);
    t[i] = op.kind == FilterKind::Contrast ? toByte((v - 127.5f) * f + 127.5f) : toByte(v * f);
  }
  return t;
}

namespace {

// A table, then a colour matrix, in one pass. The matrix acts on bytes, so each
// product m[k] * byte is a table entry: the same float products and the same
// sum order (m0 r + m1 g) + m2 b as the plain matrix, without the multiplies.
void applyLutMatrix(ConstImageView src, ImageView dst, const Lut& lut, const ColorMatrix& m) {
  std::vector<float> tab(9 * 256);
  for (int k = 0; k < 9; ++k)
    for (int i = 0; i < 256; ++i) tab[k * 256 + i] = m[k] * static_cast<float>(lut[i]);
  const float* t = tab.data();
  for (int y = 0; y < src.height; ++y) {
    const std::uint8_t* s = src.row(y);
    std::uint8_t* d = dst.row(y);
    for (int x = 0; x < src.width; ++x, s += 4, d += 4) {
      const std::uint8_t r = s[0], g = s[1], b = s[2], a = s[3];
      d[0] = toByte(t[r] + t[256 + g] + t[512 + b]);
      d[1] = toByte(t[768 + r] + t[1024 + g] + t[1280 + b]);
      d[2] = toByte(t[1536 + r] + t[1792 + g] + t[2048 + b]);
      d[3] = a;
    }
  }
}

}  // namespace

void applyColorMatrix(ConstImageView src, ImageView dst, const ColorMatrix& m) {
  applyLutMatrix(src, dst, identityLut(), m);
}

namespace filters {
namespace {

bool isChannelFilter(FilterKind k) {
  return k == FilterKind::Brightness || k == FilterKind::Contrast;
}

ColorMatrix matrixOf(const FilterOp& op) {
  switch (op.kind) {
    case FilterKind::Saturate:
      return saturateMatrix(op.amount);
    case FilterKind::Grayscale:
      return grayscaleMatrix(op.amount);
    case FilterKind::Sepia:
      return sepiaMatrix(op.amount);
    case FilterKind::HueRotate:
      return hueRotateMatrix(op.amount);
    default:
      return saturateMatrix(1.0);
  }
}

}  // namespace

Plan plan(std::span<const FilterOp> chain) {
  // Per-channel functions fold into a table that the next matrix pass (or the
  // final table) applies; each function still rounds to bytes.
  Plan p;
  Lut pending = identityLut();
  std::vector<FilterOp> steps;
  for (const FilterOp& op : chain) {
    if (isChannelFilter(op.kind)) {
      pending = composeLut(pending, channelFilterLut(op));
      steps.push_back(op);
      continue;
    }
    const ColorMatrix m = matrixOf(op);
    // An exact identity in float (saturate 1, hue-rotate 0, sepia 0, ...) changes
    // no byte, so its pass is skipped.
    if (m == ColorMatrix{1, 0, 0, 0, 1, 0, 0, 0, 1}) continue;
    Pass& pass = p.passes.emplace_back();
    pass.lut = pending;
    pass.steps = std::move(steps);
    steps.clear();
    pass.m = m;
    // The matrix acts on bytes, so each product m[k] * byte is a table entry:
    // the same float products and the same sum order (m0 r + m1 g) + m2 b as
    // the plain matrix, without the multiplies.
    for (int k = 0; k < 9; ++k)
      for (int i = 0; i < 256; ++i) pass.prod[k * 256 + i] = m[k] * static_cast<float>(pending[i]);
    pending = identityLut();
  }
  p.last = pending;
  p.lastSteps = std::move(steps);
  return p;
}

void rowScalar(const Plan& p, const std::uint8_t* s, std::uint8_t* d, int width) {
  for (int x = 0; x < width; ++x, s += 4, d += 4) {
    std::uint8_t r = s[0], g = s[1], b = s[2];
    const std::uint8_t a = s[3];
    for (const Pass& pass : p.passes) {
      const float* t = pass.prod.data();
      const std::uint8_t nr = toByte(t[r] + t[256 + g] + t[512 + b]);
      const std::uint8_t ng = toByte(t[768 + r] + t[1024 + g] + t[1280 + b]);
      const std::uint8_t nb = toByte(t[1536 + r] + t[1792 + g] + t[2048 + b]);
      r = nr, g = ng, b = nb;
    }
    d[0] = p.last[r];
    d[1] = p.last[g];
    d[2] = p.last[b];
    d[3] = a;
  }
}

}  // namespace filters

void applyFilterChain(ConstImageView src, ImageView dst, std::span<const FilterOp> chain) {
  const filters::Plan p = filters::plan(chain);
  for (int y = 0; y < src.height; ++y) {
#if defined(__wasm_simd128__)
    filters::rowSimd(p, src.row(y), dst.row(y), src.width);
#else
    filters::rowScalar(p, src.row(y), dst.row(y), src.width);
#endif
  }
}

}  // namespace norvan
