// Geometry of the frame: exact quarter turns and mirrors, the cut of a crop
// box, and rotation by any angle about the centre with transparent corners.
//
// Everything here is one inverse mapping: each destination pixel asks which
// point of the source it shows. When that point always falls on a pixel centre
// (turns, mirrors, cuts, angles that are whole quarter turns) pixels are copied
// exactly; otherwise they are sampled bilinearly, and parts of the destination
// whose source lies outside the image fade to transparent over one pixel.
// Memory: the destination only, plus one copy of the source when a same-size
// operator runs in place.
#pragma once

#include "norvan/core.hpp"
#include "norvan/schema.hpp"

namespace norvan {

// ---------------------------------------------------------------------------
// Same-size operators

struct RotateParams {
  double angle = 0;  ///< degrees, clockwise on screen, about the image centre
  bool operator==(const RotateParams&) const = default;

  static constexpr auto schema() {
    using P = RotateParams;
    return schema::table("RotateParams", 1, schema::number("angle", &P::angle, -360, 360));
  }
};

/// Rotates `src` by `p.angle` about its centre ((W-1)/2, (H-1)/2) onto a
/// canvas of the same size, without scaling. Corners that uncover no source
/// become transparent (0, 0, 0, 0). `dst` must be the size of `src` and may
/// alias it. A non-finite angle counts as 0.
void rotateImage(ConstImageView src, ImageView dst, const RotateParams& p);

struct FlipParams {
  bool vertical = false;  ///< mirror top to bottom; left to right otherwise
  bool operator==(const FlipParams&) const = default;

  static constexpr auto schema() {
    using P = FlipParams;
    return schema::table("FlipParams", 1, schema::flag("vertical", &P::vertical));
  }
};

/// Mirrors `src` into `dst` (same size; may alias). Exact.
void flipImage(ConstImageView src, ImageView dst, const FlipParams& p);

// ---------------------------------------------------------------------------
// Reframing: turn, mirror, straighten and cut in one pass

/// An angle as whole clockwise quarter turns (0..3) and the rest, in
/// -45 <= rest < 45 degrees (the angle slider's wrap): 90 is one quarter turn
/// and no rest, 720 is none, 95 is one quarter turn and 5, 45 is one quarter
/// turn and -45. Non-finite angles count as 0.
struct TurnSplit {
  int quarters = 0;
  double rest = 0;
};
TurnSplit splitAngle(double degrees);

/// A rectangle in whole pixels.
struct PixelRect {
  int x = 0;
  int y = 0;
  int width = 0;
  int height = 0;
  bool operator==(const PixelRect&) const = default;
};

/// The pixels of a box given as fractions of a `width` x `height` frame:
/// x = round(fx·W), y = round(fy·H), w = max(1, round(fw·W)),
/// h = max(1, round(fh·H)), rounded half away from zero, then kept inside the
/// frame: the size is cut to the frame and the corner moved back so that
/// x + w <= W and y + h <= H (two halves that both round up would otherwise
/// reach W + 1). Non-finite fractions count as the whole frame.
PixelRect cutRect(int width, int height, double fx, double fy, double fw, double fh);

struct FrameParams {
  double quarters = 0;  ///< clockwise quarter turns, applied first (0..3)
  bool flipH = false;   ///< then mirrored left to right
  bool flipV = false;   ///< and top to bottom
  double angle = 0;     ///< then rotated about the turned frame's centre, degrees
  double x = 0;         ///< then cut: the box as fractions of the turned frame
  double y = 0;
  double w = 1;
  double h = 1;
  bool operator==(const FrameParams&) const = default;

  static constexpr auto schema() {
    using P = FrameParams;
    using schema::number;
    return schema::table("FrameParams", 1, number("quarters", &P::quarters, 0, 3),
                         schema::flag("flipH", &P::flipH), schema::flag("flipV", &P::flipV),
                         number("angle", &P::angle, -360, 360), number("x", &P::x, 0, 1),
                         number("y", &P::y, 0, 1), number("w", &P::w, 0, 1),
                         number("h", &P::h, 0, 1));
  }
};

/// The rectangle of the turned frame that reframe() keeps for a `width` x
/// `height` source: its size is the size of the result.
PixelRect frameCut(int width, int height, const FrameParams& p);

/// Turns `src` by whole quarters (the sides swap for odd ones), mirrors it,
/// rotates it by `p.angle` about the centre of the turned frame without
/// scaling, and writes the rectangle frameCut() gives into `dst`, which must
/// have that size and must not overlap `src`. Quarters are taken modulo 4 and
/// rounded; the exact parts are exact. Returns false, writing nothing, when
/// `dst` has the wrong size.
bool reframe(ConstImageView src, ImageView dst, const FrameParams& p);

}  // namespace norvan
