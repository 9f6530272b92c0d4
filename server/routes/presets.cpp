// /upscale (the batch bar's enlarge-and-sharpen) and /presets-vn (the studio's
// retouch presets, the same file the page carries as its fallback).
#include "http/errors.hpp"
#include "ops/upscale_ops.hpp"
#include "routes/presets_vn_json.hpp"
#include "routes/routes.hpp"

namespace norvan::server {

void registerPresetRoutes(App& app) {
  app.postImage("/upscale", [](RequestContext& ctx) {
    const double scale = ctx.form().number("scale", 1, 4, 2);
    DecodedImage img = ctx.image();
    const cv::Size size = upscaledSize(img.rgba.size(), scale);
    const std::int64_t pixels = std::int64_t{size.width} * size.height;
    if (pixels > ctx.options().maxPixels)
      throw HttpError(413, "the upscaled image (" + std::to_string(size.width) + "x" +
                               std::to_string(size.height) +
                               ") would be above this server's limit of " +
                               std::to_string(ctx.options().maxPixels / 1000000) + " megapixels");
    // The result and the copy a PNG encoder keeps of it.
    ctx.reserve(pixels * 4 * 2, "the upscaled image (" + std::to_string(size.width) + "x" +
                                    std::to_string(size.height) + ")");
    return ImageReply{upscale(img.rgba, scale)};
  });

  // The file is sent as it is written: the page reads the same bytes from its
  // own copy when the server cannot be reached.
  app.http().Get("/presets-vn", [](const httplib::Request&, httplib::Response& res) {
    res.set_content(std::string(kPresetsVnJson), "application/json; charset=utf-8");
  });
}

}  // namespace norvan::server
