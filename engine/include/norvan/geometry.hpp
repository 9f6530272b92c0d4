// Geometry of the picture: lens corrections (radial distortion, vignette
// correction, lateral chromatic aberration) and the one-homography perspective
// transform of Transform Correction.
//
// Both work on straight RGBA8 images, read the source with bilinear sampling and
// write every pixel of a caller-provided destination of the same size. Neither
// allocates per pixel.
#pragma once

#include <array>
#include <optional>

#include "norvan/core.hpp"
#include "norvan/schema.hpp"

namespace norvan {

// ---------------------------------------------------------------------------
// Lens corrections

struct LensParams {
  double distortion = 0;   ///< positive samples further out (fixes barrel)
  double vignetteFix = 0;  ///< brightens toward the corners
  double aberration = 0;   ///< scales red and blue apart from green
  double zoom = 1;         ///< output offsets are multiplied by it (crop lock)
  bool operator==(const LensParams&) const = default;

  static constexpr auto schema() {
    using P = LensParams;
    using schema::number;
    return schema::table("LensParams", 1, number("distortion", &P::distortion, -100, 100),
                         number("vignetteFix", &P::vignetteFix, 0, 100),
                         number("aberration", &P::aberration, -100, 100),
                         number("zoom", &P::zoom, 0.3, 1));
  }
};

/// True when `p` leaves every pixel as it is.
bool lensIsIdentity(const LensParams& p);

/// Lens correction of `src` into `dst` (same size, must not alias).
///
/// With centre c = ((W-1)/2, (H-1)/2), R = |c| and, for an output pixel at
/// offset d from c, rn = |d·zoom| / R: f = 1 + kd·rn² (kd = distortion/100·0.30),
/// gain = 1 + 0.95·(vignetteFix/100)·rn². Red samples c + d·zoom·f·(1 - ca),
/// green c + d·zoom·f, blue c + d·zoom·f·(1 + ca) (ca = aberration/100·0.006),
/// each bilinearly with coordinates clamped to the image; colour channels are
/// multiplied by the gain and rounded. Alpha is sampled at the green position,
/// so opaque images stay opaque and cut-outs keep their transparency.
void lensCorrect(ConstImageView src, ImageView dst, const LensParams& p);

/// The largest zoom (at most 1) for which no output pixel of a `width` x
/// `height` image samples outside the source, for the distortion and aberration
/// of `p` (its zoom is ignored): the "crop lock" that hides the smeared border
/// positive distortion would otherwise show. Accurate to 1e-4.
double lensCropZoom(int width, int height, const LensParams& p);

// ---------------------------------------------------------------------------
// Perspective (Transform Correction)

struct PerspectiveParams {
  double vertical = 0;    ///< keystone along the vertical axis
  double horizontal = 0;  ///< keystone along the horizontal axis
  double rotate = 0;      ///< degrees
  double scale = 0;       ///< output scale 1 + scale/100·0.5
  double offsetX = 0;     ///< shift by offsetX/100·0.2 of the width
  double offsetY = 0;     ///< shift by offsetY/100·0.2 of the height
  bool operator==(const PerspectiveParams&) const = default;

  static constexpr auto schema() {
    using P = PerspectiveParams;
    using schema::number;
    return schema::table(
        "PerspectiveParams", 1, number("vertical", &P::vertical, -100, 100),
        number("horizontal", &P::horizontal, -100, 100), number("rotate", &P::rotate, -15, 15),
        number("scale", &P::scale, -100, 100), number("offsetX", &P::offsetX, -100, 100),
        number("offsetY", &P::offsetY, -100, 100));
  }
};

/// Row-major 3x3 homography with h[8] = 1, mapping output pixel coordinates to
/// source pixel coordinates.
using Homography = std::array<double, 9>;

/// True when `p` leaves every pixel as it is.
bool perspectiveIsIdentity(const PerspectiveParams& p);

/// The homography that maps the moved corners of a `width` x `height` frame
/// back onto the source corners. Each corner (x, y) goes to normalised
/// u = x/(W-1) - 0.5, v = y/(H-1) - 0.5, is keystoned (u·(1 + 2kv·v),
/// v·(1 + 2kh·u) with kv, kh = vertical, horizontal /100·0.30), rotated, scaled
/// and offset, and mapped back to pixels. Solved by Gauss-Jordan elimination
/// with partial pivoting; returns nothing when a pivot is below 1e-11 (a
/// degenerate transform) or the frame is narrower or shorter than 2 pixels.
std::optional<Homography> perspectiveHomography(int width, int height, const PerspectiveParams& p);

/// Warps `src` into `dst` (same size, must not alias) through `h`: each output
/// pixel samples the source at h·(x, y, 1) bilinearly; pixels whose source lies
/// outside 0..W-1 x 0..H-1 become transparent black (0, 0, 0, 0).
void warpHomography(ConstImageView src, ImageView dst, const Homography& h);

}  // namespace norvan
