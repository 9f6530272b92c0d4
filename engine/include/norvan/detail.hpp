// Structure of the picture: the Detail section (sharpening, luminance noise
// reduction with detail recovery and local contrast, colour noise reduction),
// film grain, and the lens and perspective corrections as in-place operators.
//
// All keep the input's alpha: a cut-out or the transparent corners of a
// perspective warp stay transparent through later sections.
#pragma once

#include <cstdint>

#include "norvan/core.hpp"
#include "norvan/geometry.hpp"
#include "norvan/schema.hpp"

namespace norvan {

// ---------------------------------------------------------------------------
// Planes

/// Box blur of a float plane with edge values repeated (indices clamped): a
/// running mean of width 2r+1 along each row, then along each column, each
/// divided by 2r+1, with r = max(1, round(radius)). Cost does not depend on
/// the radius. `dst` may be `src`.
void boxBlurClamped(const Plane& src, Plane& dst, double radius);

/// Rec. 601 luma of every pixel of `img` into `out` (resized to fit).
void lumaPlane(ConstImageView img, Plane& out);

// ---------------------------------------------------------------------------
// Detail

/// The Detail section's nine sliders. With `denoised` the server has already
/// reduced the luminance noise: the image then holds two frames of equal
/// height, the server's result above the unreduced reference, and only the
/// upper frame is refined (the lower one is left as it is).
struct DetailSection {
  double sharpen = 0;         ///< 0..100
  double radius = 1;          ///< 0.5..3 pixels
  double sharpenDetail = 25;  ///< 0..100
  double denoise = 0;         ///< 0..100, luminance noise reduction
  double lumaDetail = 50;     ///< 0..100, detail recovered from the reference
  double lumaContrast = 0;    ///< 0..100, local contrast
  double colorNoise = 0;      ///< 0..100, colour noise reduction
  double colorDetail = 50;    ///< 0..100, chroma steps that survive
  double colorSmooth = 50;    ///< 0..100, radius of the chroma blur
  bool denoised = false;
  bool operator==(const DetailSection&) const = default;

  static constexpr auto schema() {
    using P = DetailSection;
    using schema::number;
    return schema::table(
        "DetailSection", 1, number("sharpen", &P::sharpen, 0, 100),
        number("radius", &P::radius, 0.5, 3), number("sharpenDetail", &P::sharpenDetail, 0, 100),
        number("denoise", &P::denoise, 0, 100), number("lumaDetail", &P::lumaDetail, 0, 100),
        number("lumaContrast", &P::lumaContrast, 0, 100),
        number("colorNoise", &P::colorNoise, 0, 100),
        number("colorDetail", &P::colorDetail, 0, 100),
        number("colorSmooth", &P::colorSmooth, 0, 100), schema::flag("denoised", &P::denoised));
  }
};

/// Local luminance noise reduction, s = denoise/100: B = `downUpBlur` to
/// round(W/f) x round(H/f) (each at least 1), f = 1 + 2s; per pixel
/// e = |Y - Y(B)|, keep = min(1, e/(6 + 18s)), each colour channel moves
/// toward B by (1 - keep)·s. Edges whose luma step reaches the threshold are
/// untouched. `dst` may alias `src`; alpha copied.
void denoiseLocal(ConstImageView src, ImageView dst, double denoise);

/// The Detail section in YCbCr (full range), reference = the image before
/// noise reduction: detail recovery (Y moves back toward the reference's luma
/// where its local deviation from a radius-2 box mean reaches
/// 3 + (100 - lumaDetail)/100·17), then sharpening, local contrast and colour
/// noise reduction; results rounded and clamped, alpha kept. Recovery runs
/// before sharpening so that sharpened edges are not reset to the reference.
/// `dst` may alias `src`. Memory: up to four float planes of the image.
void applyDetailSection(ConstImageView src, ImageView dst, const DetailSection& p);

// ---------------------------------------------------------------------------
// Grain

struct GrainParams {
  double amount = 0;       ///< 0..100
  double shadows = 30;     ///< 0..100, weight of the grain in the shadows
  double midtones = 50;    ///< 0..100
  double highlights = 15;  ///< 0..100
  double size = 10;        ///< 1..100: grains are max(1, size/10) pixels across
  double roughness = 15;   ///< 0..100: pushes grain values toward the extremes
  double color = 10;       ///< 0..100: independence of the three channels
  double seed = 0;         ///< which grain; a new seed draws new grain
  bool operator==(const GrainParams&) const = default;

  static constexpr auto schema() {
    using P = GrainParams;
    using schema::number;
    return schema::table(
        "GrainParams", 1, number("amount", &P::amount, 0, 100),
        number("shadows", &P::shadows, 0, 100), number("midtones", &P::midtones, 0, 100),
        number("highlights", &P::highlights, 0, 100), number("size", &P::size, 1, 100),
        number("roughness", &P::roughness, 0, 100), number("color", &P::color, 0, 100),
        number("seed", &P::seed, 0, 4294967295.0));
  }
};

/// Film grain: a noise plane of round(W/size) x round(H/size) byte cells
/// (one value for all channels when colour is 0), enlarged bilinearly when
/// size > 1.2 and by nearest cell otherwise; each value n = noise/255 - 0.5 is
/// shaped to sign(n)·min(1, 2|n|)^(1/(1+3k))·0.5, mixed toward its luma by
/// 1 - colour/100, and added with strength 72·amount/100 times the tonal
/// weight of the pixel's luma (shadows to midtones to highlights). Zero weights
/// or amount leave the pixels as they are. `dst` may alias `src`; alpha kept.
void applyGrain(ConstImageView src, ImageView dst, const GrainParams& p);

// ---------------------------------------------------------------------------
// Geometry as operators

/// `lensCorrect` that may run in place (the source is copied when `dst`
/// aliases it); an identity record copies.
void lensOperator(ConstImageView src, ImageView dst, const LensParams& p);

/// The perspective homography and warp, in place allowed; an identity record,
/// a degenerate transform or a frame under 2 pixels wide or high copies.
void perspectiveOperator(ConstImageView src, ImageView dst, const PerspectiveParams& p);

}  // namespace norvan
