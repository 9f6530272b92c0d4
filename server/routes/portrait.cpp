// Portrait retouching: skin, blemishes, face detail, the face-finishing group,
// hair colour, red eye, and the body-skin and body-pose analyses. All run the
// classical operations of ops/portrait_ops; none is a diffusion engine, so no
// reply carries X-Retouch-Engine.
#include <cmath>

#include "http/errors.hpp"
#include "ops/portrait_ops.hpp"
#include "routes/routes.hpp"

namespace norvan::server {
namespace {

// A face operation that finds nothing to do is a 422 the page shows as is.
template <class Op>
ImageReply faceReply(Op op) {
  // Only NothingToDo becomes a 422 carrying the op's message; any other exception passes through
  // unchanged.
  try {
    return ImageReply{op()};
  } catch (const NothingToDo& e) {
    throw HttpError(422, e.what());
  }
}

// This is the shared amount field of the face group and /skin-tone: it ranges from 0 to 1 and
// defaults to 0.5.
double amountField(const Form& f) {
  return f.number("amount", 0, 1, 0.5);
}

// Registers one amount-only face operation at path. The function pointer is captured by value, and
// the form is read before the photo is decoded.
void registerFaceGroup(App& app, const std::string& path, cv::Mat (*op)(const cv::Mat&, double)) {
  app.postImage(path, [op](RequestContext& ctx) {
    const double amount = amountField(ctx.form());
    const DecodedImage image = ctx.image();
    return faceReply([&] { return op(image.rgba, amount); });
  });
}

// Coordinates are rounded to whole pixels, and that carries the point's measured flag.
Json point(const BodyPoint& p) {
  return Json::object({{"x", std::round(p.x)}, {"y", std::round(p.y)}, {"that", p.measured}});
}

}  // namespace

// Fixed text for /capabilities that gives the method behind each portrait route; it does not
// inspect the ops.
Json portraitCapabilities() {
  return Json::object({
      {"retouch",
       "guided-filter frequency separation on skin found by colour around Haar face boxes; "
       "modes ai and diffusion run the same classical filter, classic keeps less texture"},
      {"blemish", "median-contrast spot detection on face skin, Telea inpainting"},
      {"face_enhance", "two-scale unsharp masking inside the face oval"},
      {"face_parts", "Haar eye cascade, face-box proportions, lip redness"},
      {"body_pose", "face-box proportions (no pose model)"},
  });
}

void registerPortraitRoutes(App& app) {
  app.postImage("/retouch", [](RequestContext& ctx) {
    const Form& f = ctx.form();
    RetouchParams p;
    p.amount = f.number("amount", 0, 1, 0.5);
    // The radius arrives as a real number in 0 to 50 and is rounded to the nearest integer with
    // halves away from zero, so 12.5 becomes 13.
    p.radius = static_cast<int>(std::lround(f.number("radius", 0, 50, 12)));
    // The three accepted names map to their enum values, and ai is the default.
    const std::string mode = f.choice("mode", {"ai", "diffusion", "classic"}, "ai");
    p.mode = mode == "classic"     ? RetouchParams::Mode::Classic
             : mode == "diffusion" ? RetouchParams::Mode::Diffusion
                                   : RetouchParams::Mode::Ai;
    p.smooth = f.number("smooth", 0, 1, 0);
    const DecodedImage image = ctx.image();
    // The mask is left default-constructed when no edit_mask part is sent; the empty check below
    // then passes nullptr instead of a mask.
    DecodedImage mask;
    if (f.optionalFile("edit_mask")) {
      mask = ctx.image("edit_mask");
      // The mask must have the photo's exact size; a mismatch, such as a 100x80 mask for a 640x480
      // photo, is a 400 that names both sizes.
      if (mask.rgba.size() != image.rgba.size())
        throw badRequest("edit_mask is " + std::to_string(mask.rgba.cols) + "x" +
                         std::to_string(mask.rgba.rows) + " but the photo is " +
                         std::to_string(image.rgba.cols) + "x" + std::to_string(image.rgba.rows) +
                         "; send a mask of the photo's size");
    }
    // Capturing by reference holds because faceReply calls the lambda before this handler returns.
    return faceReply(
        [&] { return retouchSkin(image.rgba, p, mask.rgba.empty() ? nullptr : &mask.rgba); });
  });

  app.postImage("/blemish-remove", [](RequestContext& ctx) {
    const DecodedImage image = ctx.image();
    return faceReply([&] { return removeBlemishes(image.rgba); });
  });

  app.postImage("/face-enhance", [](RequestContext& ctx) {
    const DecodedImage image = ctx.image();
    return faceReply([&] { return enhanceFaceDetail(image.rgba); });
  });

  // Each of these six routes takes only amount and the photo and goes through faceReply, so an op
  // that finds nothing to do yields a 422.
  registerFaceGroup(app, "/face-slim", &slimFaces);
  registerFaceGroup(app, "/teeth-whiten", &whitenTeeth);
  registerFaceGroup(app, "/eye-enhance", &enhanceEyes);
  registerFaceGroup(app, "/under-eye", &brightenUnderEyes);
  registerFaceGroup(app, "/de-shine", &removeShine);
  registerFaceGroup(app, "/rosy-skin", &addRosyCheeks);

  app.postImage("/skin-tone", [](RequestContext& ctx) {
    const Form& f = ctx.form();
    // The mode names map to SkinToneMode values, with glow as the default; amount uses the shared
    // 0 to 1 field.
    const std::string name = f.choice("mode", {"glow", "tan", "fair"}, "glow");
    const SkinToneMode mode = name == "tan"    ? SkinToneMode::Tan
                              : name == "fair" ? SkinToneMode::Fair
                                               : SkinToneMode::Glow;
    const double amount = amountField(f);
    const DecodedImage image = ctx.image();
    return faceReply([&] { return shiftSkinTone(image.rgba, mode, amount); });
  });

  app.postImage("/hair-color", [](RequestContext& ctx) {
    const Form& f = ctx.form();
    // Hue ranges from 0 to 360 with a default of 30; sat ranges from 0 to 2 with a default of 1.
    const double hue = f.number("hue", 0, 360, 30);
    const double sat = f.number("sat", 0, 2, 1);
    const DecodedImage image = ctx.image();
    return faceReply([&] { return recolourHair(image.rgba, hue, sat); });
  });

  app.postImage("/redeye", [](RequestContext& ctx) {
    const DecodedImage image = ctx.image();
    return faceReply([&] { return removeRedEye(image.rgba); });
  });

  // This route is not wrapped in faceReply; the body-skin mask image is returned directly.
  app.postImage("/da-co-the",
                [](RequestContext& ctx) { return ImageReply{bodySkinMask(ctx.image().rgba)}; });

  app.postJson("/body-pose", [](RequestContext& ctx) {
    const BodyPose p = estimateBodyPose(ctx.image().rgba);
    Json reply = Json::object({{"found", p.found}, {"w", p.w}, {"h", p.h}});
    // Without a detection, the reply holds only found, w, h and the reason under ly_do.
    if (!p.found) {
      reply.set("ly_do", p.reason);
      return reply;
    }
    // Nine body points, each with rounded coordinates and its measured flag.
    reply.set("moc", Json::object({{"co", point(p.neck)},
                                   {"vai", point(p.shoulder)},
                                   {"nguc", point(p.chest)},
                                   {"eo", point(p.waist)},
                                   {"hong", point(p.hip)},
                                   {"dui", point(p.thigh)},
                                   {"goi", point(p.knee)},
                                   {"bapchan", point(p.calf)},
                                   {"cochan", point(p.ankle)}}));
    reply.set("so_do", Json::object({{"nghieng_do", p.tiltDeg},
                                     {"rong_vai", std::round(p.shoulderWidth)},
                                     {"dai_than", std::round(p.torsoLength)}}));
    // The elbow objects carry rounded coordinates only, and that is fixed to false for the whole
    // arm group.
    reply.set("tay", Json::object({{"trai", Json::object({{"x", std::round(p.elbowLeft.x)},
                                                          {"y", std::round(p.elbowLeft.y)}})},
                                   {"phai", Json::object({{"x", std::round(p.elbowRight.x)},
                                                          {"y", std::round(p.elbowRight.y)}})},
                                   {"that", false}}));
    reply.set("method", "face-box proportions");
    return reply;
  });
}

}  // namespace norvan::server
