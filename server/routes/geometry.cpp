// /lens and /perspective.
#include "http/schema_form.hpp"
#include "ops/geometry_ops.hpp"
#include "routes/routes.hpp"

namespace norvan::server {

void registerGeometryRoutes(App& app) {
  app.postImage("/lens", [](RequestContext& ctx) {
    const Form& f = ctx.form();
    LensOpParams p;
    // Three lens fields are read; in a pair, the second name is the form field used in place of
    // the record's own name, e.g. vignette_fix and ca.
    p.lens = readRecord<norvan::LensParams>(
        f, {{"distortion"}, {"vignetteFix", "vignette_fix"}, {"aberration", "ca"}});
    // Crop lock stays on unless the form turns it off; midpoint defaults to 50, the middle of its
    // 0 to 100 range.
    p.cropLock = f.flag("crop_lock", true);
    p.lensBlur = f.number("lens_blur", 0, 100, 0);
    p.midpoint = f.number("midpoint", 0, 100, 50);
    return ImageReply{applyLens(ctx.image().rgba, p)};
  });

  app.postImage("/perspective", [](RequestContext& ctx) {
    const auto p = readRecord<norvan::PerspectiveParams>(
        ctx.form(), {{"vertical"}, {"horizontal"}, {"rotate"}});
    return ImageReply{applyPerspective(ctx.image().rgba, p)};
  });
}

}  // namespace norvan::server
