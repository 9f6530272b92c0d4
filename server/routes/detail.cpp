// /effects and /detail.
#include "ops/detail_ops.hpp"
#include "routes/routes.hpp"

namespace norvan::server {

void registerDetailRoutes(App& app) {
  // Each effect ranges from 0 to 100 and defaults to 0, so a form holding only the photo reaches
  // applyEffects with every strength at zero.
  app.postImage("/effects", [](RequestContext& ctx) {
    const Form& f = ctx.form();
    EffectsParams p;
    p.clarity = f.number("clarity", 0, 100, 0);
    p.sharpen = f.number("sharpen", 0, 100, 0);
    p.vignette = f.number("vignette", 0, 100, 0);
    p.grain = f.number("grain", 0, 100, 0);
    return ImageReply{applyEffects(ctx.image().rgba, p)};
  });

  app.postImage("/detail", [](RequestContext& ctx) {
    const Form& f = ctx.form();
    // This follows the same pattern as /effects: three strengths in 0 to 100, each zero when its
    // field is absent.
    DetailParams p;
    p.denoise = f.number("denoise", 0, 100, 0);
    p.texture = f.number("texture", 0, 100, 0);
    p.dehaze = f.number("dehaze", 0, 100, 0);
    return ImageReply{applyDetail(ctx.image().rgba, p)};
  });
}

}  // namespace norvan::server
