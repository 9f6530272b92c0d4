// Local retouch kernels: small recolouring and smoothing operations that run on
// the bounding box of a facial or body region, each pixel weighted by the
// region's soft mask, plus the two displacement warps of the reshape sliders.
//
// Every kernel works in place on the RGB of the box, leaves alpha alone, clamps
// and rounds its results to bytes, and leaves a pixel untouched when its
// effective weight (mask x amount unless the kernel says otherwise) is at most
// 0.002 in magnitude. Y is Rec. 601 luma; "blur" is `gaussianBlur` (the canvas
// blur() drawn over the unblurred block), made on a copy of the box.
//
// Memory: a kernel allocates the blurred copies of the box it names (one or two
// RGBA images of the box's size) and nothing per pixel.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

#include "norvan/core.hpp"
#include "norvan/schema.hpp"

namespace norvan {

/// One weight 0..1 per pixel of the box, row-major (box width x box height).
/// An empty span weighs every pixel 1 (whole-frame regions).
using Weights = std::span<const float>;

/// True when `w` is empty or has one weight per pixel of `box`.
bool weightsFit(ConstImageView box, Weights w);

// ---------------------------------------------------------------------------
// Kernels. `a` is the amount (usually -1..1); radii are in pixels.

/// Edge-preserving surface blur: each channel moves toward blur(max(1, r)) by
/// a x mask x (1 - clamp(dd / threshold, 0, 1)), dd the RMS channel distance to
/// the blur, threshold 26 + (1 - clamp(keep, 0, 1)) x 60. Pixels with mask <=
/// 0.002 are skipped.
void smooth(ImageView box, Weights w, double a, double r, double keep = 0.4);

/// Blemish healing: toward blur(max(2, r)) + 0.55 (value - blur(1)).
void heal(ImageView box, Weights w, double a, double r);

/// Lightens toward white (weight > 0) or darkens toward black (< 0) by 0.75 x weight.
void dodgeBurn(ImageView box, Weights w, double a);

enum class ColorizeMode : int { Soft = 0, Multiply = 1, Hue = 2 };
inline constexpr std::array<std::string_view, 3> kColorizeModes{"soft", "multiply", "hue"};

/// Tints toward `colour` (RGB bytes) in one of three ways; see the source for each formula.
void colorize(ImageView box, Weights w, std::array<double, 3> colour, double a, ColorizeMode mode);

/// Teeth and eye-white whitening: toward the pixel's luma plus a lift of the shadows.
void whiten(ImageView box, Weights w, double a);

/// Saturation: Y + (value - Y)(1 + weight); negative amounts desaturate.
void sat(ImageView box, Weights w, double a);

/// Pulls red down toward (G + B) / 2 where red exceeds it.
void deRed(ImageView box, Weights w, double a);

/// Fine detail: value + (value - blur(2)) x weight x 2.2.
void texture(ImageView box, Weights w, double a);

/// Local contrast: value + (value - blur(max(3, r))) x weight x 1.6.
void clarity(ImageView box, Weights w, double a, double r = 12);

/// Moire removal: keeps each pixel's luma and takes the chroma of blur(3).
void demoire(ImageView box, Weights w, double a);

/// Colour unification: toward Y + the chroma of blur(max(4, r)); r <= 0 means
/// 0.05 x the box's longer side.
void unifyColor(ImageView box, Weights w, double a, double r = 0);

/// Evens the luma: every channel += (mean - Y(blur)) x weight, the mean of
/// Y(blur(max(6, r))) over pixels with mask > 0.05 (nothing when none); r <= 0
/// means 0.08 x the box's longer side.
void evenLuma(ImageView box, Weights w, double a, double r = 0);

/// Pixels brighter than their surroundings (blur(max(3, 0.02 x longer side)))
/// move toward the blur by clamp((Y - Y(blur)) / 60, 0, 1) x mask x a; mask <=
/// 0.01 is skipped.
void darkenBright(ImageView box, Weights w, double a);

/// The mirror of `darkenBright` for pixels darker than their surroundings
/// (blur radius max(3, 0.03 x longer side)).
void lightenDark(ImageView box, Weights w, double a);

/// A light spot at (cx, cy) with radius r, in box pixels.
struct Spot {
  double cx = 0, cy = 0, r = 0;
};

/// Catchlights: inside each spot value + (255 - value) x (1 - d/r)^3 x a x mask.
void catchlight(ImageView box, Weights w, double a, std::span<const Spot> spots);

/// Banding removal: toward blur(max(4, 0.012 x longer side)) by the weight, plus
/// seeded noise (uniform - 0.5) x 3.2 x weight, the same on the three channels.
void debanding(ImageView box, Weights w, double a, std::uint64_t seed);

/// Iris flare: twelve bright spokes in each circle (cx, cy, r = iris radius),
/// value + (255 - value) x |cos 6 theta|^6 x (d / r) x a x mask between 0.18 r and r.
void flare(ImageView box, Weights w, double a, std::span<const Spot> irises);

/// value := lerp(value, colour, weight).
void flattenTo(ImageView box, Weights w, double a, std::array<double, 3> colour);

/// The backdrop's dominant colour: every third pixel with mask >= 0.6, binned by
/// the top four bits of each channel; the mean of the fullest bin (the first of
/// equals), grey 128 when no pixel counts.
std::array<double, 3> dominantColour(ConstImageView box, Weights w);

// ---------------------------------------------------------------------------
// One kernel call as a record, for the WebAssembly interface and the page: the
// kernel by name and every argument any kernel takes (each kernel reads its own).

inline constexpr std::array<std::string_view, 18> kKernelNames{
    "smooth",       "heal",        "dodgeBurn",  "colorize",  "whiten",     "sat",
    "deRed",        "texture",     "clarity",    "demoire",   "unifyColor", "evenLuma",
    "darkenBright", "lightenDark", "catchlight", "debanding", "flattenTo",  "flare"};

struct KernelStep {
  int kernel = 0;
  double amount = 0;
  /// Radius in pixels; 0 takes the kernel's default (clarity 12, unifyColor and
  /// evenLuma from the box size).
  double radius = 0;
  double keep = 0.4;
  int mode = 0;
  std::array<double, 3> colour{128, 128, 128};
  /// flattenTo: use the dominant colour of the masked box instead of `colour`.
  bool dominant = false;
  /// catchlight and flare: up to two circles (cx, cy, r); r <= 0 is none.
  std::array<double, 6> spots{};
  double seed = 1;
  bool operator==(const KernelStep&) const = default;

  static constexpr auto schema() {
    using P = KernelStep;
    constexpr schema::Names kernels{&schema::listOf<kKernelNames>, "KERNEL_NAMES", "KernelName"};
    constexpr schema::Names modes{&schema::listOf<kColorizeModes>, "COLORIZE_MODES",
                                  "ColorizeMode"};
    return schema::table(
        "KernelStep", 1, schema::choice("kernel", &P::kernel, kernels, false),
        schema::number("amount", &P::amount, -4, 4), schema::number("radius", &P::radius, 0, 2000),
        schema::number("keep", &P::keep, 0, 1), schema::choice("mode", &P::mode, modes, false),
        schema::tuple("colour", &P::colour, 0, 255), schema::flag("dominant", &P::dominant),
        schema::tuple("spots", &P::spots, -100000, 100000),
        schema::number("seed", &P::seed, 0, 4294967295.0));
  }
};

/// Masks some recipes compute from the pixels themselves instead of a region:
/// `Dark` weighs 1 - Y/70 below Y 70 (pet eyes), `Mid` 1 where 25 < Y < 120.
enum class LumaGate : int { None = 0, Dark = 1, Mid = 2 };

/// The weights `gate` gives each pixel of the box, times `w` (empty: 1).
std::vector<float> gatedWeights(ConstImageView box, Weights w, LumaGate gate);

/// Runs one step on the box. A kernel index out of range does nothing.
void runKernel(ImageView box, Weights w, const KernelStep& step);

/// One step over a whole image with weight 1 (the operator form, `src` may be `dst`).
void applyKernelStep(ConstImageView src, ImageView dst, const KernelStep& step);

// ---------------------------------------------------------------------------
// Warps

/// A warp operation in the coordinates of the image it runs on. Push moves the
/// content along (dx, dy) x k near the centre; bloat with k > 0 magnifies around
/// the centre and with k < 0 shrinks it. Inside radius r the strength falls as
/// (1 - d/r)^2.
struct WarpOp {
  bool bloat = false;
  double cx = 0, cy = 0, r = 0, k = 0, dx = 0, dy = 0;
};

/// Inverse-mapped warp of the box: every pixel within some operation's radius
/// samples (bilinearly, from an unchanged copy) the point its operations send
/// it to, clamped inside the box; other pixels are left alone. Alpha moves with
/// the colour.
void warp(ImageView box, std::span<const WarpOp> ops);

enum class RsbResult { Done, Untouched, TooLarge };

/// The largest frame `rsbWarp` accepts.
inline constexpr long long kRsbMaxPixels = 30'000'000;

/// The bounded warp of the reshape controls: the displacements of all
/// operations are summed in a 16-bit fixed-point field (1/8 pixel, clamped to
/// +-32000) over the squares the operations reach, then the touched area is
/// resampled once from a copy grown by the largest displacement. Operations
/// with r <= 0.5, a non-finite value or a displacement under 0.05 pixels are
/// skipped. Frames over `kRsbMaxPixels` are refused untouched; `Untouched`
/// when no operation reached the image.
RsbResult rsbWarp(ImageView img, std::span<const WarpOp> ops);

}  // namespace norvan
