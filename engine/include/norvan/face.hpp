// Face module: the soft masks facial regions are made of. A mask is a float
// plane of alpha 0..1 over a box of the image; shapes are drawn into it in
// white with exact-area anti-aliasing (source-over), or erased with the same
// coverage (destination-out), then feathered with a Gaussian blur that treats
// everything outside the box as transparent (the canvas blur of a mask).
//
// The page describes a mask as a small program of drawing steps (landmarks
// and metrics stay in the page); `runMaskProgram` turns it into weights.
#pragma once

#include <cstdint>
#include <span>

#include "norvan/core.hpp"

namespace norvan::face {

struct Point {
  double x = 0, y = 0;
};

/// How a shape's coverage c meets the alpha a already there.
enum class Paint { Over, Erase };  // a + c(1 - a); a(1 - c)

/// A mask over a box whose top-left pixel is (x0, y0) of the image; shape
/// coordinates are in image pixels (pixel (i, j) covers [i, i+1) x [j, j+1)).
struct Mask {
  int x0 = 0, y0 = 0;
  Plane a;

  Mask() = default;
  Mask(int x, int y, int w, int h) : x0(x), y0(y), a(w, h) {}
};

/// Closed polygon, non-zero fill, coverage = the exact area of each pixel it
/// covers (overlapping parts of a self-crossing outline count once). Fewer
/// than three points draw nothing. Memory: one coverage row pair per row of
/// the polygon's extent inside the box.
void fillPolygon(Mask& m, std::span<const Point> pts, Paint paint = Paint::Over);

/// Filled ellipse with radii rx, ry (each raised to at least 1), turned by
/// `rotation` radians; drawn as a polygon fine enough that no vertex strays
/// more than 1/64 pixel from the true curve.
void fillEllipse(Mask& m, Point c, double rx, double ry, double rotation,
                 Paint paint = Paint::Over);

/// Open polyline of the given width with round joins and caps (a single point
/// draws a disc). Coverage is the clamped distance ramp w/2 - d + 1/2.
void strokePolyline(Mask& m, std::span<const Point> pts, double width, Paint paint = Paint::Over);

/// Gaussian feather of the mask's alpha with standard deviation `radius`
/// pixels, transparent outside the box; radius <= 0 does nothing. Below 2 the
/// exact kernel (3 sigma), above it three box blurs of the Filter Effects
/// sizes, so the cost does not grow with the radius.
void feather(Mask& m, double radius);

/// The skin colour test (YCbCr): 133 < Cr < 180 and 77 < Cb < 130.
bool isSkin(std::uint8_t r, std::uint8_t g, std::uint8_t b);

/// Steps of a mask program, as doubles: the op code, then its operands.
/// Points are (x, y) pairs in image pixels; `mode` 0 draws, 1 erases.
enum class Op : int {
  Poly = 1,         // mode, n, n points
  Ellipse = 2,      // mode, cx, cy, rx, ry, rotation
  Stroke = 3,       // mode, width, n, n points
  Feather = 4,      // radius
  Push = 5,         // start an empty layer over the same box
  PopTimes = 6,     // below × layer
  PopTimesNot = 7,  // k: below × (1 - min(1, k × layer))
  PopMinus = 8,     // max(0, below - layer)
  Skin = 9,         // mode: draw 1 where the image passes the skin test
  Fill = 10,        // v: every weight becomes v
  Red = 11,         // weight = red / 255 of the image (a mask handed over as pixels)
  NotSkin = 12,     // mode: draw 1 where the image fails the skin test
  Map = 13,         // kind: 1 gives 1 - a, 2 gives 4a(1 - a) (the edge of an alpha)
  Scale = 14,       // k: a becomes min(1, k a)
};

/// Outcome of `runMaskProgram`.
enum class MaskStatus : int {
  Ok = 0,
  BadProgram = -1,   // unknown op, missing operands, unbalanced layers, non-finite numbers
  NeedsPixels = -2,  // a step reads the image and none (or too small a one) was given
};

/// Runs a mask program over `m` (cleared first). `image` is the whole image
/// (pixels are read at box offset), needed only by Skin, NotSkin and Red.
MaskStatus runMaskProgram(std::span<const double> program, Mask& m, ConstImageView image);

}  // namespace norvan::face
