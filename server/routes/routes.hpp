// Route groups. Each group registers its paths on the app; adding an endpoint
// is a handler that reads fields, calls an op and returns an image or JSON.
#pragma once

#include "http/app.hpp"

namespace norvan::server {

void registerStatusRoutes(App& app);    // /health, /capabilities, /portrait/gender, /face-mesh
void registerAnalysisRoutes(App& app);  // /analyze
void registerColorRoutes(App& app);     // /adjust, /auto-enhance, /color-match, /local-adjust
void registerDetailRoutes(App& app);    // /effects, /detail
void registerGeometryRoutes(App& app);  // /lens, /perspective
void registerExpandRoutes(App& app);    // /expand
void registerPresetRoutes(App& app);    // /upscale, /presets-vn
// /retouch, /blemish-remove, /face-enhance, the face group, /skin-tone,
// /hair-color, /redeye, /da-co-the, /body-pose
void registerPortraitRoutes(App& app);
/// What the portrait routes run, for /capabilities.
Json portraitCapabilities();

/// Every route of the server.
void registerAllRoutes(App& app);

}  // namespace norvan::server
