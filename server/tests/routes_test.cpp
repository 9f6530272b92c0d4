// Every route's good path on a real photo over HTTP: size, type, and one
// property that shows the operation did its job.
#include <opencv2/imgproc.hpp>

#include <regex>

#include "norvan/geometry.hpp"
#include "norvan/tone.hpp"
#include "ops/detail_ops.hpp"
#include "test_server.hpp"

namespace norvan::server::testing {
namespace {

// Every TEST_F in this file shares the one static server.
class Routes : public ::testing::Test {
 protected:
  static TestServer& server() {
    static TestServer s;
    return s;
  }

  // Posts and decodes an image reply; fails the test on anything else.
  static cv::Mat postImage(const std::string& path, httplib::MultipartFormDataItems form,
                           std::string* rawBody = nullptr) {
    // The helper uses EXPECT because it returns a value. With no reply it returns an empty Mat. It
    // checks for status 200, a PNG type and no X-Retouch-Engine header. rawBody, when given,
    // receives the undecoded bytes for byte comparisons.
    auto r = server().client().Post(path, form);
    EXPECT_TRUE(r);
    if (!r) return {};
    EXPECT_EQ(r->status, 200) << r->body.substr(0, 200);
    EXPECT_EQ(r->get_header_value("Content-Type"), "image/png");
    EXPECT_FALSE(r->has_header("X-Retouch-Engine"));
    if (rawBody) *rawBody = r->body;
    return decodeRgba(r->body);
  }

  // clone gives a deep copy, so writes to the result never reach the input's buffer.
  static cv::Mat engineImage(const cv::Mat& rgba) { return rgba.clone(); }
};

// Wraps the Mat's buffer without copying. step is passed as the row stride in bytes, so padded or
// sub-matrix rows are addressed correctly. The const overload is for inputs and the mutable one
// for outputs.
norvan::ConstImageView view(const cv::Mat& m) {
  return {m.data, m.cols, m.rows, static_cast<std::ptrdiff_t>(m.step)};
}
norvan::ImageView view(cv::Mat& m) {
  return {m.data, m.cols, m.rows, static_cast<std::ptrdiff_t>(m.step)};
}

// Returns four means. Callers use only indexes 0 to 2, the colour channels.
cv::Scalar meanRgb(const cv::Mat& rgba) {
  return cv::mean(rgba);
}

TEST_F(Routes, AdjustIsTheEnginesLightBakeByteForByte) {
  const cv::Mat src = fixtureRgba("astronaut.png");
  const cv::Mat out = postImage(
      "/adjust", {filePart("file", fixture("astronaut.png")), field("exposure", "12"),
                  field("contrast", "0.70"), field("highlights", "-20"), field("shadows", "35"),
                  field("temperature", "-18"), field("tint", "22"), field("saturation", "1.40"),
                  field("vibrance", "40")});
  ASSERT_EQ(out.size(), src.size());
  cv::Mat expected(src.size(), CV_8UC4);
  norvan::LightParams p{.exposure = 12,
                        .contrast = 0.7,
                        .highlights = -20,
                        .shadows = 35,
                        .temperature = -18,
                        .tint = 22,
                        .saturation = 1.4,
                        .vibrance = 40};
  norvan::lightBake(view(src), view(expected), p);
  // An infinity norm of 0 means no pixel in any channel differs from the engine's lightBake with
  // the same parameters, not even by one level.
  EXPECT_EQ(cv::norm(out, expected, cv::NORM_INF), 0);
  // The parameters must also change the photo; otherwise the equality above could come from a
  // route that returns its input.
  EXPECT_GT(cv::norm(out, src, cv::NORM_INF), 0);
}

TEST_F(Routes, AlphaOfTheInputSurvives) {
  cv::Mat rgba = fixtureRgba("chelsea.png");
  // One block becomes fully transparent and another half transparent. The alpha channels are then
  // compared exactly.
  rgba(cv::Rect(0, 0, 100, 80)).setTo(cv::Scalar(200, 100, 50, 0));
  rgba(cv::Rect(200, 100, 30, 30)).setTo(cv::Scalar(200, 100, 50, 128));
  const cv::Mat out =
      postImage("/adjust", {filePart("file", pngBytes(rgba)), field("exposure", "30")});
  ASSERT_EQ(out.size(), rgba.size());
  cv::Mat inAlpha, outAlpha;
  cv::extractChannel(rgba, inAlpha, 3);
  cv::extractChannel(out, outAlpha, 3);
  EXPECT_EQ(cv::norm(inAlpha, outAlpha, cv::NORM_INF), 0);
}

TEST_F(Routes, PureTransformsGiveIdenticalBytesForIdenticalRequests) {
  const std::string photo = fixture("coffee.png");
  const std::vector<std::pair<std::string, httplib::MultipartFormDataItems>> requests = {
      {"/adjust", {filePart("file", photo), field("exposure", "25"), field("vibrance", "-30")}},
      {"/auto-enhance", {filePart("file", photo), field("strength", "1.0")}},
      {"/detail",
       {filePart("file", photo), field("denoise", "60"), field("texture", "30"),
        field("dehaze", "20")}},
      {"/lens",
       {filePart("file", photo), field("distortion", "40"), field("vignette_fix", "30"),
        field("ca", "-50"), field("crop_lock", "1"), field("lens_blur", "40"),
        field("midpoint", "50")}},
      {"/effects",
       {filePart("file", photo), field("clarity", "30"), field("sharpen", "50"),
        field("vignette", "40"), field("grain", "60")}},
  };
  for (const auto& [path, form] : requests) {
    SCOPED_TRACE(path);
    std::string first, second;
    // The raw PNG bytes are compared, not the decoded pixels, so the encoding must also come out
    // the same for identical requests, grain included.
    const cv::Mat a = postImage(path, form, &first);
    postImage(path, form, &second);
    // Every route here must keep the photo's size of 600x400.
    EXPECT_EQ(a.cols, 600);
    EXPECT_EQ(a.rows, 400);
    EXPECT_TRUE(first == second) << "replies differ";
  }
}

TEST_F(Routes, AutoEnhanceStrengthZeroIsUnchangedAndFullStretchesAFlatPhoto) {
  // A dull, blue-tinted, low-contrast version of the photo.
  cv::Mat dull = fixtureRgba("coffee.png");
  // convertTo maps v to 0.4v + 60, so 0 becomes 60 and 255 becomes 162. This squeezes the range
  // into about 102 levels. It scales alpha as well, which is why alpha is set back to 255 below.
  dull.convertTo(dull, CV_8UC4, 0.4, 60);
  std::vector<cv::Mat> ch;
  cv::split(dull, ch);
  // In RGBA, channel 2 is blue. Adding 25, which saturates at 255, gives the photo its cast.
  ch[2] += 25;
  ch[3].setTo(255);
  cv::merge(ch, dull);
  const std::string bytes = pngBytes(dull);
  const cv::Mat same =
      postImage("/auto-enhance", {filePart("file", bytes), field("strength", "0")});
  // Strength 0 must hand back the exact input pixels.
  EXPECT_EQ(cv::norm(same, dull, cv::NORM_INF), 0);

  const cv::Mat full =
      postImage("/auto-enhance", {filePart("file", bytes), field("strength", "1.0")});
  ASSERT_EQ(full.size(), dull.size());
  cv::Mat greyIn, greyOut;
  cv::cvtColor(dull, greyIn, cv::COLOR_RGBA2GRAY);
  cv::cvtColor(full, greyOut, cv::COLOR_RGBA2GRAY);
  cv::Scalar m0, s0, m1, s1;
  cv::meanStdDev(greyIn, m0, s0);
  cv::meanStdDev(greyOut, m1, s1);
  // Full strength must raise the grey standard deviation by more than 30%.
  EXPECT_GT(s1[0], s0[0] * 1.3) << "contrast was not stretched";
  // The colour cast shrinks.
  const cv::Scalar a = meanRgb(dull), b = meanRgb(full);
  // The cast is measured as blue minus the mean of red and green, and it must shrink in absolute
  // size.
  EXPECT_LT(std::abs(b[2] - (b[0] + b[1]) / 2), std::abs(a[2] - (a[0] + a[1]) / 2));
}

TEST_F(Routes, ColorMatchMovesTheMeanColourTowardTheReference) {
  const cv::Mat src = fixtureRgba("astronaut.png");
  const cv::Mat ref = fixtureRgba("coffee.png");
  const cv::Mat out =
      postImage("/color-match", {filePart("file", fixture("astronaut.png")),
                                 filePart("ref", fixture("coffee.png"), "ref.png")});
  ASSERT_EQ(out.size(), src.size());
  const cv::Scalar ms = meanRgb(src), mr = meanRgb(ref), mo = meanRgb(out);
  // Euclidean distance between two mean colours over R, G and B.
  const auto dist = [](cv::Scalar a, cv::Scalar b) {
    return std::hypot(a[0] - b[0], a[1] - b[1], a[2] - b[2]);
  };
  // A full match must at least halve the distance to the reference's mean.
  EXPECT_LT(dist(mo, mr), dist(ms, mr) * 0.5);

  const cv::Mat half = postImage("/color-match", {filePart("file", fixture("astronaut.png")),
                                                  filePart("ref", fixture("coffee.png"), "ref.png"),
                                                  field("strength", "0.5")});
  const double dHalf = dist(meanRgb(half), mr);
  // Half strength must land strictly between the unmatched input and the full match.
  EXPECT_GT(dHalf, dist(mo, mr));
  EXPECT_LT(dHalf, dist(ms, mr));
}

TEST_F(Routes, EffectsVignetteDarkensCornersAndGrainIsSeededByTheImage) {
  cv::Mat flat(200, 300, CV_8UC4, cv::Scalar(128, 128, 128, 255));
  const cv::Mat vig =
      postImage("/effects", {filePart("file", pngBytes(flat)), field("vignette", "100")});
  ASSERT_EQ(vig.size(), flat.size());
  // The centre pixel of the 300x200 image keeps 128. The corner must drop to 0.4 of it, 51.2,
  // within one level.
  EXPECT_EQ(vig.at<cv::Vec4b>(100, 150)[0], 128);
  EXPECT_NEAR(vig.at<cv::Vec4b>(0, 0)[0], 128 * 0.4, 1.0);

  const cv::Mat grain =
      postImage("/effects", {filePart("file", pngBytes(flat)), field("grain", "50")});
  cv::Scalar mean, dev;
  cv::meanStdDev(grain, mean, dev);
  EXPECT_NEAR(mean[0], 128, 1.0);
  // The expected spread works out to 12 * (0.35 + 0.65) = 12 levels, with a tolerance of 1.5.
  EXPECT_NEAR(dev[0], 12 * (0.35 + 2.6 * 0.25), 1.5);
  // A different image gets different grain (the seed is the content).
  cv::Mat other = flat.clone();
  // Changing one corner pixel by a single level must change the grain in a block far from it. This
  // shows the noise depends on the content, not only on the position.
  other.at<cv::Vec4b>(0, 0) = cv::Vec4b(129, 128, 128, 255);
  const cv::Mat grain2 =
      postImage("/effects", {filePart("file", pngBytes(other)), field("grain", "50")});
  EXPECT_GT(
      cv::norm(grain(cv::Rect(10, 10, 50, 50)), grain2(cv::Rect(10, 10, 50, 50)), cv::NORM_L1), 0);

  const cv::Mat sharp =
      postImage("/effects", {filePart("file", fixture("chelsea.png")), field("sharpen", "80")});
  cv::Mat lapIn, lapOut, g0, g1;
  cv::cvtColor(fixtureRgba("chelsea.png"), g0, cv::COLOR_RGBA2GRAY);
  cv::cvtColor(sharp, g1, cv::COLOR_RGBA2GRAY);
  // The spread of the Laplacian serves as the sharpness measure, and sharpen 80 must raise it by
  // more than 30%.
  cv::Laplacian(g0, lapIn, CV_32F);
  cv::Laplacian(g1, lapOut, CV_32F);
  cv::Scalar m, d0, d1;
  cv::meanStdDev(lapIn, m, d0);
  cv::meanStdDev(lapOut, m, d1);
  EXPECT_GT(d1[0], d0[0] * 1.3);
}

TEST_F(Routes, DenoiseSmoothsFlatNoiseButKeepsAStrongEdge) {
  cv::Mat img(120, 160, CV_8UC4, cv::Scalar(90, 90, 90, 255));
  // The left half is 90 and the right half is 190, with the step between columns 79 and 80.
  img(cv::Rect(80, 0, 80, 120)).setTo(cv::Scalar(190, 190, 190, 255));
  cv::Mat noise(img.size(), CV_16SC4);
  cv::RNG rng(7);
  // Gaussian noise with sigma 8 from a fixed seed of 7, so the input is the same on every run.
  rng.fill(noise, cv::RNG::NORMAL, 0, 8);
  cv::Mat noisy16;
  // The noise is added in signed 16-bit, so negative values do not wrap. Converting back to 8-bit
  // saturates them.
  img.convertTo(noisy16, CV_16SC4);
  noisy16 += noise;
  cv::Mat noisy;
  noisy16.convertTo(noisy, CV_8UC4);
  std::vector<cv::Mat> ch;
  cv::split(noisy, ch);
  // The noise also hit alpha, which is reset to opaque.
  ch[3].setTo(255);
  cv::merge(ch, noisy);

  const cv::Mat out =
      postImage("/detail", {filePart("file", pngBytes(noisy)), field("denoise", "100")});
  ASSERT_EQ(out.size(), noisy.size());
  cv::Scalar m, dIn, dOut;
  // Columns 10 to 59 lie wholly in the left flat half, so their spread is pure noise, and
  // denoising must at least halve it.
  cv::meanStdDev(noisy(cv::Rect(10, 10, 50, 100)), m, dIn);
  cv::meanStdDev(out(cv::Rect(10, 10, 50, 100)), m, dOut);
  EXPECT_LT(dOut[0], dIn[0] * 0.5);
  // The step between the halves stays sharp: a few pixels either side still
  // differ by most of the 100 levels (a plain blur of the same radius leaves ~40).
  const double left = cv::mean(out(cv::Rect(77, 10, 1, 100)))[0];
  const double right = cv::mean(out(cv::Rect(82, 10, 1, 100)))[0];
  EXPECT_GT(right - left, 70);
}

TEST_F(Routes, LocalAdjustFollowsItsMask) {
  cv::Mat flat(200, 300, CV_8UC4, cv::Scalar(100, 100, 100, 255));
  const std::string bytes = pngBytes(flat);
  // On a flat 100 grey, exposure 50 gives 150 where the mask weight is full. Inverting swaps the
  // centre and the corner.
  const cv::Mat radial =
      postImage("/local-adjust",
                {filePart("file", bytes), field("shape", "radial"), field("invert", "false"),
                 field("exposure", "50"), field("radius", "0.40"), field("feather", "0.45")});
  EXPECT_EQ(radial.at<cv::Vec4b>(100, 150)[0], 150);  // centre: full weight
  EXPECT_EQ(radial.at<cv::Vec4b>(0, 0)[0], 100);      // corner: outside the feather
  const cv::Mat inverted =
      postImage("/local-adjust",
                {filePart("file", bytes), field("shape", "radial"), field("invert", "true"),
                 field("exposure", "50"), field("radius", "0.40"), field("feather", "0.45")});
  EXPECT_EQ(inverted.at<cv::Vec4b>(100, 150)[0], 100);
  EXPECT_EQ(inverted.at<cv::Vec4b>(0, 0)[0], 150);
  // The warming moves channels 0 and 2 in opposite directions by the same amount: 100 becomes 115
  // and 100 becomes 85.
  const cv::Mat graduated = postImage(
      "/local-adjust", {filePart("file", bytes), field("shape", "graduated"),
                        field("invert", "false"), field("temperature", "50"), field("angle", "90"),
                        field("pos", "0.30"), field("feather", "0.35")});
  EXPECT_EQ(graduated.at<cv::Vec4b>(0, 150)[0], 115);  // top edge warmed: +0.306 x 50
  EXPECT_EQ(graduated.at<cv::Vec4b>(0, 150)[2], 85);
  EXPECT_EQ(graduated.at<cv::Vec4b>(199, 150)[0], 100);  // bottom untouched
}

TEST_F(Routes, LensUsesTheEngineAndCropLockHidesTheSmearedBorder) {
  const cv::Mat src = fixtureRgba("coffee.png");
  // With crop_lock 0 the route must equal lensCorrect exactly. The form field names differ from
  // the struct: vignette_fix maps to vignetteFix and ca to aberration.
  const cv::Mat loose =
      postImage("/lens", {filePart("file", fixture("coffee.png")), field("distortion", "60"),
                          field("vignette_fix", "20"), field("ca", "30"), field("crop_lock", "0"),
                          field("lens_blur", "0"), field("midpoint", "50")});
  cv::Mat expected(src.size(), CV_8UC4);
  norvan::lensCorrect(view(src), view(expected),
                      {.distortion = 60, .vignetteFix = 20, .aberration = 30});
  EXPECT_EQ(cv::norm(loose, expected, cv::NORM_INF), 0);

  const cv::Mat locked = postImage("/lens", {filePart("file", fixture("coffee.png")),
                                             field("distortion", "60"), field("crop_lock", "1")});
  // The expected locked result uses the zoom from lensCropZoom. The assertion that this zoom is
  // below 1 makes sure the locked case really differs from the loose one.
  norvan::LensParams p{.distortion = 60};
  p.zoom = norvan::lensCropZoom(src.cols, src.rows, p);
  ASSERT_LT(p.zoom, 1.0);
  norvan::lensCorrect(view(src), view(expected), p);
  EXPECT_EQ(cv::norm(locked, expected, cv::NORM_INF), 0);

  const cv::Mat blurred = postImage("/lens", {filePart("file", fixture("coffee.png")),
                                              field("lens_blur", "100"), field("midpoint", "40")});
  // The centre stays sharp, the corners soften.
  EXPECT_EQ(
      cv::norm(blurred(cv::Rect(280, 180, 40, 40)), src(cv::Rect(280, 180, 40, 40)), cv::NORM_INF),
      0);
  EXPECT_GT(cv::norm(blurred(cv::Rect(0, 0, 40, 40)), src(cv::Rect(0, 0, 40, 40)), cv::NORM_L1), 0);
}

TEST_F(Routes, PerspectiveLeavesTransparentCorners) {
  const cv::Mat out =
      postImage("/perspective", {filePart("file", fixture("astronaut.png")), field("vertical", "0"),
                                 field("horizontal", "0"), field("rotate", "5")});
  // A rotated 512x512 frame keeps its size. Its corners, outside the warped photo, must be
  // transparent, while the centre stays opaque.
  ASSERT_EQ(out.size(), cv::Size(512, 512));
  EXPECT_EQ(out.at<cv::Vec4b>(0, 0)[3], 0);
  EXPECT_EQ(out.at<cv::Vec4b>(511, 511)[3], 0);
  EXPECT_EQ(out.at<cv::Vec4b>(256, 256)[3], 255);
  const cv::Mat src = fixtureRgba("astronaut.png");
  cv::Mat expected(src.size(), CV_8UC4);
  const auto h = norvan::perspectiveHomography(512, 512, {.rotate = 5});
  // perspectiveHomography may give no matrix, so this is checked before dereferencing.
  ASSERT_TRUE(h);
  norvan::warpHomography(view(src), view(expected), *h);
  EXPECT_EQ(cv::norm(out, expected, cv::NORM_INF), 0);
}

TEST_F(Routes, AnalyzeFindsThePortraitFaceInImagePixels) {
  auto r = server().client().Post("/analyze", {filePart("file", fixture("astronaut.png"))});
  ASSERT_TRUE(r);
  ASSERT_EQ(r->status, 200) << r->body;
  EXPECT_EQ(r->get_header_value("Content-Type"), "application/json");
  // The substring match is exact, so the key order and the absence of spaces in the summary
  // matter.
  EXPECT_NE(r->body.find(R"("summary":{"faces":1,"persons":1})"), std::string::npos) << r->body;
  // The face of the astronaut lies around x 170..275, y 60..170 in the 512x512 frame.
  std::smatch m;
  const std::string body = r->body;
  // The pattern matches only when the faces array holds exactly one box of four integers.
  ASSERT_TRUE(std::regex_search(body, m, std::regex(R"("faces":\[\[(\d+),(\d+),(\d+),(\d+)\]\])")));
  // Each coordinate may be off by up to 25 pixels from the expected box.
  EXPECT_NEAR(std::stoi(m[1]), 177, 25);
  EXPECT_NEAR(std::stoi(m[2]), 67, 25);
  EXPECT_NEAR(std::stoi(m[3]), 270, 25);
  EXPECT_NEAR(std::stoi(m[4]), 160, 25);
  for (const char* key :
       {"\"pets\":", "\"clothing\":{\"present\":", "\"background\":{\"coverage\":"})
    EXPECT_NE(body.find(key), std::string::npos) << key;

  // The cat photo must report no faces and no persons.
  auto cat = server().client().Post("/analyze", {filePart("file", fixture("chelsea.png"))});
  ASSERT_TRUE(cat);
  EXPECT_NE(cat->body.find(R"("summary":{"faces":0,"persons":0})"), std::string::npos) << cat->body;
}

}  // namespace
}  // namespace norvan::server::testing
