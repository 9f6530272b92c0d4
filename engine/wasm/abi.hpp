// The flat C interface of the engine, exported from engine.wasm and linked
// natively by the parity tool. Images cross as tightly packed RGBA8 buffers in
// linear memory and are processed in place; parameters are arrays of doubles
// whose layout is listed next to each entry (and mirrored in web/engine).
// Entries return 0 on success and a negative value on bad arguments.
#pragma once

#include <cstddef>
#include <cstdint>

#if defined(__wasm__)
#define NORVAN_EXPORT(name) __attribute__((export_name(#name)))
#else
#define NORVAN_EXPORT(name)
#endif

extern "C" {

NORVAN_EXPORT(norvan_alloc) std::uint8_t* norvan_alloc(std::size_t bytes);
NORVAN_EXPORT(norvan_free) void norvan_free(std::uint8_t* p);

/// p: exposure, contrast, highlights, shadows, temperature, tint, saturation, vibrance.
NORVAN_EXPORT(norvan_light_bake)
int norvan_light_bake(std::uint8_t* rgba, int w, int h, const double* p);

/// p: count, then count pairs (kind, amount); kind 0 brightness, 1 contrast,
/// 2 saturate, 3 grayscale, 4 sepia, 5 hue-rotate.
NORVAN_EXPORT(norvan_filter_chain)
int norvan_filter_chain(std::uint8_t* rgba, int w, int h, const double* p);

/// luts: 768 bytes, the red, green and blue tables.
NORVAN_EXPORT(norvan_apply_lut3)
int norvan_apply_lut3(std::uint8_t* rgba, int w, int h, const std::uint8_t* luts);

/// p: radius.
NORVAN_EXPORT(norvan_box_blur)
int norvan_box_blur(std::uint8_t* rgba, int w, int h, const double* p);
/// p: sigma.
NORVAN_EXPORT(norvan_gaussian_blur)
int norvan_gaussian_blur(std::uint8_t* rgba, int w, int h, const double* p);

/// Encodes the image as PNG; returns its length (negative on failure). The
/// bytes stay at norvan_png_data() until the next encode.
NORVAN_EXPORT(norvan_png_encode) int norvan_png_encode(const std::uint8_t* rgba, int w, int h);
NORVAN_EXPORT(norvan_png_data) const std::uint8_t* norvan_png_data();

/// p: the fourteen Basic sliders: temp, tint, exposure, contrast, brightness,
/// highlights, shadows, white, black, texture, clarity, dehaze, vibrance,
/// saturation; then three flags (1 = the server already did texture, clarity,
/// dehaze, so the local step is skipped). The light bake and the local steps.
NORVAN_EXPORT(norvan_basic) int norvan_basic(std::uint8_t* rgba, int w, int h, const double* p);

/// p: four channels rgb, r, g, b of (b, w, g, o0, o1).
NORVAN_EXPORT(norvan_levels) int norvan_levels(std::uint8_t* rgba, int w, int h, const double* p);

/// p: has-lum flag, then five channels rgb, lum, r, g, b of five outputs each.
NORVAN_EXPORT(norvan_curve) int norvan_curve(std::uint8_t* rgba, int w, int h, const double* p);

/// p: eight bands (red, orange, yellow, green, aqua, blue, purple, magenta) of (h, s, l).
NORVAN_EXPORT(norvan_hsl) int norvan_hsl(std::uint8_t* rgba, int w, int h, const double* p);

/// p: rh, rs, gh, gs, bh, bs.
NORVAN_EXPORT(norvan_calibration)
int norvan_calibration(std::uint8_t* rgba, int w, int h, const double* p);

/// p: relative flag, then nine bands (red, yellow, green, cyan, blue, magenta,
/// white, neutral, black) of (c, m, y, k).
NORVAN_EXPORT(norvan_selective)
int norvan_selective(std::uint8_t* rgba, int w, int h, const double* p);

/// p: blend, balance, then zones sh, mid, hi of (h, s, lightness), then global (h, s, l).
NORVAN_EXPORT(norvan_grade) int norvan_grade(std::uint8_t* rgba, int w, int h, const double* p);

/// p: look index (-1 none, in the order of the look table), amount 0..100,
/// profile (0 Standard, 1 B&W, 2 Basic).
NORVAN_EXPORT(norvan_look) int norvan_look(std::uint8_t* rgba, int w, int h, const double* p);

/// White balance and gains. out: temp, tint.
NORVAN_EXPORT(norvan_auto_white_balance)
int norvan_auto_white_balance(const std::uint8_t* rgba, int w, int h, double* out);
/// p: x, y; out: three gains. Then norvan_apply_gains with p: three gains.
NORVAN_EXPORT(norvan_eyedropper_gains)
int norvan_eyedropper_gains(const std::uint8_t* rgba, int w, int h, const double* p, double* out);
NORVAN_EXPORT(norvan_apply_gains)
int norvan_apply_gains(std::uint8_t* rgba, int w, int h, const double* p);

/// p: channel (0 luma, 1 red, 2 green, 3 blue); out: 256 heights, then peak.
NORVAN_EXPORT(norvan_levels_histogram)
int norvan_levels_histogram(const std::uint8_t* rgba, int w, int h, const double* p, double* out);
/// out: r, g, b (256 each, normalised), then luma counts (256).
NORVAN_EXPORT(norvan_panel_histogram)
int norvan_panel_histogram(const std::uint8_t* rgba, int w, int h, double* out);
}
