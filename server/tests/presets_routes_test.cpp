// /upscale and /presets-vn over real HTTP.
#include <opencv2/imgproc.hpp>

#include <fstream>
#include <sstream>

#include "test_server.hpp"

namespace norvan::server::testing {
namespace {

// One server for every test in this file, built on the first call. The pixel-limit test needs
// different options, so it builds its own TestServer instead.
TestServer& server() {
  static TestServer s;
  return s;
}

// Mean absolute horizontal difference of luma: how much fine detail there is.
double detailOf(const cv::Mat& rgba) {
  cv::Mat gray, dx;
  cv::cvtColor(rgba, gray, cv::COLOR_RGBA2GRAY);
  // The gradient is taken in float so that negative slopes survive; an 8-bit Sobel output would
  // clip them to zero.
  gray.convertTo(gray, CV_32F);
  cv::Sobel(gray, dx, CV_32F, 1, 0);
  // Because the absolute value is taken, dark-to-light and light-to-dark edges count alike, and a
  // flat image scores 0.
  return cv::mean(cv::abs(dx))[0];
}

TEST(Upscale, DoublesAndQuadruplesTheSizeSharperThanPlainLanczos) {
  const cv::Mat in = fixtureRgba("chelsea.png");
  // Each pair holds two values: the scale as the form text the server parses, and the integer
  // factor that the size checks multiply by. For example, "4.0" with 4 expects a result 4 times
  // wider and 4 times taller.
  for (const auto& [scale, k] : {std::pair{"2.0", 2}, std::pair{"4.0", 4}}) {
    auto r = server().client().Post(
        "/upscale", httplib::MultipartFormDataItems{filePart("file", fixture("chelsea.png")),
                                                    field("scale", scale)});
    ASSERT_TRUE(r);
    ASSERT_EQ(r->status, 200) << r->body.substr(0, 200);
    const cv::Mat out = decodeRgba(r->body);
    ASSERT_EQ(out.cols, in.cols * k) << scale;
    ASSERT_EQ(out.rows, in.rows * k) << scale;
    cv::Mat plain;
    // The baseline is OpenCV's own Lanczos resize to the same size. The route passes only if it
    // adds at least 3% more horizontal detail than this plain resize.
    cv::resize(in, plain, out.size(), 0, 0, cv::INTER_LANCZOS4);
    EXPECT_GT(detailOf(out), detailOf(plain) * 1.03) << scale << ": sharpened";
    // The colours stay where they were: sharpening adds detail, not a cast.
    const cv::Scalar a = cv::mean(out), b = cv::mean(plain);
    // Only channels 0 to 2 are compared, and each mean must stay within one level of the baseline.
    for (int c = 0; c < 3; ++c) EXPECT_NEAR(a[c], b[c], 1.0) << scale << " channel " << c;
  }
}

TEST(Upscale, FlatAreasGetNoHalosAndAlphaSurvives) {
  // A hard vertical edge between two flat greys, half transparent.
  cv::Mat in(40, 40, CV_8UC4, cv::Scalar(60, 60, 60, 128));
  // The left half is 60 and the right half is 190, both with alpha 128. The only edge is at column
  // 20, which lands near column 40 at 2x.
  in.colRange(20, 40).setTo(cv::Scalar(190, 190, 190, 128));
  auto r = server().client().Post(
      "/upscale",
      httplib::MultipartFormDataItems{filePart("file", pngBytes(in)), field("scale", "2.0")});
  ASSERT_TRUE(r);
  ASSERT_EQ(r->status, 200) << r->body.substr(0, 200);
  const cv::Mat out = decodeRgba(r->body);
  ASSERT_EQ(out.size(), cv::Size(80, 80));
  // Lanczos alone rings a little past each side of the edge; the sharpening
  // adds at most its small overshoot on top of that.
  cv::Mat plain;
  cv::resize(in, plain, out.size(), 0, 0, cv::INTER_LANCZOS4);
  double lo = 0, hi = 0, plainLo = 0, plainHi = 0;
  std::vector<cv::Mat> ch, plainCh;
  cv::split(out, ch);
  cv::split(plain, plainCh);
  cv::minMaxLoc(ch[0], &lo, &hi);
  cv::minMaxLoc(plainCh[0], &plainLo, &plainHi);
  // Channel 0 of the result may undershoot or overshoot Lanczos's own extremes by at most 6
  // levels.
  EXPECT_GE(lo, plainLo - 6);
  EXPECT_LE(hi, plainHi + 6);
  // The minimum must still fall strictly below Lanczos's minimum, which shows the edge was
  // changed.
  EXPECT_LT(lo, plainLo) << "the edge was sharpened";
  // at() takes (row, col). Columns 10 and 70 lie 30 pixels either side of the doubled edge, and
  // each must keep its exact grey.
  EXPECT_EQ(out.at<cv::Vec4b>(10, 10)[0], 60) << "flat area untouched";
  EXPECT_EQ(out.at<cv::Vec4b>(10, 70)[0], 190) << "flat area untouched";
  // The input alpha is 128 everywhere, so a minimum and maximum both equal to 128 show that no
  // output pixel's alpha moved.
  cv::minMaxLoc(ch[3], &lo, &hi);
  EXPECT_EQ(lo, 128);
  EXPECT_EQ(hi, 128);
}

TEST(Upscale, BadRequestsAreRefusedWithAClearError) {
  struct Case {
    const char* why;
    httplib::MultipartFormDataItems form;
    int status;
    const char* says;
  };
  // A valid 8x8 opaque PNG. The truncated case sends its first half, so decoding fails.
  const std::string png = pngBytes(cv::Mat(8, 8, CV_8UC4, cv::Scalar(1, 2, 3, 255)));
  // An empty expected text matches any error, because find("") returns 0. The truncated case
  // therefore checks only the 400.
  const Case cases[] = {
      {"no file", {field("scale", "2.0")}, 400, "file"},
      {"zero-byte file", {filePart("file", ""), field("scale", "2.0")}, 400, "empty"},
      {"truncated PNG",
       {filePart("file", png.substr(0, png.size() / 2)), field("scale", "2.0")},
       400,
       ""},
      {"scale above 4", {filePart("file", png), field("scale", "8.0")}, 400, "scale"},
      {"scale not a number", {filePart("file", png), field("scale", "big")}, 400, "scale"},
  };
  for (const Case& c : cases) {
    auto r = server().client().Post("/upscale", c.form);
    ASSERT_TRUE(r) << c.why;
    EXPECT_EQ(r->status, c.status) << c.why << ": " << r->body;
    // jsonError gives "" when the body has no error member, so every case with a non-empty
    // expected text also needs a JSON error reply.
    EXPECT_NE(jsonError(r->body).find(c.says), std::string::npos) << c.why << ": " << r->body;
  }
}

TEST(Upscale, AResultAboveThePixelLimitIs413BeforeAnyWork) {
  ServerOptions o = TestServer::defaults();
  // With a limit of 1,000,000 pixels, scale 1.5 gives 900x900 = 810,000, which fits. Scale 2.0
  // gives 1200x1200 = 1,440,000, which is refused, and the message must name that size.
  o.maxPixels = 1'000'000;
  TestServer small(o);
  const std::string png = pngBytes(cv::Mat(600, 600, CV_8UC4, cv::Scalar(9, 9, 9, 255)));
  auto ok = small.client().Post(
      "/upscale", httplib::MultipartFormDataItems{filePart("file", png), field("scale", "1.5")});
  ASSERT_TRUE(ok);
  EXPECT_EQ(ok->status, 200) << "900 x 900 fits";
  auto r = small.client().Post(
      "/upscale", httplib::MultipartFormDataItems{filePart("file", png), field("scale", "2.0")});
  ASSERT_TRUE(r);
  EXPECT_EQ(r->status, 413);
  EXPECT_NE(jsonError(r->body).find("1200x1200"), std::string::npos) << r->body;
}

TEST(PresetsVn, ServesTheBundledFileAsItIs) {
  // The file is read in binary from the web tree two directories above the fixtures, so the body
  // comparison is byte for byte.
  std::ifstream f(std::string(NORVAN_FIXTURES) + "/../../web/features/presets/presets_vn.json",
                  std::ios::binary);
  ASSERT_TRUE(f) << "bundled presets_vn.json";
  std::stringstream want;
  want << f.rdbuf();
  auto r = server().client().Get("/presets-vn");
  ASSERT_TRUE(r);
  EXPECT_EQ(r->status, 200);
  // rfind with position 0 is a prefix test, so a parameter such as a charset after the media type
  // still passes.
  EXPECT_EQ(r->get_header_value("Content-Type").rfind("application/json", 0), 0u);
  EXPECT_EQ(r->body, want.str());
  // Each id is searched for with its quotes, so it must appear as a JSON string and not merely as
  // part of a longer word.
  for (const char* id : {"\"ky_yeu\"", "\"cuoi\"", "\"co_trang\"", "\"baby\"", "\"han_quoc\""})
    EXPECT_NE(r->body.find(id), std::string::npos) << id;
}

}  // namespace
}  // namespace norvan::server::testing
