// The flat C interface of the engine, exported from engine.wasm and linked
// natively by the parity tool. Images cross as tightly packed RGBA8 buffers in
// linear memory and are processed in place. Entries return 0 on success and a
// negative value on bad arguments.
//
// The image operators of operators.hpp take their parameter record as an array
// of doubles in the order of its schema table (norvan/schema.hpp); the page
// packs it with the functions tools/schemagen generates. The entries below
// them are the few whose arguments are no record.
#pragma once

#include <cstddef>
#include <cstdint>

#include "operators.hpp"

#if defined(__wasm__)
#define NORVAN_EXPORT(name) __attribute__((export_name(#name)))
#else
#define NORVAN_EXPORT(name)
#endif

extern "C" {

NORVAN_EXPORT(norvan_alloc) std::uint8_t* norvan_alloc(std::size_t bytes);
NORVAN_EXPORT(norvan_free) void norvan_free(std::uint8_t* p);

#define NORVAN_DECLARE_OPERATOR(name, Record, fn) \
  NORVAN_EXPORT(norvan_##name) int norvan_##name(std::uint8_t* rgba, int w, int h, const double* p);
NORVAN_OPERATORS(NORVAN_DECLARE_OPERATOR)
#undef NORVAN_DECLARE_OPERATOR

/// p: count, then count pairs (kind, amount); kind 0 brightness, 1 contrast,
/// 2 saturate, 3 grayscale, 4 sepia, 5 hue-rotate.
NORVAN_EXPORT(norvan_filter_chain)
int norvan_filter_chain(std::uint8_t* rgba, int w, int h, const double* p);

/// luts: 768 bytes, the red, green and blue tables.
NORVAN_EXPORT(norvan_apply_lut3)
int norvan_apply_lut3(std::uint8_t* rgba, int w, int h, const std::uint8_t* luts);

/// Encodes the image as PNG; returns its length (negative on failure). The
/// bytes stay at norvan_png_data() until the next encode.
NORVAN_EXPORT(norvan_png_encode) int norvan_png_encode(const std::uint8_t* rgba, int w, int h);
NORVAN_EXPORT(norvan_png_data) const std::uint8_t* norvan_png_data();

/// CRC-32 of n bytes (the PNG and ZIP checksum) continuing from `crc` (0 to
/// start), so that a long file can be summed a slice at a time.
NORVAN_EXPORT(norvan_crc32)
std::uint32_t norvan_crc32(std::uint32_t crc, const std::uint8_t* data, std::size_t n);

/// The size norvan_reframe gives: p is a FrameParams record (norvan/transform.hpp)
/// in its flat layout; out: width, height.
NORVAN_EXPORT(norvan_frame_size)
int norvan_frame_size(int w, int h, const double* p, double* out);
/// Turns, mirrors, straightens and cuts `rgba` into `dst`, which holds the
/// norvan_frame_size of the result and must not overlap `rgba`.
NORVAN_EXPORT(norvan_reframe)
int norvan_reframe(const std::uint8_t* rgba, int w, int h, const double* p, std::uint8_t* dst);

/// Grey-world white balance; out: temp, tint.
NORVAN_EXPORT(norvan_auto_white_balance)
int norvan_auto_white_balance(const std::uint8_t* rgba, int w, int h, double* out);
/// p: x, y; out: three gains (for the apply_gains operator).
NORVAN_EXPORT(norvan_eyedropper_gains)
int norvan_eyedropper_gains(const std::uint8_t* rgba, int w, int h, const double* p, double* out);

/// p: channel (0 luma, 1 red, 2 green, 3 blue); out: 256 heights, then peak.
NORVAN_EXPORT(norvan_levels_histogram)
int norvan_levels_histogram(const std::uint8_t* rgba, int w, int h, const double* p, double* out);
/// out: r, g, b (256 each, normalised), then luma counts (256).
NORVAN_EXPORT(norvan_panel_histogram)
int norvan_panel_histogram(const std::uint8_t* rgba, int w, int h, double* out);

/// Retouch kernels on a region's box: weights (one float per pixel, or null for
/// 1 everywhere), p: count, a luma gate (0 none, 1 dark, 2 mid: see
/// gatedWeights), then count KernelStep records in their flat layout, run in
/// order.
NORVAN_EXPORT(norvan_retouch)
int norvan_retouch(std::uint8_t* rgba, int w, int h, const float* weights, const double* p);
/// p: count, then count operations (bloat 0 or 1, cx, cy, r, k, dx, dy).
NORVAN_EXPORT(norvan_warp) int norvan_warp(std::uint8_t* rgba, int w, int h, const double* p);
/// The bounded warp, p as for norvan_warp. Returns 0 when it warped, 1 when no
/// operation reached the image, 2 when the frame is too large (untouched).
NORVAN_EXPORT(norvan_rsb_warp)
int norvan_rsb_warp(std::uint8_t* rgba, int w, int h, const double* p);
/// Soft mask of a facial region: runs the mask program `prog` (norvan/face.hpp,
/// `n` doubles) over the box (x, y, bw, bh) of an imgW x imgH image and writes
/// bw * bh weights 0..1 to `out`. `rgba` (the whole image) may be null when no
/// step reads pixels. Returns 0, -1 on bad arguments or a bad program, -2 when
/// a step needs the pixels.
/// The box blur of a float plane in place (boxBlurClamped of norvan/detail.hpp):
/// window 2r+1 with r = max(1, round(radius)), edge values repeated.
NORVAN_EXPORT(norvan_box_blur_plane)
int norvan_box_blur_plane(float* values, int w, int h, double radius);
NORVAN_EXPORT(norvan_face_mask)
int norvan_face_mask(const std::uint8_t* rgba, int imgW, int imgH, const double* prog, int n, int x,
                     int y, int bw, int bh, float* out);
}
