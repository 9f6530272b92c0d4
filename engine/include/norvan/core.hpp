// Core of the pixel engine: image views, the one rounding rule, luma, lookup
// tables, the Filter Effects colour functions, blurs, resampling, colour
// conversions and a seeded noise source.
//
// Every operator works on 8-bit RGBA (straight, not premultiplied alpha) and
// leaves alpha untouched unless its comment says otherwise. Nothing here keeps
// state between calls; random effects take a seed.
#pragma once

#include <array>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "norvan/schema.hpp"

namespace norvan {

// ---------------------------------------------------------------------------
// Image views

/// A mutable view of an RGBA8 image; `stride` is the distance between rows in bytes
/// (at least 4 * width). The view does not own the pixels.
struct ImageView {
  std::uint8_t* data = nullptr;
  int width = 0;
  int height = 0;
  std::ptrdiff_t stride = 0;

  std::uint8_t* row(int y) const { return data + static_cast<std::ptrdiff_t>(y) * stride; }
  bool empty() const { return data == nullptr || width <= 0 || height <= 0; }
};

/// A read-only view of an RGBA8 image.
struct ConstImageView {
  const std::uint8_t* data = nullptr;
  int width = 0;
  int height = 0;
  std::ptrdiff_t stride = 0;

  ConstImageView() = default;
  ConstImageView(const std::uint8_t* d, int w, int h, std::ptrdiff_t s)
      : data(d), width(w), height(h), stride(s) {}
  ConstImageView(const ImageView& v)  // NOLINT: a mutable view reads as a const one
      : data(v.data), width(v.width), height(v.height), stride(v.stride) {}

  const std::uint8_t* row(int y) const { return data + static_cast<std::ptrdiff_t>(y) * stride; }
  bool empty() const { return data == nullptr || width <= 0 || height <= 0; }
};

/// An owned, tightly packed RGBA8 image (stride = 4 * width).
struct Image {
  int width = 0;
  int height = 0;
  std::vector<std::uint8_t> pixels;

  Image() = default;
  Image(int w, int h) : width(w), height(h), pixels(static_cast<std::size_t>(w) * h * 4, 0) {}
  ImageView view() { return {pixels.data(), width, height, std::ptrdiff_t{4} * width}; }
  ConstImageView view() const { return {pixels.data(), width, height, std::ptrdiff_t{4} * width}; }
};

/// A single-channel float plane, tightly packed.
struct Plane {
  int width = 0;
  int height = 0;
  std::vector<float> values;

  Plane() = default;
  Plane(int w, int h) : width(w), height(h), values(static_cast<std::size_t>(w) * h, 0.f) {}
  float* row(int y) { return values.data() + static_cast<std::size_t>(y) * width; }
  const float* row(int y) const { return values.data() + static_cast<std::size_t>(y) * width; }
};

/// Copies the pixels of `src` into `dst` (same size required).
void copyPixels(ConstImageView src, ImageView dst);

// ---------------------------------------------------------------------------
// Rounding and bytes

/// The single rounding rule of the engine: half away from zero. Exact for every
/// float (no `v + 0.5` double-rounding trap) and free of library calls, so it
/// stays cheap in inner loops.
inline float roundHalfAway(float v) {
  if (!(std::fabs(v) < 8388608.f)) return v;  // already integral (or NaN)
  const float t = static_cast<float>(static_cast<std::int32_t>(v));
  const float d = v - t;  // exact
  return d >= 0.5f ? t + 1.f : (d <= -0.5f ? t - 1.f : t);
}
inline double roundHalfAway(double v) {
  if (!(std::fabs(v) < 4503599627370496.0)) return v;
  const double t = static_cast<double>(static_cast<std::int64_t>(v));
  const double d = v - t;
  return d >= 0.5 ? t + 1.0 : (d <= -0.5 ? t - 1.0 : t);
}

/// Rounds (half away from zero) and clamps to 0..255. NaN gives 0.
/// For c >= 0.5, c + 0.5f never rounds across an integer, so truncating it is
/// the exact rule; below 0.5 the answer is 0 (this also catches 0.49999997f,
/// whose sum with 0.5f rounds up to 1).
inline std::uint8_t toByte(float v) {
  float c = v >= 0.5f ? v : 0.f;
  c = c < 254.5f ? c : 254.5f;
  return static_cast<std::uint8_t>(static_cast<std::int32_t>(c + 0.5f));
}

/// Rounds a value to `decimals` decimal places (half away from zero).
inline double roundTo(double v, int decimals) {
  const double p = std::pow(10.0, decimals);
  return roundHalfAway(v * p) / p;
}

template <typename T>
constexpr T clampv(T v, T lo, T hi) {
  return v < lo ? lo : (v > hi ? hi : v);
}

// ---------------------------------------------------------------------------
// Luma (Rec. 601)

inline constexpr float kLumaR = 0.299f;
inline constexpr float kLumaG = 0.587f;
inline constexpr float kLumaB = 0.114f;

/// Rec. 601 luma of byte channels, 0..255 (not rounded).
inline float luma(float r, float g, float b) {
  return kLumaR * r + kLumaG * g + kLumaB * b;
}

// ---------------------------------------------------------------------------
// Lookup tables

using Lut = std::array<std::uint8_t, 256>;

/// The identity table.
Lut identityLut();

/// Composes two tables: result[i] = second[first[i]].
Lut composeLut(const Lut& first, const Lut& second);

/// Applies one table per colour channel to every pixel of `src` into `dst`
/// (which may be `src` itself); alpha is copied.
void applyLut3(ConstImageView src, ImageView dst, const Lut& r, const Lut& g, const Lut& b);

// ---------------------------------------------------------------------------
// Filter Effects colour functions (brightness, contrast, saturate, grayscale,
// sepia, hue-rotate) with their published matrices, on 8-bit RGB. Each function
// rounds and clamps its result to bytes before the next one runs.

enum class FilterKind : std::uint8_t {
  Brightness,
  Contrast,
  Saturate,
  Grayscale,
  Sepia,
  HueRotate
};

/// One function of a chain. `amount` is the factor (brightness, contrast,
/// saturate), the proportion 0..1 (grayscale, sepia) or the angle in degrees
/// (hue-rotate). Negative factors are treated as 0, proportions clamp to 0..1.
struct FilterOp {
  FilterKind kind = FilterKind::Brightness;
  double amount = 1.0;
  bool operator==(const FilterOp&) const = default;
};

/// A 3x3 colour matrix (row-major), applied to RGB column vectors.
using ColorMatrix = std::array<float, 9>;

ColorMatrix saturateMatrix(double s);
ColorMatrix grayscaleMatrix(double amount);
ColorMatrix sepiaMatrix(double amount);
ColorMatrix hueRotateMatrix(double degrees);

/// The byte table of a per-channel function (brightness or contrast).
Lut channelFilterLut(FilterOp op);

/// Applies a chain of filter functions in order to `src` into `dst` (may alias).
/// Consecutive per-channel functions are folded into one table, which gives the
/// same bytes as running them one by one. Alpha is copied.
void applyFilterChain(ConstImageView src, ImageView dst, std::span<const FilterOp> chain);

/// Applies one colour matrix to every pixel (rounded, clamped); alpha copied.
void applyColorMatrix(ConstImageView src, ImageView dst, const ColorMatrix& m);

// ---------------------------------------------------------------------------
// Blurs

/// Box blur of every channel (alpha included) with a (2r+1)-square window whose
/// cost does not depend on r. The window is clipped to the image: each output
/// is the mean of the pixels of the window that lie inside. r <= 0 copies.
/// `dst` may alias `src`.
void boxBlur(ConstImageView src, ImageView dst, int radius);

/// `boxBlur` as an operator record (the radius truncated to whole pixels).
struct BoxBlurParams {
  double radius = 0;
  bool operator==(const BoxBlurParams&) const = default;
  static constexpr auto schema() {
    return schema::table("BoxBlurParams", 1,
                         schema::number("radius", &BoxBlurParams::radius, 0, 1000));
  }
};
inline void boxBlur(ConstImageView src, ImageView dst, const BoxBlurParams& p) {
  boxBlur(src, dst, static_cast<int>(p.radius));
}

/// Box blur of a float plane with the same semantics as `boxBlur`.
void boxBlurPlane(const Plane& src, Plane& dst, int radius);

/// Gaussian blur with the semantics of the canvas `filter: blur(sigma px)` drawn
/// over the unblurred image: the image is blurred with standard deviation
/// `sigma` as if transparent outside its bounds (premultiplied), and the result
/// is composited source-over onto the unblurred image. Sigma below 2 uses the
/// exact Gaussian kernel (3 sigma); larger sigma uses the three-box
/// approximation of the Filter Effects definition. sigma <= 0 copies.
/// `dst` may alias `src`. Memory: one float RGBA copy of the image.
void gaussianBlur(ConstImageView src, ImageView dst, double sigma);

/// `gaussianBlur` as an operator record.
struct GaussianBlurParams {
  double sigma = 0;
  bool operator==(const GaussianBlurParams&) const = default;
  static constexpr auto schema() {
    return schema::table("GaussianBlurParams", 1,
                         schema::number("sigma", &GaussianBlurParams::sigma, 0, 1000));
  }
};
inline void gaussianBlur(ConstImageView src, ImageView dst, const GaussianBlurParams& p) {
  gaussianBlur(src, dst, p.sigma);
}

/// Gaussian blur of a float plane (edge values replicated), exact kernel up to
/// 3 sigma; for blurs of masks and luma planes.
void gaussianBlurPlane(const Plane& src, Plane& dst, double sigma);

// ---------------------------------------------------------------------------
// Resampling

/// Resizes `src` into `dst` (any sizes, each at least 1). Shrinking uses area
/// averaging (each destination pixel is the exact coverage-weighted mean of the
/// source pixels under it), enlarging uses bilinear interpolation with
/// pixel-centre alignment and edge clamping. All four channels are resampled
/// (colour weighted by alpha is not applied; page images are opaque).
void resize(ConstImageView src, ImageView dst);

/// "Draw at a smaller size with high-quality smoothing and draw back": shrinks
/// to `smallW` x `smallH` (each clamped to at least 1) and enlarges back to the
/// size of `src`, into `dst` (same size as `src`, may alias).
void downUpBlur(ConstImageView src, ImageView dst, int smallW, int smallH);

// ---------------------------------------------------------------------------
// Colour conversions

/// Byte HSV: h on the half-degree scale 0..180, s and v on 0..255 (floats).
struct HsvB {
  float h = 0, s = 0, v = 0;
};
HsvB rgbToHsvByte(float r, float g, float b);
/// Inverse of `rgbToHsvByte`; the channels are not rounded.
void hsvByteToRgb(const HsvB& hsv, float& r, float& g, float& b);

/// Standard HSV to RGB: h in degrees (any value, wrapped), s and v in 0..1;
/// returns channels 0..1.
std::array<double, 3> hsvToRgb(double hDegrees, double s, double v);

/// CIE L*a*b* (D65) of an sRGB byte colour.
struct Lab {
  double l = 0, a = 0, b = 0;
};
Lab srgbToLab(std::uint8_t r, std::uint8_t g, std::uint8_t b);

// ---------------------------------------------------------------------------
// Seeded noise

/// A counter-based noise source: the value at an index depends only on the seed
/// and the index, so effects are repeatable and can be computed in any order.
class Noise {
 public:
  explicit Noise(std::uint64_t seed) : seed_(seed) {}
  /// 32 uniformly distributed bits.
  std::uint32_t bits(std::uint64_t index) const;
  /// Uniform in [0, 1).
  float uniform(std::uint64_t index) const { return (bits(index) >> 8) * (1.f / 16777216.f); }
  /// Standard normal (mean 0, deviation 1), from two uniforms (Box-Muller).
  float gaussian(std::uint64_t index) const;

 private:
  std::uint64_t seed_;
};

}  // namespace norvan
