// /expand over real HTTP: the photo untouched in the middle of a larger
// canvas, a border that continues the photo and softens away from it, and
// clear refusals.
#include <opencv2/imgproc.hpp>

#include "test_server.hpp"

namespace norvan::server::testing {
namespace {

// One server is shared by every test in this file and started on first use.
TestServer& server() {
  static TestServer s;
  return s;
}

// Posts a photo and a factor, expects a 200 PNG and returns it decoded as RGBA; with no reply, it
// returns an empty Mat after the failed expectation.
cv::Mat postExpand(const std::string& png, const std::string& factor) {
  auto r = server().client().Post(
      "/expand", httplib::MultipartFormDataItems{filePart("file", png), field("factor", factor)});
  EXPECT_TRUE(r);
  if (!r) return {};
  EXPECT_EQ(r->status, 200) << r->body.substr(0, 200);
  EXPECT_EQ(r->get_header_value("Content-Type"), "image/png");
  return decodeRgba(r->body);
}

// Mean absolute difference between horizontal neighbours: how sharp a region is.
double sharpness(const cv::Mat& rgba, cv::Rect r) {
  // Works on grey levels; the two column ranges pair each column with its left neighbour, so a
  // flat region scores 0.
  cv::Mat grey, dx;
  cv::cvtColor(rgba(r), grey, cv::COLOR_RGBA2GRAY);
  cv::absdiff(grey.colRange(1, grey.cols), grey.colRange(0, grey.cols - 1), dx);
  return cv::mean(dx)[0];
}

TEST(Expand, PhotoInTheMiddleAndABorderThatContinuesItSoftly) {
  cv::Mat photo = fixtureRgba("coffee.png");                         // 600 x 400
  photo(cv::Rect(0, 0, 40, 30)).setTo(cv::Scalar(10, 200, 30, 90));  // some transparency
  // 600x400 at 1.40 gives 840x560, so the photo sits at offset 120, 80 with equal borders on
  // opposite sides.
  const cv::Mat out = postExpand(pngBytes(photo), "1.40");
  ASSERT_EQ(out.cols, 840);
  ASSERT_EQ(out.rows, 560);
  const cv::Rect inner(120, 80, 600, 400);
  EXPECT_EQ(cv::norm(out(inner), photo, cv::NORM_INF), 0) << "the photo itself is not touched";

  // Next to the photo the border is its mirror (the edge pixel not repeated).
  for (int y : {100, 250, 470}) {
    // Column 119 is the border column just left of the photo; mirroring without repeating the edge
    // maps it to photo column 1 on photo row y - 80.
    const cv::Vec4b mirrored = photo.at<cv::Vec4b>(y - 80, 1);
    const cv::Vec4b got = out.at<cv::Vec4b>(y, 119);
    for (int c = 0; c < 4; ++c) EXPECT_NEAR(got[c], mirrored[c], 12) << "row " << y;
  }
  // Far from it, the mirror is blurred away.
  EXPECT_LT(sharpness(out, {0, 0, 840, 30}), 0.5 * sharpness(photo, {0, 0, 600, 30}));
  // Pixel 121, 81 is photo pixel 1, 1, inside the 40x30 block whose alpha was set to 90.
  EXPECT_EQ(out.at<cv::Vec4b>(81, 121)[3], 90) << "alpha of the photo kept";
}

TEST(Expand, ThinAndTinyPhotosAndFactorOne) {
  struct Case {
    const char* why;
    int w, h;
    const char* factor;
    int outW, outH;
  };
  // The output sides are rounded so that 9 x 1.5 = 13.5 becomes 14 and 1 x 1.5 becomes 2.
  const Case cases[] = {
      {"a single pixel", 1, 1, "2", 2, 2},
      {"a single row", 9, 1, "1.5", 14, 2},
      {"a single column", 1, 7, "2.00", 2, 14},
      {"factor 1 gives the photo back", 20, 10, "1", 20, 10},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    cv::Mat img(c.h, c.w, CV_8UC4);
    // Random RGBA, alpha included, so an exact match shows the whole photo is copied unchanged.
    cv::randu(img, 0, 256);
    const cv::Mat out = postExpand(pngBytes(img), c.factor);
    ASSERT_EQ(out.cols, c.outW);
    ASSERT_EQ(out.rows, c.outH);
    // Integer division puts an odd spare pixel on the right or bottom; for example, 14 - 9 = 5
    // leaves 2 columns on the left and 3 on the right.
    const cv::Rect inner((c.outW - c.w) / 2, (c.outH - c.h) / 2, c.w, c.h);
    EXPECT_EQ(cv::norm(out(inner), img, cv::NORM_INF), 0);
  }
}

TEST(Expand, BadRequestsGetAClearJsonError) {
  const std::string png = fixture("chelsea.png");
  struct Row {
    const char* why;
    httplib::MultipartFormDataItems form;
    int status;
    const char* errorContains;
  };
  // Every refusal, whether of the factor, the file or its bytes, must come back as JSON naming the
  // field or the problem; only the non-image case is a 415.
  const std::vector<Row> table = {
      {"no factor", {filePart("file", png)}, 400, "\"factor\""},
      {"factor below 1", {filePart("file", png), field("factor", "0.5")}, 400, "\"factor\""},
      {"factor above 2", {filePart("file", png), field("factor", "3")}, 400, "\"factor\""},
      {"factor not a number", {filePart("file", png), field("factor", "big")}, 400, "\"factor\""},
      {"no file", {field("factor", "1.4")}, 400, "\"file\""},
      {"zero-byte file", {filePart("file", ""), field("factor", "1.4")}, 400, "empty file"},
      {"truncated PNG",
       {filePart("file", png.substr(0, png.size() / 3)), field("factor", "1.4")},
       400,
       "corrupt"},
      {"not an image",
       {filePart("file", "plain text", "a.png"), field("factor", "1.4")},
       415,
       "not an image"},
  };
  auto c = server().client();
  for (const Row& row : table) {
    SCOPED_TRACE(row.why);
    auto r = c.Post("/expand", row.form);
    ASSERT_TRUE(r);
    EXPECT_EQ(r->status, row.status) << r->body;
    EXPECT_EQ(r->get_header_value("Content-Type"), "application/json");
    EXPECT_NE(jsonError(r->body).find(row.errorContains), std::string::npos) << r->body;
  }
}

TEST(Expand, AResultOverThePixelLimitIsRefusedBeforeAnyWork) {
  ServerOptions o = TestServer::defaults();
  // coffee.png has 240000 pixels; 1.2 gives 720x480 = 345600, above the 300000 limit, while 1.1
  // gives 660x440 = 290400, under it.
  o.maxPixels = 300'000;
  TestServer small(o);
  const std::string png = fixture("coffee.png");  // 240000 pixels: decodes, 1.2 would be 345600
  auto r = small.client().Post(
      "/expand", httplib::MultipartFormDataItems{filePart("file", png), field("factor", "1.2")});
  ASSERT_TRUE(r);
  EXPECT_EQ(r->status, 413);
  EXPECT_NE(jsonError(r->body).find("720x480"), std::string::npos) << r->body;
  r = small.client().Post(
      "/expand", httplib::MultipartFormDataItems{filePart("file", png), field("factor", "1.1")});
  ASSERT_TRUE(r);
  EXPECT_EQ(r->status, 200);
}

TEST(Expand, CapabilitiesNameTheMethod) {
  auto r = server().client().Get("/capabilities");
  ASSERT_TRUE(r);
  // The raw body is searched for the compact key-value text, so this check relies on the JSON
  // being written without spaces.
  EXPECT_NE(r->body.find(R"("expand":"reflect-blur")"), std::string::npos) << r->body;
}

}  // namespace
}  // namespace norvan::server::testing
