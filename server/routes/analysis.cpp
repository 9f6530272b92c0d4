// /analyze: faces, persons, pets and coverage of the imported photo.
#include <cmath>

#include "ops/analyze_ops.hpp"
#include "routes/routes.hpp"

namespace norvan::server {
namespace {

// Turns a rectangle into [left, top, right, bottom] with exclusive right and bottom, e.g. Rect(10,
// 20, 30, 40) gives [10, 20, 40, 60].
Json boxJson(const cv::Rect& r) {
  return Json::array({r.x, r.y, r.x + r.width, r.y + r.height});
}

// Rounds to one decimal place: 37.46 becomes 374.6, rounds to 375 and returns 37.5.
double percent(double v) {
  return std::round(v * 10) / 10;
}

}  // namespace

void registerAnalysisRoutes(App& app) {
  app.postJson("/analyze", [](RequestContext& ctx) {
    const DecodedImage image = ctx.image();
    const Analysis a = analyzePhoto(image.rgba);
    Json faces = Json::array();
    for (const auto& f : a.faces) faces.push(boxJson(f));
    Json pets = Json::array();
    for (const auto& p : a.pets)
      pets.push(
          Json::object({{"label", p.label}, {"label_vi", p.labelVi}, {"box", boxJson(p.box)}}));
    const int faceCount = static_cast<int>(a.faces.size());
    // Clothing counts as present only when a person was found and its coverage is at least 5; the
    // item list is always empty, and persons appears both in the summary and at the top level.
    return Json::object({
        {"summary", Json::object({{"faces", faceCount}, {"persons", a.persons}})},
        {"persons", a.persons},
        {"pets", pets},
        {"clothing", Json::object({{"present", a.persons > 0 && a.clothingCoverage >= 5},
                                   {"coverage", percent(a.clothingCoverage)},
                                   {"items", Json::array()}})},
        {"background", Json::object({{"coverage", percent(a.backgroundCoverage)}})},
        {"faces", faces},
        {"width", image.rgba.cols},
        {"height", image.rgba.rows},
        {"method", "haar-frontalface+hog-people+ycrcb-skin"},
    });
  });
}

}  // namespace norvan::server
