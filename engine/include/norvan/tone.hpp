// Tone operators: the light bake and its filter factors, the Basic block's
// local steps (Dehaze, Texture, Clarity), white balance, levels, curves and
// the histograms and pixel readout of the tone widgets.
#pragma once

#include <array>
#include <cstdint>
#include <optional>

#include "norvan/core.hpp"

namespace norvan {

// ---------------------------------------------------------------------------
// Light bake

/// The eight light values of the param layer and the Basic block.
struct LightParams {
  double exposure = 0;     ///< -100..100, default 0
  double contrast = 0;     ///< -100..100, default 0
  double highlights = 0;   ///< -100..100, default 0 (positive brightens)
  double shadows = 0;      ///< -100..100, default 0 (positive brightens)
  double temperature = 0;  ///< -100..100, default 0
  double tint = 0;         ///< -100..100, default 0
  double saturation = 0;   ///< -100..100, default 0
  double vibrance = 0;     ///< -100..100, default 0
  bool operator==(const LightParams&) const = default;
};

/// Factors of the brightness, contrast and saturate functions of the light
/// filter, each rounded to three decimals and never below 0 (the functions are
/// undefined for negative amounts).
struct FilterFactors {
  double brightness = 1, contrast = 1, saturate = 1;
  bool operator==(const FilterFactors&) const = default;
};
FilterFactors adjFilterFactors(const LightParams& p);

/// The light bake: brightness -> contrast -> saturate with the factors above,
/// each rounded and clamped to bytes, then the temperature/tint offsets
/// (red + 0.306 tp, green - 0.306 tn, blue - 0.306 tp) rounded and clamped.
/// `dst` may alias `src`; alpha is copied. Allocates nothing per pixel.
void lightBake(ConstImageView src, ImageView dst, const LightParams& p);

/// Size of the light preview canvas: the stage's long side in device pixels
/// (ceil), clamped to 640..2048 (640 when the stage has no size); an image
/// whose long side fits keeps its size, otherwise both sides scale down and
/// round (at least 1).
struct Size {
  int width = 0, height = 0;
  bool operator==(const Size&) const = default;
};
Size previewSize(int imageW, int imageH, double stageW, double stageH, double devicePixelRatio);

// ---------------------------------------------------------------------------
// Basic block

/// The Basic block's fourteen sliders.
struct BasicParams {
  double temp = 0, tint = 0, exposure = 0, contrast = 0;  ///< -100..100
  double brightness = 0;                                  ///< -100..100, adds 0.5x to exposure
  double highlights = 0, shadows = 0;                     ///< -100..100
  double white = 0, black = 0;                  ///< -100..100, add 0.6x to highlights / shadows
  double texture = 0, clarity = 0, dehaze = 0;  ///< 0..100
  double vibrance = 0, saturation = 0;          ///< -100..100
  bool operator==(const BasicParams&) const = default;
};

/// The light values the Basic block bakes with.
LightParams basicLight(const BasicParams& p);

/// Local Dehaze fallback, d in 0..100: dark-channel airlight from a sample of
/// pixels, then (c - wA) / (1 - w) with w = d/100 * 0.62. In place.
void dehazeLocal(ImageView img, double d);

/// Adds (Y(p) - Y(blur(p))) * amount to every colour channel, clamped, where the
/// blur is `downUpBlur` to round(W/factor) x round(H/factor) (at least 1).
void lumaDetail(ImageView img, double factor, double amount);

/// Local Texture fallback, t in 0..100 (factor 4, amount t/100 * 1.9). In place.
void textureLocal(ImageView img, double t);

/// Local Clarity fallback, c in 0..100 (factor max(10, round(min(W,H)*0.06)),
/// amount c/100 * 1.2). In place.
void clarityLocal(ImageView img, double c);

// ---------------------------------------------------------------------------
// White balance

struct WhiteBalance {
  int temp = 0, tint = 0;
  bool operator==(const WhiteBalance&) const = default;
};

/// The white-balance presets of the selector, in its order (as shot, Auto,
/// Daylight, Shade, Tungsten, Fluorescent). Auto has no fixed values: nullopt.
std::optional<WhiteBalance> whiteBalancePreset(int row);

/// Grey-world balance: the image drawn 160 pixels wide (height in proportion,
/// at least 1), mean R, G, B; Temp = -(R - B)/0.612, Tint = (G - (R+B)/2)/0.306,
/// each rounded and clamped to -100..100.
WhiteBalance autoWhiteBalance(ConstImageView img);

/// Per-channel gains of the eyedropper at full-resolution pixel (x, y): mean of
/// the 5x5 block whose top-left is (x-2, y-2) (not below 0, clipped to the
/// image), t = (R+G+B)/3, gains t/R, t/G, t/B (a zero mean gives gain 1).
std::array<double, 3> eyedropperGains(ConstImageView img, int x, int y);

/// Multiplies each colour channel by its gain, capped at 255 (rounded).
void applyGains(ConstImageView src, ImageView dst, const std::array<double, 3>& gains);

// ---------------------------------------------------------------------------
// Levels

/// One channel of a levels store, in percent of full scale.
struct LevelsChannel {
  double b = 0;     ///< input black 0..100
  double w = 100;   ///< input white 0..100
  double g = 100;   ///< gamma x 100 (30..250 in practice)
  double o0 = 0;    ///< output low 0..100
  double o1 = 100;  ///< output high 0..100
  bool operator==(const LevelsChannel&) const = default;
  bool identity() const { return b == 0 && w == 100 && g == 100 && o0 == 0 && o1 == 100; }
};

struct LevelsStore {
  LevelsChannel rgb, r, g, b;
  bool operator==(const LevelsStore&) const = default;
  bool identity() const { return rgb.identity() && r.identity() && g.identity() && b.identity(); }
};

/// The 256-entry table of one levels channel (`_sltLut`). A white point at or
/// below the black point is moved to black + 1%.
Lut levelsLut(const LevelsChannel& c);

/// The three final tables of a store: master first, then the channel's.
std::array<Lut, 3> levelsTables(const LevelsStore& s);

/// Applies a levels store (`_crLevels`, `_crSltData`); an identity store copies.
void applyLevels(ConstImageView src, ImageView dst, const LevelsStore& s);

/// Midtones box value (-1..1) to gamma x 100, and back.
double midtonesToGamma(double midtones);
double gammaToMidtones(double gammaTimes100);

// ---------------------------------------------------------------------------
// Curves

/// The fixed inputs of every five-point curve.
inline constexpr std::array<double, 5> kCurveInputs{0, 64, 128, 191, 255};
using CurvePoints = std::array<double, 5>;
inline constexpr CurvePoints kIdentityCurve{0, 64, 128, 191, 255};

/// Linear interpolation on the segment of xs containing v; the last output when
/// none does (`_interp`).
double curveInterp(const std::array<double, 5>& xs, const CurvePoints& ys, double v);

/// The table of a five-point curve (`_lut255`).
Lut curveLut(const CurvePoints& ys);

/// A curve store: master, optional brightness channel, then the three channels.
struct CurveStore {
  CurvePoints rgb = kIdentityCurve;
  std::optional<CurvePoints> lum;
  CurvePoints r = kIdentityCurve, g = kIdentityCurve, b = kIdentityCurve;
  bool operator==(const CurveStore&) const = default;
};

/// The three channel tables of a store (`_curveLut3`).
std::array<Lut, 3> curveTables(const CurveStore& s);

/// Applies a curve store (`_crCurve`).
void applyCurve(ConstImageView src, ImageView dst, const CurveStore& s);

/// The five points set by the level handles black b, mid m, white w (0..255).
CurvePoints levelHandleCurve(double black, double mid, double white);

/// Tone-zone values (-100..100) of highlights, lights, darks, shadows.
struct ToneZones {
  double hi = 0, li = 0, da = 0, sh = 0;
  bool operator==(const ToneZones&) const = default;
};

/// The five points of a channel after the tone-zone sliders, from its zone base.
CurvePoints applyToneZones(const CurvePoints& base, const ToneZones& z);

/// The zone base re-derived after a manual point drag: points minus zone deltas.
CurvePoints toneZoneBase(const CurvePoints& points, const ToneZones& z);

// ---------------------------------------------------------------------------
// Histograms and readout

enum class HistChannel : std::uint8_t { Luma, Red, Green, Blue };

/// Histogram of the levels widget: the image scaled so that its long side is at
/// most 220, counts per bin (luma bins are truncated Rec. 601 luma), the peak
/// over bins 1..254 (at least 1, so an image of only black and white draws
/// full-height extreme bins rather than dividing by zero) and each bin's drawn
/// height min(1, count/peak)^0.62.
struct LevelsHistogram {
  std::array<std::uint32_t, 256> counts{};
  std::uint32_t peak = 1;
  std::array<float, 256> heights{};
};
LevelsHistogram levelsHistogram(ConstImageView img, HistChannel ch);

/// Colour-panel histogram: image drawn 360 pixels wide; R, G, B smoothed 1-2-1
/// and normalised by the largest smoothed bin of the three (0..1); luma counts.
struct PanelHistogram {
  std::array<float, 256> r{}, g{}, b{};
  std::array<std::uint32_t, 256> luma{};
};
PanelHistogram panelHistogram(ConstImageView img);

/// Pixel readout: CIE L*a*b* (D65) of an sRGB pixel, each rounded.
struct LabReadout {
  int l = 0, a = 0, b = 0;
  bool operator==(const LabReadout&) const = default;
};
LabReadout labReadout(std::uint8_t r, std::uint8_t g, std::uint8_t b);

}  // namespace norvan
