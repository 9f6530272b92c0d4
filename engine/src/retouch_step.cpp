// A kernel call as a record: the dispatch behind the WebAssembly interface and
// the operator form that the browser parity test runs on whole images.
#include "retouch_pixels.hpp"

namespace norvan {

void runKernel(ImageView box, Weights w, const KernelStep& s) {
  const double a = s.amount, r = s.radius;
  switch (s.kernel) {
    case 0:
      return smooth(box, w, a, r, s.keep);
    case 1:
      return heal(box, w, a, r);
    case 2:
      return dodgeBurn(box, w, a);
    case 3: {
      // A mode outside 0..2 falls back to mode 0.
      const int m = s.mode >= 0 && s.mode <= 2 ? s.mode : 0;
      return colorize(box, w, s.colour, a, static_cast<ColorizeMode>(m));
    }
    case 4:
      return whiten(box, w, a);
    case 5:
      return sat(box, w, a);
    case 6:
      return deRed(box, w, a);
    case 7:
      return texture(box, w, a);
    case 8:
      // A radius that is not positive, including NaN, becomes 12.
      return clarity(box, w, a, r > 0 ? r : 12);
    case 9:
      return demoire(box, w, a);
    case 10:
      return unifyColor(box, w, a, r);
    case 11:
      return evenLuma(box, w, a, r);
    case 12:
      return darkenBright(box, w, a);
    case 13:
      return lightenDark(box, w, a);
    case 14: {
      // Six numbers make two spots of three each, in Spot's member order. A slot with a radius of
      // zero or less is skipped by eachInCircle.
      const Spot spots[2] = {{s.spots[0], s.spots[1], s.spots[2]},
                             {s.spots[3], s.spots[4], s.spots[5]}};
      return catchlight(box, w, a, spots);
    }
    case 15:
      // A negative seed is treated as 0.
      return debanding(box, w, a, static_cast<std::uint64_t>(s.seed >= 0 ? s.seed : 0));
    case 16:
      // With the dominant flag set, the fill colour is taken from the box itself rather than from
      // s.colour.
      return flattenTo(box, w, a, s.dominant ? dominantColour(box, w) : s.colour);
    case 17: {
      const Spot irises[2] = {{s.spots[0], s.spots[1], s.spots[2]},
                              {s.spots[3], s.spots[4], s.spots[5]}};
      return flare(box, w, a, irises);
    }
    default:
      return;
  }
}

void applyKernelStep(ConstImageView src, ImageView dst, const KernelStep& step) {
  // When the two views share a buffer the step runs in place; otherwise it runs on a copy. An
  // empty weight span means full strength on every pixel.
  if (src.data != dst.data) copyPixels(src, dst);
  runKernel(dst, {}, step);
}

}  // namespace norvan
