// /expand: a larger canvas with the border filled from the photo itself.
#include "http/errors.hpp"
#include "ops/expand_ops.hpp"
#include "routes/routes.hpp"

namespace norvan::server {

void registerExpandRoutes(App& app) {
  app.postImage("/expand", [](RequestContext& ctx) {
    // The factor is required and must lie in 1 to 2; a missing or out-of-range value throws here,
    // before the photo is decoded.
    const double factor = ctx.form().requiredNumber("factor", 1, 2);
    const DecodedImage img = ctx.image();
    const cv::Size big = expandedSize(img.rgba.size(), factor);
    // The product is taken in 64 bits so that width times height cannot overflow int, and the
    // limit is checked before expandCanvas does any work.
    if (static_cast<std::int64_t>(big.width) * big.height > ctx.options().maxPixels)
      throw HttpError(413, "field \"factor\": the expanded image would be " +
                               std::to_string(big.width) + "x" + std::to_string(big.height) +
                               ", above this server's limit of " +
                               std::to_string(ctx.options().maxPixels) + " pixels");
    return ImageReply{expandCanvas(img.rgba, factor)};
  });
}

}  // namespace norvan::server
