// Liveness, what this server can do, and the model-backed analyses it has no
// model for (answered honestly rather than guessed).
#include "http/errors.hpp"
#include "routes/routes.hpp"

namespace norvan::server {

void registerStatusRoutes(App& app) {
  app.getJson("/health", [](RequestContext&) { return Json::object({{"status", "ok"}}); });

  app.getJson("/capabilities", [](RequestContext&) {
    return Json::object({{"device", "cpu"},
                         {"sam", false},
                         {"lama", false},
                         {"face_mesh", false},
                         {"diffusion_engine", false},
                         // No outpainting model: /expand mirrors the photo into
                         // the new border and blurs it.
                         {"expand", "reflect-blur"},
                         {"portrait", portraitCapabilities()}});
  });

  // Telling gender or age from a face needs a trained model; without one the
  // page falls back to the "all" category, which is better than a guess.
  app.postJson("/portrait/gender", [](RequestContext& ctx) {
    ctx.form().file("file");
    return Json::object({{"ok", false}});
  });

  // Landmarks come from the page's own landmarker. Without a landmark model a
  // "no face" answer would be a lie the page caches, so this is a transient
  // failure instead.
  app.postJson("/face-mesh", [](RequestContext& ctx) -> Json {
    ctx.form().file("file");
    throw HttpError(503, "face landmarks are not available on this server");
  });
}

}  // namespace norvan::server
