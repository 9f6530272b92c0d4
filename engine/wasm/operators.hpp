// The image operators of the C interface, one line each: the entry's name
// (`norvan_<name>` in engine.wasm, `<name>` in the parity tool), its parameter
// record (whose schema table gives the flat layout) and the engine function,
// `void fn(ConstImageView src, ImageView dst, const Record&)`, run in place.
// The page calls an operator by its name in camelCase (light_bake: lightBake).
//
// Adding a line here exports the operator from engine.wasm, gives the page its
// TypeScript record and packing (tools/schemagen) and puts it under the
// browser parity test.
#pragma once

#include "norvan/colour.hpp"
#include "norvan/core.hpp"
#include "norvan/detail.hpp"
#include "norvan/looks_recommended.hpp"
#include "norvan/merge.hpp"
#include "norvan/retouch.hpp"
#include "norvan/tone.hpp"
#include "norvan/transform.hpp"

#define NORVAN_OPERATORS(X)                                        \
  X(light_bake, LightParams, lightBake)                            \
  X(basic, BasicRender, applyBasic)                                \
  X(levels, LevelsStore, applyLevels)                              \
  X(curve, CurveStore, applyCurve)                                 \
  X(hsl, HslParams, applyHsl)                                      \
  X(calibration, CalibrationParams, applyCalibration)              \
  X(selective, SelectiveParams, applySelective)                    \
  X(grade, GradeParams, applyGrade)                                \
  X(look, LookParams, applyLook)                                   \
  X(box_blur, BoxBlurParams, boxBlur)                              \
  X(gaussian_blur, GaussianBlurParams, gaussianBlur)               \
  X(rotate, RotateParams, rotateImage)                             \
  X(flip, FlipParams, flipImage)                                   \
  X(apply_gains, GainParams, applyGains)                           \
  X(retouch_step, KernelStep, applyKernelStep)                     \
  X(recommended_look, RecommendedLookParams, applyRecommendedLook) \
  X(detail, DetailSection, applyDetailSection)                     \
  X(grain, GrainParams, applyGrain)                                \
  X(lens, LensParams, lensOperator)                                \
  X(perspective, PerspectiveParams, perspectiveOperator)           \
  X(texture_merge, TextureMergeParams, textureMerge)
