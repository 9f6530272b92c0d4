/*
 * Registers every route group on one app in a fixed order, each group adding its own paths and
 * handlers.
 */
#include "routes/routes.hpp"

namespace norvan::server {

void registerAllRoutes(App& app) {
  registerStatusRoutes(app);
  registerAnalysisRoutes(app);
  registerColorRoutes(app);
  registerDetailRoutes(app);
  registerGeometryRoutes(app);
  registerExpandRoutes(app);
  registerPresetRoutes(app);
  registerPortraitRoutes(app);
}

}  // namespace norvan::server
