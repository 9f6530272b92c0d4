/*
 * Lens correction and perspective correction for RGBA images, sharing one clamped bilinear
 * sampler. lensCorrect maps each output pixel to a source point moved by radial distortion and
 * zoom, sampling red and blue at slightly different radii from green and brightening toward the
 * corners. lensCropZoom bisects for a zoom at which that map stays inside the frame.
 * perspectiveHomography moves the four corners, solves an 8x8 linear system for the 3x3 map from
 * output to source, and warpHomography applies it pixel by pixel.
 */
#include "norvan/geometry.hpp"

#include <algorithm>
#include <cmath>

namespace norvan {
namespace {

constexpr double kDistortionScale = 0.30;
constexpr double kVignetteGain = 0.95;
constexpr double kAberrationScale = 0.006;
constexpr double kKeystoneScale = 0.30;
// A pivot below this means the corner system is singular, and perspectiveHomography gives up with
// nullopt.
constexpr double kPivotFloor = 1e-11;
// Tolerance in source pixels for positions just outside the frame in warpHomography.
constexpr double kEdgeSlack = 1e-7;

// The two columns and two rows around a sample point, with the fractions toward x1 and y1; on the
// last column or row x1 equals x0, so all the weight falls on one pixel.
struct Bilinear {
  int x0, y0, x1, y1;
  float fx, fy;
};

// Sample position clamped to the image, as the page's canvas code does.
inline Bilinear clampedTap(double x, double y, int w, int h) {
  // Clamping first keeps x non-negative, so the int cast is a floor, and keeps every index in
  // range: x = -3.2 becomes column 0 with fx = 0.
  x = std::clamp(x, 0.0, static_cast<double>(w - 1));
  y = std::clamp(y, 0.0, static_cast<double>(h - 1));
  Bilinear t;
  t.x0 = static_cast<int>(x);
  t.y0 = static_cast<int>(y);
  t.x1 = std::min(t.x0 + 1, w - 1);
  t.y1 = std::min(t.y0 + 1, h - 1);
  t.fx = static_cast<float>(x - t.x0);
  t.fy = static_cast<float>(y - t.y0);
  return t;
}

// Blends channel c (byte offset 0..3 of RGBA) along x in both rows, then along y, unrounded: a =
// 0, b = 100, fx = 0.25 gives top = 25.
inline float sampleChannel(ConstImageView img, const Bilinear& t, int c) {
  const std::uint8_t* r0 = img.row(t.y0);
  const std::uint8_t* r1 = img.row(t.y1);
  const float a = r0[t.x0 * 4 + c], b = r0[t.x1 * 4 + c];
  const float d = r1[t.x0 * 4 + c], e = r1[t.x1 * 4 + c];
  const float top = a + (b - a) * t.fx;
  const float bottom = d + (e - d) * t.fx;
  return top + (bottom - top) * t.fy;
}

}  // namespace

// Exact comparisons, so any nonzero value takes the full resampling path.
bool lensIsIdentity(const LensParams& p) {
  return p.distortion == 0 && p.vignetteFix == 0 && p.aberration == 0 && p.zoom == 1;
}

void lensCorrect(ConstImageView src, ImageView dst, const LensParams& p) {
  const int w = src.width, h = src.height;
  // An empty source or a size mismatch leaves dst untouched.
  if (src.empty() || dst.width != w || dst.height != h) return;
  if (lensIsIdentity(p)) {
    // Copies 4 * w bytes per row, so the source and destination strides may differ and padding is
    // not touched.
    for (int y = 0; y < h; ++y) std::copy_n(src.row(y), std::size_t{4} * w, dst.row(y));
    return;
  }
  const double kd = p.distortion / 100.0 * kDistortionScale;
  const double vg = p.vignetteFix / 100.0;
  const double ca = p.aberration / 100.0 * kAberrationScale;
  // The centre (w - 1) / 2 sits between pixel centres symmetrically, and radius reaches a corner
  // pixel, so rn2 is 1 at the corners when zoom is 1.
  const double cx = (w - 1) / 2.0, cy = (h - 1) / 2.0;
  const double radius = std::hypot(cx, cy);
  // radius is 0 only for a 1x1 image; invR2 = 0 then keeps rn2 at 0 instead of dividing by zero.
  const double invR2 = radius > 0 ? 1.0 / (radius * radius) : 0.0;
  for (int y = 0; y < h; ++y) {
    std::uint8_t* out = dst.row(y);
    // Zoom scales the offset from the centre, so a zoom below 1 samples nearer the centre and
    // enlarges the picture.
    const double dy = (y - cy) * p.zoom;
    for (int x = 0; x < w; ++x) {
      const double dx = (x - cx) * p.zoom;
      const double rn2 = (dx * dx + dy * dy) * invR2;
      // With kd = 0.3 and rn2 = 0.25 (halfway to a corner), f = 1.075.
      const double f = 1 + kd * rn2;
      // The vignette gain grows with rn2: vignetteFix 100 gives 1.95 at a corner and 1 at the
      // centre.
      const float gain = static_cast<float>(1 + kVignetteGain * vg * rn2);
      // For positive ca, red samples at f * (1 - ca) and blue at f * (1 + ca) around green's f, so
      // the channels are pulled apart radially; a negative ca swaps the directions.
      const Bilinear tr = clampedTap(cx + dx * f * (1 - ca), cy + dy * f * (1 - ca), w, h);
      const Bilinear tg = clampedTap(cx + dx * f, cy + dy * f, w, h);
      const Bilinear tb = clampedTap(cx + dx * f * (1 + ca), cy + dy * f * (1 + ca), w, h);
      out[x * 4 + 0] = toByte(sampleChannel(src, tr, 0) * gain);
      out[x * 4 + 1] = toByte(sampleChannel(src, tg, 1) * gain);
      out[x * 4 + 2] = toByte(sampleChannel(src, tb, 2) * gain);
      // Alpha uses green's tap and no gain.
      out[x * 4 + 3] = toByte(sampleChannel(src, tg, 3));
    }
  }
}

// Returns 1 when the map already fits or the frame is under 2 pixels on a side; otherwise the
// largest zoom found by bisection down to 0.3.
double lensCropZoom(int width, int height, const LensParams& p) {
  if (width < 2 || height < 2) return 1.0;
  const double kd = p.distortion / 100.0 * kDistortionScale;
  // The absolute value covers both signs of aberration; the factor (1 + ca) below is the channel
  // sampled furthest out.
  const double ca = std::abs(p.aberration / 100.0 * kAberrationScale);
  const double cx = (width - 1) / 2.0, cy = (height - 1) / 2.0;
  // width and height are at least 2 here, so cx and cy are at least 0.5 and this never divides by
  // zero.
  const double invR2 = 1.0 / (cx * cx + cy * cy);
  // The outermost channel reaches furthest; the map is radial and, for the
  // allowed distortion range, grows monotonically with the zoom, so checking the
  // frame's border is enough and the zoom can be bisected.
  const auto fits = [&](double zoom) {
    // 256 steps give 257 points per edge, corners included.
    constexpr int kSteps = 256;
    for (int i = 0; i <= kSteps; ++i) {
      const double t = static_cast<double>(i) / kSteps;
      // Top, bottom, left and right edges as offsets from the centre, walked by t from one end to
      // the other.
      const double border[4][2] = {{-cx + 2 * cx * t, -cy},
                                   {-cx + 2 * cx * t, cy},
                                   {-cx, -cy + 2 * cy * t},
                                   {cx, -cy + 2 * cy * t}};
      for (const auto& d : border) {
        const double dx = d[0] * zoom, dy = d[1] * zoom;
        const double f = (1 + kd * (dx * dx + dy * dy) * invR2) * (1 + ca);
        // The 1e-9 margin lets a point mapped exactly onto the frame edge count as inside.
        if (std::abs(dx * f) > cx + 1e-9 || std::abs(dy * f) > cy + 1e-9) return false;
      }
    }
    return true;
  };
  // lo is never tested, so 0.3 is the smallest result even if no zoom fits.
  if (fits(1.0)) return 1.0;
  double lo = 0.3, hi = 1.0;
  // The interval starts 0.7 wide, so 17 halvings bring it under 1e-5, each a full border check.
  while (hi - lo > 1e-5) {
    const double mid = (lo + hi) / 2;
    (fits(mid) ? lo : hi) = mid;
  }
  // lo is the last zoom seen to fit, or the floor.
  return lo;
}

bool perspectiveIsIdentity(const PerspectiveParams& p) {
  return p.vertical == 0 && p.horizontal == 0 && p.rotate == 0 && p.scale == 0 && p.offsetX == 0 &&
         p.offsetY == 0;
}

// Corners are moved in coordinates centred on the frame (u and v in -0.5..0.5), then the map from
// moved corners back to the originals is solved; frames under 2 pixels or a singular system give
// nullopt.
std::optional<Homography> perspectiveHomography(int width, int height, const PerspectiveParams& p) {
  if (width < 2 || height < 2) return std::nullopt;
  // Slider 100 gives a keystone factor of 0.3.
  const double kv = p.vertical / 100.0 * kKeystoneScale;
  const double kh = p.horizontal / 100.0 * kKeystoneScale;
  const double theta = p.rotate * M_PI / 180.0;
  // scale 100 gives 1.5 and -100 gives 0.5; offsets of 100 shift by a fifth of the frame.
  const double sc = 1 + p.scale / 100.0 * 0.5;
  const double ox = p.offsetX / 100.0 * 0.2, oy = p.offsetY / 100.0 * 0.2;
  const double W1 = width - 1, H1 = height - 1;
  const double src[4][2] = {{0, 0}, {W1, 0}, {W1, H1}, {0, H1}};
  double dst[4][2];
  for (int i = 0; i < 4; ++i) {
    const double u = src[i][0] / W1 - 0.5, v = src[i][1] / H1 - 0.5;
    // With kv = 0.3 the top corners (v = -0.5) get u times 0.7 and the bottom ones times 1.3, so
    // the top edge narrows; kh does the same to v across columns.
    const double u2 = u * (1 + 2 * kv * v), v2 = v * (1 + 2 * kh * u);
    // Rotates about the centre, then scales and offsets.
    const double u3 = (u2 * std::cos(theta) - v2 * std::sin(theta)) * sc + ox;
    const double v3 = (u2 * std::sin(theta) + v2 * std::cos(theta)) * sc + oy;
    dst[i][0] = (u3 + 0.5) * W1;
    dst[i][1] = (v3 + 0.5) * H1;
  }
  // Eight equations in h0..h7: destination corner (x, y) maps to source (X, Y).
  double m[8][9] = {};
  // Each corner gives X * (h6 x + h7 y + 1) = h0 x + h1 y + h2 and the like for Y, rearranged into
  // two rows with the right side in column 8; h8 is fixed to 1.
  for (int i = 0; i < 4; ++i) {
    const double x = dst[i][0], y = dst[i][1], X = src[i][0], Y = src[i][1];
    double* a = m[2 * i];
    double* b = m[2 * i + 1];
    a[0] = x, a[1] = y, a[2] = 1, a[6] = -x * X, a[7] = -y * X, a[8] = X;
    b[3] = x, b[4] = y, b[5] = 1, b[6] = -x * Y, b[7] = -y * Y, b[8] = Y;
  }
  // Gauss-Jordan elimination with partial pivoting: the row with the largest magnitude in this
  // column becomes the pivot.
  for (int col = 0; col < 8; ++col) {
    int pivot = col;
    for (int r = col + 1; r < 8; ++r)
      if (std::abs(m[r][col]) > std::abs(m[pivot][col])) pivot = r;
    // Collinear or coincident moved corners leave no usable pivot.
    if (std::abs(m[pivot][col]) < kPivotFloor) return std::nullopt;
    if (pivot != col) std::swap(m[pivot], m[col]);
    const double inv = 1.0 / m[col][col];
    // Scaling the pivot row makes the diagonal 1, so once all columns are done column 8 holds
    // h0..h7.
    for (int k = col; k < 9; ++k) m[col][k] *= inv;
    for (int r = 0; r < 8; ++r) {
      // The pivot row itself is kept, and rows already 0 in this column need no work.
      if (r == col || m[r][col] == 0) continue;
      const double factor = m[r][col];
      for (int k = col; k < 9; ++k) m[r][k] -= factor * m[col][k];
    }
  }
  Homography h;
  for (int i = 0; i < 8; ++i) h[i] = m[i][8];
  // warpHomography divides by the third row's value, so fixing h8 = 1 only sets the scale of the
  // solution.
  h[8] = 1;
  return h;
}

// For each destination pixel the homography gives a source point; points outside the frame become
// transparent black, the rest are sampled bilinearly.
void warpHomography(ConstImageView src, ImageView dst, const Homography& h) {
  const int w = src.width, ht = src.height;
  if (src.empty() || dst.width != w || dst.height != ht) return;
  const double maxX = w - 1, maxY = ht - 1;
  for (int y = 0; y < ht; ++y) {
    std::uint8_t* out = dst.row(y);
    for (int x = 0; x < w; ++x) {
      std::uint8_t* px = out + x * 4;
      // den can be 0, which gives infinities or NaN that the range check below rejects.
      const double den = h[6] * x + h[7] * y + h[8];
      const double sx = (h[0] * x + h[1] * y + h[2]) / den;
      const double sy = (h[3] * x + h[4] * y + h[5]) / den;
      // A hair of slack keeps border pixels that land on the frame edge through
      // rounding error; NaN fails every comparison and lands here too.
      if (!(sx >= -kEdgeSlack && sx <= maxX + kEdgeSlack && sy >= -kEdgeSlack &&
            sy <= maxY + kEdgeSlack)) {
        // Alpha is cleared too, so the area outside the source is transparent.
        px[0] = px[1] = px[2] = px[3] = 0;
        continue;
      }
      const Bilinear t = clampedTap(sx, sy, w, ht);
      for (int c = 0; c < 4; ++c) px[c] = toByte(sampleChannel(src, t, c));
    }
  }
}

}  // namespace norvan
