// Every image route on extreme shapes answers a result or a clear 4xx, never
// a 500: a valid image is never the server's failure.
#include <opencv2/imgproc.hpp>

#include "test_server.hpp"

namespace norvan::server::testing {
namespace {

TEST(Shapes, EveryRouteOnThinAndTinyImagesAnswersAResultOrA4xx) {
  // A static local, so the server is built on the first run of this test.
  static TestServer server;
  struct Route {
    const char* path;
    httplib::MultipartFormDataItems fields;
  };
  // /local-adjust appears twice, once per mask shape. /color-match and /analyze send no extra
  // fields.
  const std::vector<Route> routes = {
      {"/adjust", {field("exposure", "20"), field("contrast", "30"), field("vibrance", "20")}},
      {"/auto-enhance", {field("strength", "1")}},
      {"/color-match", {}},
      {"/local-adjust", {field("shape", "radial"), field("exposure", "30")}},
      {"/local-adjust", {field("shape", "graduated"), field("exposure", "30")}},
      {"/effects",
       {field("clarity", "50"), field("sharpen", "50"), field("vignette", "50"),
        field("grain", "50")}},
      {"/detail", {field("denoise", "60"), field("texture", "40"), field("dehaze", "40")}},
      {"/lens",
       {field("distortion", "40"), field("vignette_fix", "30"), field("ca", "20"),
        field("lens_blur", "40")}},
      {"/perspective", {field("vertical", "20"), field("horizontal", "-10"), field("rotate", "3")}},
      {"/analyze", {}},
      {"/portrait/gender", {}},
  };
  // The shapes are (width, height): a single pixel, one-pixel lines, 2-pixel strips 4000 long, and
  // 3x3.
  const cv::Size shapes[] = {{1, 1}, {1, 300}, {300, 1}, {2, 4000}, {4000, 2}, {3, 3}};
  auto c = server.client();
  for (const auto& shape : shapes) {
    cv::Mat rgba(shape, CV_8UC4);
    // randu fills all four channels, alpha included, with values from 0 up to but not including
    // 255.
    cv::randu(rgba, 0, 255);
    const std::string png = pngBytes(rgba);
    for (const auto& route : routes) {
      SCOPED_TRACE(std::string(route.path) + " on " + std::to_string(shape.width) + "x" +
                   std::to_string(shape.height));
      httplib::MultipartFormDataItems form = route.fields;
      form.push_back(filePart("file", png));
      // /color-match also needs a reference, and it gets the same image.
      if (std::string(route.path) == "/color-match") form.push_back(filePart("ref", png, "r.png"));
      auto r = c.Post(route.path, form);
      ASSERT_TRUE(r);
      EXPECT_LT(r->status, 500) << r->body;
      // A 200 reply carrying PNG must decode to a non-empty RGBA image. A 200 with another type,
      // such as JSON, is not decoded. Every non-200 reply must carry a non-empty error message.
      if (r->status == 200 && r->get_header_value("Content-Type") == "image/png") {
        const cv::Mat out = decodeRgba(r->body);
        EXPECT_FALSE(out.empty());
      } else if (r->status != 200) {
        EXPECT_NE(jsonError(r->body), "") << r->body;
      }
    }
  }
}

}  // namespace
}  // namespace norvan::server::testing
