// Colour operators: HSL bands, calibration, selective colour, colour grading,
// and the looks and profiles of the Filters block.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

#include "norvan/core.hpp"
#include "norvan/schema.hpp"

namespace norvan {

// ---------------------------------------------------------------------------
// HSL bands

/// One band's hue, saturation and lightness amounts.
struct HslBand {
  double h = 0, s = 0, l = 0;
  bool operator==(const HslBand&) const = default;
  bool active() const { return h != 0 || s != 0 || l != 0; }

  static constexpr auto schema() {
    using P = HslBand;
    using schema::number;
    return schema::table("HslBand", 1, number("h", &P::h, -100, 100), number("s", &P::s, -100, 100),
                         number("l", &P::l, -100, 100));
  }
};

/// The bands in order, and their centres on the half-degree hue scale.
inline constexpr std::array<std::string_view, 8> kHslBandNames{
    "red", "orange", "yellow", "green", "aqua", "blue", "purple", "magenta"};
inline constexpr std::array<float, 8> kHslCentres{0, 15, 25, 55, 85, 110, 135, 160};

struct HslParams {
  std::array<HslBand, 8> bands{};
  bool operator==(const HslParams&) const = default;

  static constexpr auto schema() {
    constexpr schema::Names bandNames{&schema::listOf<kHslBandNames>, "HSL_BANDS", "HslBandName"};
    return schema::table("HslParams", 1, schema::keyed("", &HslParams::bands, bandNames));
  }
};

/// A band as the operator uses it: centre on the 0..180 scale and amounts.
struct HslBandAt {
  float centre = 0;
  HslBand amounts;
};

/// The HSL band operator on byte HSV: each active band in order shifts hue by
/// up to 15 half-degrees, scales saturation by up to x2 and value by up to
/// +-70%, with weight falling linearly to 0 at 22 half-degrees from its centre;
/// later bands see the hue as shifted by earlier ones. No band copies.
void hslBandsApply(ConstImageView src, ImageView dst, std::span<const HslBandAt> bands);

/// `_crHsl`: the eight bands at their centres.
void applyHsl(ConstImageView src, ImageView dst, const HslParams& p);

/// Calibration sliders: hue and saturation of the red, green and blue primaries.
struct CalibrationParams {
  double redHue = 0, redSat = 0, greenHue = 0, greenSat = 0, blueHue = 0, blueSat = 0;
  bool operator==(const CalibrationParams&) const = default;

  static constexpr auto schema() {
    using P = CalibrationParams;
    using schema::number;
    return schema::table("CalibrationParams", 1, number("rh", &P::redHue, -100, 100),
                         number("rs", &P::redSat, -100, 100), number("gh", &P::greenHue, -100, 100),
                         number("gs", &P::greenSat, -100, 100),
                         number("bh", &P::blueHue, -100, 100),
                         number("bs", &P::blueSat, -100, 100));
  }
};

/// `_crCalibration`: the band operator with red (0), green (55) and blue (110).
void applyCalibration(ConstImageView src, ImageView dst, const CalibrationParams& p);

// ---------------------------------------------------------------------------
// Selective colour

enum class SelBand : std::uint8_t {
  Red,
  Yellow,
  Green,
  Cyan,
  Blue,
  Magenta,
  White,
  Neutral,
  Black
};

/// Weight 0..1 of a pixel (bytes) for a band (`_selWeight`).
double selWeight(SelBand band, double r, double g, double b);

/// CMYK-style amounts of a band.
struct Cmyk {
  double c = 0, m = 0, y = 0, k = 0;
  bool operator==(const Cmyk&) const = default;
  bool active() const { return c != 0 || m != 0 || y != 0 || k != 0; }

  static constexpr auto schema() {
    using P = Cmyk;
    using schema::number;
    return schema::table("Cmyk", 1, number("c", &P::c, -100, 100), number("m", &P::m, -100, 100),
                         number("y", &P::y, -100, 100), number("k", &P::k, -100, 100));
  }
};

/// The selective-colour bands in SelBand order.
inline constexpr std::array<std::string_view, 9> kSelBandNames{
    "red", "yellow", "green", "cyan", "blue", "magenta", "white", "neutral", "black"};

struct SelectiveParams {
  std::array<Cmyk, 9> bands{};  ///< in SelBand order
  bool relative = true;         ///< Relative (default) or Absolute
  bool operator==(const SelectiveParams&) const = default;

  static constexpr auto schema() {
    using P = SelectiveParams;
    constexpr schema::Names bandNames{&schema::listOf<kSelBandNames>, "SELECTIVE_BANDS",
                                      "SelectiveBandName"};
    return schema::table("SelectiveParams", 1, schema::flag("relative", &P::relative),
                         schema::keyed("bands", &P::bands, bandNames));
  }
};

/// `_crSelective`: every active band at once, deltas from the input pixel.
void applySelective(ConstImageView src, ImageView dst, const SelectiveParams& p);

// ---------------------------------------------------------------------------
// Colour grading

/// A grading wheel: hue in degrees, strength and lightness.
struct GradeZone {
  double hue = 0, strength = 0, lightness = 0;
  bool operator==(const GradeZone&) const = default;

  static constexpr auto schema() {
    using P = GradeZone;
    using schema::number;
    return schema::table("GradeZone", 1, number("h", &P::hue, 0, 360),
                         number("s", &P::strength, 0, 1), number("l", &P::lightness, -100, 100));
  }
};

struct GradeParams {
  GradeZone shadows, midtones, highlights, global;
  double blend = 50;
  double balance = 0;
  bool operator==(const GradeParams&) const = default;

  static constexpr auto schema() {
    using P = GradeParams;
    using schema::nested;
    return schema::table("GradeParams", 1, schema::number("blend", &P::blend, 0, 100),
                         schema::number("balance", &P::balance, -100, 100),
                         nested("sh", &P::shadows), nested("mid", &P::midtones),
                         nested("hi", &P::highlights), nested("gl", &P::global));
  }
};

inline constexpr double kGradeColour = 0.42;
inline constexpr double kGradeLuma = 0.16;

/// `_cgTint`: a zone's strength, lightness (slider / 100) and chroma vector
/// (the zone hue at full saturation minus its luma).
struct GradeTint {
  double strength = 0, lightness = 0;
  std::array<double, 3> chroma{};
};
GradeTint gradeTint(const GradeZone& z);

/// `_crGrade`: shadow/midtone/highlight tints weighted by luma, then the
/// global pass when the global zone has strength or lightness.
void applyGrade(ConstImageView src, ImageView dst, const GradeParams& p);

// ---------------------------------------------------------------------------
// Looks and profiles

/// A look: factors of the filter functions; NaN marks an absent parameter.
struct Look {
  std::string_view code;
  double s, c, b, h, e, g;
};

/// The 43 looks in table order (P, C, L, LS, V, B).
std::span<const Look> looks();
/// Their codes, in the same order.
std::span<const std::string_view> lookCodes();
/// The look with this code, or nullptr.
const Look* findLook(std::string_view code);

enum class Profile : std::uint8_t { Standard, BlackWhite, Basic };
/// The profiles' names, in enum order.
inline constexpr std::array<std::string_view, 3> kProfileNames{"Standard", "B&W", "Basic"};

/// The filter chain of a look at Amount 0..100 (grayscale, saturate, contrast,
/// brightness, hue-rotate, sepia; amounts rounded to three decimals, the angle
/// to one).
std::vector<FilterOp> lookChain(const Look& look, double amount);
/// The chain of a profile, always at full strength.
std::vector<FilterOp> profileChain(Profile p);

/// Profile chain then look chain (`look` may be null).
void applyLook(ConstImageView src, ImageView dst, const Look* look, double amount, Profile profile);

/// The Filters block's record: a look by its index in `looks()` (-1 none), its
/// Amount, and a profile by its index in `kProfileNames`.
struct LookParams {
  int look = -1;
  double amount = 80;
  int profile = 0;
  bool operator==(const LookParams&) const = default;

  static constexpr auto schema() {
    using P = LookParams;
    constexpr schema::Names codes{&lookCodes, "LOOK_CODES", "LookCode"};
    constexpr schema::Names profiles{&schema::listOf<kProfileNames>, "PROFILE_NAMES",
                                     "ProfileName"};
    return schema::table("LookParams", 1, schema::choice("look", &P::look, codes, true),
                         schema::number("amount", &P::amount, 0, 100),
                         schema::choice("profile", &P::profile, profiles, false));
  }
};

/// `applyLook` for a record; an index out of range counts as none (look) or
/// Standard (profile).
void applyLook(ConstImageView src, ImageView dst, const LookParams& p);

}  // namespace norvan
