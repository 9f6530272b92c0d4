// /adjust, /auto-enhance, /color-match, /local-adjust.
#include "http/errors.hpp"
#include "http/schema_form.hpp"
#include "ops/color_ops.hpp"
#include "routes/routes.hpp"

namespace norvan::server {

void registerColorRoutes(App& app) {
  app.postImage("/adjust", [](RequestContext& ctx) {
    // The LightParams fields are read from the form through their schema, so this handler names
    // none of them.
    const auto p = readRecord<norvan::LightParams>(ctx.form());
    return ImageReply{adjustLight(ctx.image().rgba, p)};
  });

  app.postImage("/auto-enhance", [](RequestContext& ctx) {
    // The page probes this path with an empty form; that must stay a 400.
    const double strength = ctx.form().number("strength", 0, 1, 1);
    return ImageReply{autoEnhance(ctx.image().rgba, strength)};
  });

  app.postImage("/color-match", [](RequestContext& ctx) {
    // Strength defaults to 1 when absent; the photo comes from the default file field and the
    // reference from the field ref, and both are decoded before matching.
    const double strength = ctx.form().number("strength", 0, 1, 1);
    const DecodedImage image = ctx.image();
    const DecodedImage ref = ctx.image("ref");
    return ImageReply{colorMatch(image.rgba, ref.rgba, strength)};
  });

  app.postImage("/local-adjust", [](RequestContext& ctx) {
    const Form& f = ctx.form();
    LocalAdjustParams p;
    // The empty default marks a missing shape, which the next line turns into a 400, so shape is
    // the one required field of this route.
    const std::string shape = f.choice("shape", {"radial", "graduated"}, "");
    if (shape.empty()) throw badRequest("missing field \"shape\" (radial or graduated)");
    p.shape =
        shape == "radial" ? LocalAdjustParams::Shape::Radial : LocalAdjustParams::Shape::Graduated;
    p.invert = f.flag("invert", false);
    p.exposure = f.number("exposure", -100, 100, 0);
    p.contrast = f.number("contrast", -100, 100, 0);
    p.saturation = f.number("saturation", -100, 100, 0);
    p.temperature = f.number("temperature", -100, 100, 0);
    // Only the chosen shape's fields are read, and the other shape's members keep their
    // LocalAdjustParams defaults; the feather default differs by shape, 0.45 for radial and 0.35
    // for graduated.
    if (p.shape == LocalAdjustParams::Shape::Radial) {
      p.radius = f.number("radius", 0, 0.9, 0.5);
      p.feather = f.number("feather", 0, 1, 0.45);
    } else {
      p.angle = f.number("angle", -360, 360, 90);
      p.pos = f.number("pos", 0, 0.9, 0.5);
      p.feather = f.number("feather", 0, 1, 0.35);
    }
    return ImageReply{localAdjust(ctx.image().rgba, p)};
  });
}

}  // namespace norvan::server
