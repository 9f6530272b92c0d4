// Tone operators: the light bake and its filter factors, the Basic block's
// local steps (Dehaze, Texture, Clarity), white balance, levels, curves and
// the histograms of the tone widgets. (The widgets' own maths, such as handle
// positions and the pixel readout, lives with the page in web/engine/tone-math.ts.)
#pragma once

#include <array>
#include <cstdint>
#include <optional>

#include "norvan/core.hpp"
#include "norvan/schema.hpp"

namespace norvan {

// ---------------------------------------------------------------------------
// Light bake

/// The eight light values of the param layer and the Basic block. Positive
/// highlights and shadows brighten.
struct LightParams {
  double exposure = 0, contrast = 0, highlights = 0, shadows = 0;
  double temperature = 0, tint = 0, saturation = 0, vibrance = 0;
  bool operator==(const LightParams&) const = default;

  static constexpr auto schema() {
    using P = LightParams;
    using schema::number;
    return schema::table(
        "LightParams", 1, number("exposure", &P::exposure, -100, 100),
        number("contrast", &P::contrast, -100, 100),
        number("highlights", &P::highlights, -100, 100), number("shadows", &P::shadows, -100, 100),
        number("temperature", &P::temperature, -100, 100), number("tint", &P::tint, -100, 100),
        number("saturation", &P::saturation, -100, 100),
        number("vibrance", &P::vibrance, -100, 100));
  }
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

// ---------------------------------------------------------------------------
// Basic block

/// The Basic block's fourteen sliders. Brightness adds half of itself to
/// exposure; white and black add 0.6 of themselves to highlights and shadows.
struct BasicParams {
  double temp = 0, tint = 0, exposure = 0, contrast = 0, brightness = 0;
  double highlights = 0, shadows = 0, white = 0, black = 0;
  double texture = 0, clarity = 0, dehaze = 0;
  double vibrance = 0, saturation = 0;
  bool operator==(const BasicParams&) const = default;

  static constexpr auto schema() {
    using P = BasicParams;
    using schema::number;
    return schema::table(
        "BasicParams", 1, number("temp", &P::temp, -100, 100), number("tint", &P::tint, -100, 100),
        number("exposure", &P::exposure, -100, 100), number("contrast", &P::contrast, -100, 100),
        number("brightness", &P::brightness, -100, 100),
        number("highlights", &P::highlights, -100, 100), number("shadows", &P::shadows, -100, 100),
        number("white", &P::white, -100, 100), number("black", &P::black, -100, 100),
        number("texture", &P::texture, 0, 100), number("clarity", &P::clarity, 0, 100),
        number("dehaze", &P::dehaze, 0, 100), number("vibrance", &P::vibrance, -100, 100),
        number("saturation", &P::saturation, -100, 100));
  }
};

/// The light values the Basic block bakes with.
LightParams basicLight(const BasicParams& p);

/// Local steps that the processing server has already applied to the image, so
/// that the local fallback skips them.
struct LocalSteps {
  bool texture = false, clarity = false, dehaze = false;
  bool operator==(const LocalSteps&) const = default;

  static constexpr auto schema() {
    using P = LocalSteps;
    return schema::table("LocalSteps", 1, schema::flag("texture", &P::texture),
                         schema::flag("clarity", &P::clarity), schema::flag("dehaze", &P::dehaze));
  }
};

/// One render of the Basic block: its sliders and the steps already done. (The
/// page's record of this shape is called BasicParams.)
struct BasicRender {
  BasicParams sliders;
  LocalSteps serverDone;
  bool operator==(const BasicRender&) const = default;

  static constexpr auto schema() {
    using P = BasicRender;
    return schema::table("BasicRender", 1, schema::nested("", &P::sliders),
                         schema::nested("serverDone", &P::serverDone));
  }
};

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

/// The Basic block: the light bake of `basicLight`, then the local Dehaze,
/// Texture and Clarity steps, each unless `serverDone` says it is done. `dst`
/// may alias `src`.
void applyBasic(ConstImageView src, ImageView dst, const BasicRender& r);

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

/// `applyGains` as an operator record. The eyedropper's gains t/R, t/G, t/B
/// stay within 0..255 for byte channels.
struct GainParams {
  std::array<double, 3> gains{1, 1, 1};
  bool operator==(const GainParams&) const = default;
  static constexpr auto schema() {
    return schema::table("GainParams", 1, schema::tuple("gains", &GainParams::gains, 0, 255));
  }
};
inline void applyGains(ConstImageView src, ImageView dst, const GainParams& p) {
  applyGains(src, dst, p.gains);
}

// ---------------------------------------------------------------------------
// Levels

/// One channel of a levels store, in percent of full scale: input black `b`
/// and white `w`, gamma x 100 `g`, output low `o0` and high `o1`.
struct LevelsChannel {
  double b = 0, w = 100, g = 100, o0 = 0, o1 = 100;
  bool operator==(const LevelsChannel&) const = default;
  bool identity() const { return b == 0 && w == 100 && g == 100 && o0 == 0 && o1 == 100; }

  static constexpr auto schema() {
    using P = LevelsChannel;
    using schema::number;
    return schema::table("LevelsChannel", 1, number("b", &P::b, 0, 100), number("w", &P::w, 0, 100),
                         number("g", &P::g, 30, 250), number("o0", &P::o0, 0, 100),
                         number("o1", &P::o1, 0, 100));
  }
};

struct LevelsStore {
  LevelsChannel rgb, r, g, b;
  bool operator==(const LevelsStore&) const = default;
  bool identity() const { return rgb.identity() && r.identity() && g.identity() && b.identity(); }

  static constexpr auto schema() {
    using P = LevelsStore;
    using schema::nested;
    return schema::table("LevelsStore", 1, nested("rgb", &P::rgb), nested("r", &P::r),
                         nested("g", &P::g), nested("b", &P::b));
  }
};

/// The 256-entry table of one levels channel (`_sltLut`). A white point at or
/// below the black point is moved to black + 1%.
Lut levelsLut(const LevelsChannel& c);

/// The three final tables of a store: master first, then the channel's.
std::array<Lut, 3> levelsTables(const LevelsStore& s);

/// Applies a levels store (`_crLevels`, `_crSltData`); an identity store copies.
void applyLevels(ConstImageView src, ImageView dst, const LevelsStore& s);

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

  static constexpr auto schema() {
    using P = CurveStore;
    using schema::tuple;
    return schema::table("CurveStore", 1, tuple("rgb", &P::rgb, 0, 255, "CurvePoints"),
                         schema::optionalTuple("lum", &P::lum, 0, 255, "CurvePoints"),
                         tuple("r", &P::r, 0, 255, "CurvePoints"),
                         tuple("g", &P::g, 0, 255, "CurvePoints"),
                         tuple("b", &P::b, 0, 255, "CurvePoints"));
  }
};

/// The three channel tables of a store (`_curveLut3`).
std::array<Lut, 3> curveTables(const CurveStore& s);

/// Applies a curve store (`_crCurve`).
void applyCurve(ConstImageView src, ImageView dst, const CurveStore& s);

// ---------------------------------------------------------------------------
// Histograms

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

}  // namespace norvan
