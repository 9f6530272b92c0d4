// Texture-preserving merge: a processed image takes back the fine texture of
// the image it was made from, where the processing did not change its tone.
#pragma once

#include "norvan/core.hpp"
#include "norvan/schema.hpp"

namespace norvan {

struct TextureMergeParams {
  double radius = 4;  ///< 0.5..64: canvas blur radius that splits tone from texture
  bool gated = true;  ///< true: where the tone moved by 10 or more, the result stands
  bool operator==(const TextureMergeParams&) const = default;

  static constexpr auto schema() {
    using P = TextureMergeParams;
    return schema::table("TextureMergeParams", 1, schema::number("radius", &P::radius, 0.5, 64),
                         schema::flag("gated", &P::gated));
  }
};

/// `src` holds two images of one size, stacked: the image that was sent in
/// the top half and the processed result in the bottom half (an odd or
/// one-row height copies `src` unchanged). With B the canvas blur of `radius`,
/// each colour channel of the top half of `dst` becomes
///   B(result) + (sent - B(sent)) x w, clamped to 0..255,
/// with w = 1 when not gated, else w = clamp(1 - d/10, 0, 1) where d is the
/// mean over R, G, B of |B(result) - B(sent)|. Its alpha is the sent image's;
/// the bottom half keeps the result. `dst` may alias `src`.
/// Memory: two RGBA copies of one half.
void textureMerge(ConstImageView src, ImageView dst, const TextureMergeParams& p);

}  // namespace norvan
