// Portrait routes over real HTTP on a real portrait (astronaut.png, see
// fixtures/photos/ORIGIN.md): each changes the face or skin far more than the
// rest of the photo, finds what it names, and refuses bad input clearly.
#include <opencv2/imgproc.hpp>

#include "test_server.hpp"

namespace norvan::server::testing {
namespace {

// Where the astronaut's head is (face box about 177,67 93x93; eyes near
// (202,101) and (246,104); hair above and around). Inside: the head;
// outside: everything beyond twice its size (flag, shuttle, suit, helmet).
const cv::Point2f kHead(224, 110);
// Half-axes of the head ellipse around kHead: 75 across and 95 up and down. The far region uses
// twice these.
const cv::Size2f kHeadAxes(75, 95);

// Returns a filled 0/255 mask. cv::Point and cv::Size truncate the float centre and axes to whole
// pixels.
cv::Mat ellipseMask(cv::Size size, cv::Point2f c, cv::Size2f axes) {
  cv::Mat m = cv::Mat::zeros(size, CV_8U);
  cv::ellipse(m, cv::Point(c), cv::Size(axes), 0, 0, 360, cv::Scalar(255), cv::FILLED);
  return m;
}

// Mean absolute RGB change inside and outside the head.
std::pair<double, double> changeInsideOutside(const cv::Mat& before, const cv::Mat& after) {
  // The per-pixel change is the absolute difference averaged over the first three channels. Alpha
  // is left out.
  cv::Mat diff;
  cv::absdiff(before, after, diff);
  std::vector<cv::Mat> ch;
  cv::split(diff, ch);
  const cv::Mat rgb = (ch[0] + ch[1] + ch[2]) / 3;
  const cv::Mat inside = ellipseMask(before.size(), kHead, kHeadAxes);
  // The outside region is the complement of an ellipse twice the head's size. The ring between the
  // two ellipses counts in neither mean.
  const cv::Mat far =
      ellipseMask(before.size(), kHead, cv::Size2f(2 * kHeadAxes.width, 2 * kHeadAxes.height));
  // cv::mean with a mask averages only where the mask is non-zero, and ~far flips the 0/255 mask
  // to pick everything beyond the large ellipse.
  return {cv::mean(rgb, inside)[0], cv::mean(rgb, ~far)[0]};
}

class Portrait : public ::testing::Test {
 protected:
  // One server for every Portrait test, started on first use.
  static TestServer& server() {
    static TestServer s;
    return s;
  }

  static httplib::Result post(const std::string& path, httplib::MultipartFormDataItems form) {
    return server().client().Post(path, form);
  }

  // Failures are recorded without stopping the test. With no reply it returns an empty Mat, so the
  // caller's size assert fails at that point.
  static cv::Mat postImage(const std::string& path, httplib::MultipartFormDataItems form) {
    auto r = post(path, form);
    EXPECT_TRUE(r);
    if (!r) return {};
    EXPECT_EQ(r->status, 200) << path << ": " << r->body.substr(0, 200);
    // No diffusion model runs here, so no reply may claim one did.
    EXPECT_FALSE(r->has_header("X-Retouch-Engine")) << path;
    // On a non-200 reply this decodes whatever came back, and the caller's size check then fails.
    return decodeRgba(r->body);
  }
};

// Each case must pass two checks. The head's mean change must exceed a per-route minimum the eye
// can see, and it must be more than twenty times the mean change far outside. For hair-color, the
// head must move by more than 3 levels and the far region by less than a twentieth of the head's
// change.
TEST_F(Portrait, EachOperationChangesTheHeadAndLeavesTheRestAlone) {
  const cv::Mat src = fixtureRgba("astronaut.png");
  const std::string photo = fixture("astronaut.png");
  struct Case {
    const char* path;
    httplib::MultipartFormDataItems fields;
    double minInside;  // mean level change the eye can see in the head
  };
  const std::vector<Case> cases = {
      {"/retouch", {field("amount", "0.80"), field("radius", "12"), field("mode", "ai")}, 1.0},
      {"/retouch",
       {field("amount", "0.50"), field("mode", "classic"), field("smooth", "0.60")},
       1.0},
      {"/face-enhance", {}, 1.0},
      {"/face-slim", {field("amount", "1.00")}, 0.5},
      {"/teeth-whiten", {field("amount", "1.00")}, 0.2},
      {"/eye-enhance", {field("amount", "1.00")}, 0.2},
      {"/under-eye", {field("amount", "1.00")}, 0.1},
      {"/de-shine", {field("amount", "1.00")}, 0.1},
      {"/rosy-skin", {field("amount", "1.00")}, 1.0},
      {"/skin-tone", {field("mode", "glow"), field("amount", "1.00")}, 1.0},
      {"/skin-tone", {field("mode", "tan"), field("amount", "1.00")}, 2.0},
      {"/skin-tone", {field("mode", "fair"), field("amount", "1.00")}, 2.0},
      {"/hair-color", {field("hue", "280"), field("sat", "1.50")}, 3.0},
  };
  for (const auto& c : cases) {
    // Adding the first field's value to the label tells the three skin-tone modes apart.
    SCOPED_TRACE(std::string(c.path) + " " + (c.fields.empty() ? "" : c.fields[0].content));
    auto form = c.fields;
    // Appends the photo after the route's fields.
    form.push_back(filePart("file", photo));
    const cv::Mat out = postImage(c.path, form);
    ASSERT_EQ(out.size(), src.size());
    const auto [inside, outside] = changeInsideOutside(src, out);
    EXPECT_GT(inside, c.minInside);
    EXPECT_GT(inside, 20 * outside) << "inside " << inside << " outside " << outside;
  }
}

// The same form is posted twice and the two bodies must be byte-identical. Only then is the skin
// texture measured.
TEST_F(Portrait, RetouchSmoothsSkinAndTheSameRequestGivesTheSameBytes) {
  const cv::Mat src = fixtureRgba("astronaut.png");
  const httplib::MultipartFormDataItems form = {filePart("file", fixture("astronaut.png")),
                                                field("amount", "1.00"), field("radius", "12")};
  auto a = post("/retouch", form), b = post("/retouch", form);
  ASSERT_TRUE(a && b);
  ASSERT_EQ(a->status, 200);
  EXPECT_TRUE(a->body == b->body);
  const cv::Mat out = decodeRgba(a->body);
  // Cheek texture (freckles and pores): high-pass energy falls by more than a third.
  const cv::Rect cheek(192, 122, 14, 12);
  // Texture is the mean absolute difference between grey and its sigma-2 Gaussian blur, a measure
  // of high-pass energy. A result below 0.65 of the source means it fell by more than a third.
  auto texture = [&](const cv::Mat& m) {
    cv::Mat g, blur, hp;
    cv::cvtColor(m, g, cv::COLOR_RGBA2GRAY);
    g.convertTo(g, CV_32F);
    cv::GaussianBlur(g, blur, cv::Size(), 2.0);
    cv::absdiff(g, blur, hp);
    return cv::mean(hp(cheek))[0];
  };
  EXPECT_LT(texture(out), 0.65 * texture(src));
}

TEST_F(Portrait, RetouchOnALargePhotoWorksAtScaleAndStaysOnTheFace) {
  // Four times the fixture: the face is wider than the work frame, so the
  // change is computed small and written back with the fine layer cut.
  cv::Mat big;
  // 2048 is four times the fixture's 512.
  cv::resize(fixtureRgba("astronaut.png"), big, cv::Size(2048, 2048), 0, 0, cv::INTER_CUBIC);
  const cv::Mat out =
      postImage("/retouch", {filePart("file", pngBytes(big)), field("amount", "1.00")});
  ASSERT_EQ(out.size(), big.size());
  cv::Mat small, smallOut;
  // Both images are scaled back to 512 so the head constants, placed for the fixture's size,
  // apply. INTER_AREA averages, which also dilutes the change, so the minimum inside is only 0.5.
  cv::resize(big, small, cv::Size(512, 512), 0, 0, cv::INTER_AREA);
  cv::resize(out, smallOut, cv::Size(512, 512), 0, 0, cv::INTER_AREA);
  const auto [inside, outside] = changeInsideOutside(small, smallOut);
  EXPECT_GT(inside, 0.5);
  EXPECT_GT(inside, 20 * outside);
}

TEST_F(Portrait, EditMaskStrokesAddAndProtect) {
  const cv::Mat src = fixtureRgba("astronaut.png");
  // Blue over the whole photo: nothing may change.
  cv::Mat keep(src.size(), CV_8UC4, cv::Scalar(70, 90, 255, 107));
  const cv::Mat kept =
      postImage("/retouch", {filePart("file", fixture("astronaut.png")), field("amount", "1.00"),
                             filePart("edit_mask", pngBytes(keep), "edit_mask.png")});
  // NORM_INF of 0 means not one channel value differs anywhere.
  EXPECT_EQ(cv::norm(kept, src, cv::NORM_INF), 0);
  // A red stroke on the suit (not skin): smoothed there too.
  cv::Mat add(src.size(), CV_8UC4, cv::Scalar(0, 0, 0, 0));
  const cv::Rect suit(60, 360, 60, 60);
  // Colour 255,70,70 at alpha 107 marks pixels to add, on the orange suit where the route would
  // otherwise leave them.
  add(suit).setTo(cv::Scalar(255, 70, 70, 107));
  const cv::Mat added =
      postImage("/retouch", {filePart("file", fixture("astronaut.png")), field("amount", "1.00"),
                             filePart("edit_mask", pngBytes(add), "edit_mask.png")});
  // The L1 norm sums all four channels over the 60x60 patch. Divided by the 3600 pixels, it must
  // exceed 1.0 per pixel.
  EXPECT_GT(cv::norm(added(suit), src(suit), cv::NORM_L1) / suit.area(), 1.0);
}

TEST_F(Portrait, BlemishRemovalTakesPaintedSpotsAway) {
  cv::Mat spotted = fixtureRgba("astronaut.png");
  const std::vector<cv::Point> spots = {{196, 120}, {252, 122}, {224, 82}};
  // Three dark discs of radius 2, painted on cheek and forehead skin.
  for (const auto& p : spots) cv::circle(spotted, p, 2, cv::Scalar(120, 70, 60, 255), cv::FILLED);
  const cv::Mat out = postImage("/blemish-remove", {filePart("file", pngBytes(spotted))});
  ASSERT_EQ(out.size(), spotted.size());
  const cv::Mat clean = fixtureRgba("astronaut.png");
  for (const auto& p : spots) {
    SCOPED_TRACE(::testing::Message() << p);
    const cv::Vec4b was = clean.at<cv::Vec4b>(p), painted = spotted.at<cv::Vec4b>(p),
                    now = out.at<cv::Vec4b>(p);
    // Back within a third of the painted error of the skin that was there.
    EXPECT_LT(std::abs(now[0] - was[0]), std::abs(painted[0] - was[0]) / 3);
  }
  const auto [inside, outside] = changeInsideOutside(spotted, out);
  // Spots lie only in the head, so nothing far outside may change even by one level.
  EXPECT_EQ(outside, 0);
  EXPECT_GT(inside, 0);
}

TEST_F(Portrait, RedEyeTurnsRedPupilsDarkAndRefusesWhenNoneAreRed) {
  cv::Mat red = fixtureRgba("astronaut.png");
  const cv::Point eyes[] = {{202, 101}, {246, 104}};
  // Radius-3 red discs on both pupils. After the route, each pupil's red channel must be below 60.
  for (const auto& e : eyes) cv::circle(red, e, 3, cv::Scalar(210, 40, 40, 255), cv::FILLED);
  const cv::Mat out = postImage("/redeye", {filePart("file", pngBytes(red))});
  ASSERT_EQ(out.size(), red.size());
  for (const auto& e : eyes) {
    const cv::Vec4b p = out.at<cv::Vec4b>(e);
    EXPECT_LT(p[0], 60) << e;
  }
  // .second is the far-outside change, which must be exactly zero.
  EXPECT_EQ(changeInsideOutside(red, out).second, 0);

  // The unpainted photo has no red pupils, so the route must refuse with 422 and this exact
  // message.
  auto r = post("/redeye", {filePart("file", fixture("astronaut.png"))});
  ASSERT_TRUE(r);
  EXPECT_EQ(r->status, 422);
  EXPECT_EQ(jsonError(r->body), "no red eyes found");
}

TEST_F(Portrait, BodySkinMaskIsBrightOnSkinAndDarkOnTheSuitAndBackground) {
  // The mask comes back at the photo's 512x512 size.
  const cv::Mat mask = postImage("/da-co-the", {filePart("file", fixture("astronaut.png"))});
  ASSERT_EQ(mask.size(), cv::Size(512, 512));
  // Averages the first channel of the mask over a rectangle.
  auto level = [&](cv::Rect r) { return cv::mean(mask(r))[0]; };
  EXPECT_GT(level({200, 115, 12, 12}), 200);  // cheek
  EXPECT_LT(level({60, 360, 40, 40}), 40);    // orange suit
  EXPECT_LT(level({420, 40, 40, 40}), 40);    // wall behind
}

TEST_F(Portrait, BodyPoseIsPlacedUnderTheFaceAndSaysNothingWasMeasured) {
  // The reply must say found, give the image size and the named point groups, and carry
  // "that":false, never true.
  auto r = post("/body-pose", {filePart("file", fixture("astronaut.png"))});
  ASSERT_TRUE(r);
  ASSERT_EQ(r->status, 200);
  for (const char* key : {"\"found\":true", "\"w\":512", "\"h\":512", "\"co\":{", "\"cochan\":{",
                          "\"so_do\":{", "\"tay\":{", "\"that\":false"})
    EXPECT_NE(r->body.find(key), std::string::npos) << key << " in " << r->body;
  EXPECT_EQ(r->body.find("\"that\":true"), std::string::npos);

  // coffee.png holds no person, so the reply is still 200 but with found false and a "ly_do"
  // entry.
  auto none = post("/body-pose", {filePart("file", fixture("coffee.png"))});
  ASSERT_TRUE(none);
  EXPECT_EQ(none->status, 200);
  EXPECT_NE(none->body.find("\"found\":false"), std::string::npos);
  EXPECT_NE(none->body.find("\"ly_do\":"), std::string::npos);
}

TEST_F(Portrait, CapabilitiesNameTheMethodsAndClaimNoDiffusion) {
  // Capabilities must deny a diffusion engine and must list a portrait section that names
  // guided-filter.
  auto r = server().client().Get("/capabilities");
  ASSERT_TRUE(r);
  EXPECT_NE(r->body.find("\"diffusion_engine\":false"), std::string::npos);
  EXPECT_NE(r->body.find("\"portrait\":{"), std::string::npos);
  EXPECT_NE(r->body.find("guided-filter"), std::string::npos);
}

TEST_F(Portrait, BadInputIsRefusedWithAClearMessage) {
  const std::string photo = fixture("astronaut.png");
  const std::string png = pngBytes(fixtureRgba("astronaut.png"));
  // cv::Mat takes rows before columns, so this mask is 80 wide and 100 high, which matches the
  // "80x100" in the expected message.
  const cv::Mat wrongSize(100, 80, CV_8UC4, cv::Scalar(255, 70, 70, 107));
  struct Case {
    const char* why;
    const char* path;
    httplib::MultipartFormDataItems form;
    int status;
    const char* message;  // a part the error must contain
  };
  // Bad values are 400s, a mask that is not an image is a 415, and a photo with no face is a 422
  // with one shared message.
  const std::vector<Case> cases = {
      {"mask of another size",
       "/retouch",
       {filePart("file", photo), field("amount", "0.50"),
        filePart("edit_mask", pngBytes(wrongSize), "edit_mask.png")},
       400,
       "edit_mask is 80x100 but the photo is 512x512"},
      {"no file", "/retouch", {field("amount", "0.50")}, 400, "file"},
      {"amount above 1",
       "/retouch",
       {filePart("file", photo), field("amount", "1.50")},
       400,
       "amount"},
      {"negative amount",
       "/teeth-whiten",
       {filePart("file", photo), field("amount", "-0.10")},
       400,
       "amount"},
      {"amount not a number",
       "/de-shine",
       {filePart("file", photo), field("amount", "lots")},
       400,
       "amount"},
      {"unknown mode", "/retouch", {filePart("file", photo), field("mode", "dreamy")}, 400, "mode"},
      {"unknown skin tone",
       "/skin-tone",
       {filePart("file", photo), field("mode", "purple")},
       400,
       "mode"},
      {"hue beyond a turn",
       "/hair-color",
       {filePart("file", photo), field("hue", "400")},
       400,
       "hue"},
      {"radius out of range",
       "/retouch",
       {filePart("file", photo), field("radius", "500")},
       400,
       "radius"},
      {"zero-byte file", "/face-enhance", {filePart("file", "")}, 400, "file"},
      {"truncated png",
       "/blemish-remove",
       {filePart("file", png.substr(0, png.size() / 3))},
       400,
       "file"},
      {"corrupt mask",
       "/retouch",
       {filePart("file", photo), filePart("edit_mask", "not a png", "edit_mask.png")},
       415,
       "edit_mask"},
      {"no face: retouch",
       "/retouch",
       {filePart("file", fixture("coffee.png"))},
       422,
       "no face found in this photo"},
      {"no face: blemishes",
       "/blemish-remove",
       {filePart("file", fixture("coffee.png"))},
       422,
       "no face found in this photo"},
      {"no face: face group",
       "/face-slim",
       {filePart("file", fixture("chelsea.png"))},
       422,
       "no face found in this photo"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.why);
    auto r = post(c.path, c.form);
    ASSERT_TRUE(r);
    EXPECT_EQ(r->status, c.status) << r->body;
    // A substring match: each case names only the part of the error it relies on.
    EXPECT_NE(jsonError(r->body).find(c.message), std::string::npos) << r->body;
  }
}

}  // namespace
}  // namespace norvan::server::testing
