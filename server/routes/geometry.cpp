// /lens and /perspective.
#include "ops/geometry_ops.hpp"
#include "routes/routes.hpp"

namespace norvan::server {

void registerGeometryRoutes(App& app) {
  app.postImage("/lens", [](RequestContext& ctx) {
    const Form& f = ctx.form();
    LensOpParams p;
    p.lens.distortion = f.number("distortion", -100, 100, 0);
    p.lens.vignetteFix = f.number("vignette_fix", 0, 100, 0);
    p.lens.aberration = f.number("ca", -100, 100, 0);
    p.cropLock = f.flag("crop_lock", true);
    p.lensBlur = f.number("lens_blur", 0, 100, 0);
    p.midpoint = f.number("midpoint", 0, 100, 50);
    return ImageReply{applyLens(ctx.image().rgba, p)};
  });

  app.postImage("/perspective", [](RequestContext& ctx) {
    const Form& f = ctx.form();
    norvan::PerspectiveParams p;
    p.vertical = f.number("vertical", -100, 100, 0);
    p.horizontal = f.number("horizontal", -100, 100, 0);
    p.rotate = f.number("rotate", -15, 15, 0);
    return ImageReply{applyPerspective(ctx.image().rgba, p)};
  });
}

}  // namespace norvan::server
