// Face masks: the rasteriser, strokes and feather against reference shapes
// (supersampled coverage, exact areas, the Gaussian's moments), and the mask
// programs the page sends.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <numbers>
#include <vector>

#include "norvan/face.hpp"

namespace norvan::face {
namespace {

double total(const Mask& m) {
  double s = 0;
  for (float v : m.a.values) s += v;
  return s;
}

// Coverage of each box pixel by an inside test, sampled n x n per pixel.
Plane supersampled(const Mask& m, const std::function<bool(double, double)>& inside, int n = 32) {
  Plane p(m.a.width, m.a.height);
  for (int y = 0; y < p.height; ++y)
    for (int x = 0; x < p.width; ++x) {
      int hits = 0;
      for (int j = 0; j < n; ++j)
        for (int i = 0; i < n; ++i)
          hits += inside(m.x0 + x + (i + 0.5) / n, m.y0 + y + (j + 0.5) / n);
      p.row(y)[x] = static_cast<float>(hits) / (n * n);
    }
  return p;
}

double maxDiff(const Plane& a, const Plane& b) {
  double d = 0;
  for (std::size_t i = 0; i < a.values.size(); ++i)
    d = std::max(d, std::abs(double(a.values[i]) - b.values[i]));
  return d;
}

// Even-odd point-in-polygon test (the shapes below do not cross themselves).
bool inPolygon(const std::vector<Point>& pts, double x, double y) {
  bool in = false;
  for (std::size_t i = 0, j = pts.size() - 1; i < pts.size(); j = i++) {
    const Point a = pts[i], b = pts[j];
    if ((a.y > y) != (b.y > y) && x < (b.x - a.x) * (y - a.y) / (b.y - a.y) + a.x) in = !in;
  }
  return in;
}

double shoelace(const std::vector<Point>& pts) {
  double s = 0;
  for (std::size_t i = 0; i < pts.size(); ++i) {
    const Point a = pts[i], b = pts[(i + 1) % pts.size()];
    s += a.x * b.y - b.x * a.y;
  }
  return std::abs(s) / 2;
}

TEST(FaceMaskPolygon, CoverageMatchesSupersampledReference) {
  struct Case {
    const char* why;
    std::vector<Point> pts;
    Mask box;
  };
  const Case cases[] = {
      {"triangle with slanted edges", {{3.3, 2.1}, {17.8, 5.4}, {6.2, 15.9}}, Mask(0, 0, 20, 18)},
      {"concave arrow, wound the other way",
       {{4, 4}, {4.5, 16.2}, {10.3, 9.7}, {16.6, 16.1}, {16.1, 3.2}, {10, 8.5}},
       Mask(0, 0, 20, 20)},
      {"box with an origin, shape crossing all its sides",
       {{95, 195}, {140, 198.5}, {128.7, 240}, {101.2, 231}},
       Mask(100, 200, 24, 20)},
      {"steep thin sliver", {{5.1, 0.2}, {5.9, 0.4}, {6.3, 19.7}}, Mask(0, 0, 12, 20)},
  };
  for (const Case& c : cases) {
    Mask m = c.box;
    fillPolygon(m, c.pts);
    const Plane ref = supersampled(m, [&](double x, double y) { return inPolygon(c.pts, x, y); });
    EXPECT_LT(maxDiff(m.a, ref), 0.04) << c.why;
  }
}

TEST(FaceMaskPolygon, AreaIsExactAndAlignedEdgesAreHard) {
  const std::vector<Point> tri = {{2.25, 1.5}, {30.5, 7.75}, {9.125, 27.25}};
  Mask m(0, 0, 32, 32);
  fillPolygon(m, tri);
  EXPECT_NEAR(total(m), shoelace(tri), 1e-3);

  Mask sq(0, 0, 8, 8);
  fillPolygon(sq, std::vector<Point>{{2, 2}, {6, 2}, {6, 5}, {2, 5}});
  for (int y = 0; y < 8; ++y)
    for (int x = 0; x < 8; ++x)
      EXPECT_EQ(sq.a.row(y)[x], (x >= 2 && x < 6 && y >= 2 && y < 5) ? 1.f : 0.f) << x << "," << y;

  // Half-pixel edges give half coverage.
  Mask half(0, 0, 4, 1);
  fillPolygon(half, std::vector<Point>{{0.5, 0}, {2.5, 0}, {2.5, 1}, {0.5, 1}});
  EXPECT_FLOAT_EQ(half.a.row(0)[0], 0.5f);
  EXPECT_FLOAT_EQ(half.a.row(0)[1], 1.f);
  EXPECT_FLOAT_EQ(half.a.row(0)[2], 0.5f);
  EXPECT_FLOAT_EQ(half.a.row(0)[3], 0.f);
}

TEST(FaceMaskPolygon, DegenerateInputDrawsNothing) {
  Mask m(0, 0, 6, 6);
  fillPolygon(m, std::vector<Point>{{1, 1}, {4, 4}});
  fillPolygon(m, std::vector<Point>{{1, 1}, {NAN, 4}, {4, 1}});
  fillPolygon(m, std::vector<Point>{{-50, -50}, {-40, -50}, {-45, -40}});
  EXPECT_EQ(total(m), 0);
  Mask one(3, 3, 1, 1);  // 1 x 1 box wholly inside a large shape
  fillPolygon(one, std::vector<Point>{{0, 0}, {10, 0}, {10, 10}, {0, 10}});
  EXPECT_FLOAT_EQ(one.a.values[0], 1.f);
}

TEST(FaceMaskEllipse, RotatedEllipseMatchesItsEquation) {
  Mask m(0, 0, 40, 30);
  const Point c{19.3, 14.6};
  const double rx = 15.2, ry = 6.4, rot = 0.6;
  fillEllipse(m, c, rx, ry, rot);
  const Plane ref = supersampled(m, [&](double x, double y) {
    const double dx = x - c.x, dy = y - c.y;
    const double u = dx * std::cos(rot) + dy * std::sin(rot);
    const double v = -dx * std::sin(rot) + dy * std::cos(rot);
    return (u * u) / (rx * rx) + (v * v) / (ry * ry) <= 1;
  });
  EXPECT_LT(maxDiff(m.a, ref), 0.04);
  EXPECT_NEAR(total(m), std::numbers::pi * rx * ry, 0.002 * std::numbers::pi * rx * ry);
}

TEST(FaceMaskEllipse, RadiiBelowOneAreRaisedToOne) {
  Mask m(0, 0, 10, 10);
  fillEllipse(m, {5, 5}, 0.1, 0, 0);
  EXPECT_NEAR(total(m), std::numbers::pi, 0.02);
}

TEST(FaceMaskStroke, RoundCapsAndJoinsCoverTheStadium) {
  // A straight stroke: a stadium of length L and width w.
  Mask m(0, 0, 40, 16);
  const double w = 5;
  strokePolyline(m, std::vector<Point>{{8, 8}, {20, 8}, {32, 8}}, w);
  const double stadium = 24 * w + std::numbers::pi * w * w / 4;
  EXPECT_NEAR(total(m), stadium, 0.02 * stadium);
  EXPECT_FLOAT_EQ(m.a.row(7)[20], 1.f);
  EXPECT_FLOAT_EQ(m.a.row(1)[20], 0.f);
  // Past the cap's reach nothing is drawn.
  EXPECT_FLOAT_EQ(m.a.row(7)[37], 0.f);

  // An elbow: the join is round, so the corner pixel's outer side is covered
  // as far as the distance to the corner allows.
  Mask elbow(0, 0, 30, 30);
  strokePolyline(elbow, std::vector<Point>{{5, 20}, {20, 20}, {20, 5}}, 6);
  const Plane ref = supersampled(elbow, [](double x, double y) {
    auto seg = [&](double ax, double ay, double bx, double by) {
      const double vx = bx - ax, vy = by - ay;
      const double t = std::clamp(((x - ax) * vx + (y - ay) * vy) / (vx * vx + vy * vy), 0.0, 1.0);
      return std::hypot(x - ax - t * vx, y - ay - t * vy);
    };
    return std::min(seg(5, 20, 20, 20), seg(20, 20, 20, 5)) <= 3;
  });
  EXPECT_LT(maxDiff(elbow.a, ref), 0.1);  // the distance ramp is an estimate of area
  // A single point is a disc.
  Mask dot(0, 0, 12, 12);
  strokePolyline(dot, std::vector<Point>{{6, 6}}, 6);
  EXPECT_NEAR(total(dot), std::numbers::pi * 9, 0.5);
}

TEST(FaceMaskPaint, EraseUsesTheSameCoverage) {
  Mask m(0, 0, 20, 20);
  fillPolygon(m, std::vector<Point>{{2, 2}, {18, 2}, {18, 18}, {2, 18}});
  fillEllipse(m, {10, 10}, 4.5, 4.5, 0, Paint::Erase);
  EXPECT_NEAR(total(m), 256 - std::numbers::pi * 4.5 * 4.5, 0.5);
  EXPECT_FLOAT_EQ(m.a.row(10)[10], 0.f);
  EXPECT_FLOAT_EQ(m.a.row(3)[3], 1.f);
  // Drawing over itself never exceeds 1 and keeps the union's coverage.
  fillPolygon(m, std::vector<Point>{{2, 2}, {18, 2}, {18, 18}, {2, 18}});
  for (float v : m.a.values) EXPECT_LE(v, 1.f);
}

// Mean and variance of the blurred profile of a one-pixel line.
void profileMoments(const Mask& m, int y, double& mean, double& var) {
  double s = 0, sx = 0, sxx = 0;
  for (int x = 0; x < m.a.width; ++x) {
    const double v = m.a.row(y)[x];
    s += v, sx += v * x, sxx += v * x * x;
  }
  mean = sx / s;
  var = sxx / s - mean * mean;
}

TEST(FaceMaskFeather, GaussianMomentsAndMassAwayFromTheEdges) {
  // Below sigma 2 the kernel is the exact Gaussian; above, three boxes whose
  // variance is that of the Filter Effects sizes: d = floor(sigma 3 sqrt(2 pi) / 4 + 1/2),
  // three of d when d is odd, else d, d and d + 1 (a box of n has variance (n^2 - 1) / 12).
  const auto threeBoxVariance = [](double sigma) {
    const int d =
        static_cast<int>(std::floor(sigma * 3 * std::sqrt(2 * std::numbers::pi) / 4 + 0.5));
    const auto v = [](double n) { return (n * n - 1) / 12; };
    return d % 2 ? 3 * v(d) : 2 * v(d) + v(d + 1);
  };
  struct Case {
    const char* why;
    double sigma;
    double variance;
  };
  const Case cases[] = {
      {"small sigma: exact kernel", 1.3, 1.3 * 1.3},
      {"large sigma, odd box", 9.0, threeBoxVariance(9.0)},
      {"large sigma, even box", 10.0, threeBoxVariance(10.0)},
      {"very large sigma", 40.0, threeBoxVariance(40.0)},
  };
  for (const Case& c : cases) {
    const int w = static_cast<int>(c.sigma * 14) + 8;
    Mask m(0, 0, w, 3);
    for (int y = 0; y < 3; ++y) m.a.row(y)[w / 2] = 1;  // a vertical line: columns stay flat
    feather(m, c.sigma);
    double mean, var;
    profileMoments(m, 1, mean, var);
    EXPECT_NEAR(mean, w / 2, 0.51) << c.why;
    EXPECT_NEAR(var, c.variance, 0.03 * c.variance) << c.why;
    EXPECT_NEAR(var, c.sigma * c.sigma, 0.15 * c.sigma * c.sigma) << c.why;
  }
  // A small shape in a large box blurs exactly as it does in a box of its own.
  Mask small(0, 0, 90, 80), large(0, 0, 400, 300);
  for (Mask* m : {&small, &large}) {
    fillEllipse(*m, {45, 40}, 10, 7, 0.3);
    feather(*m, 6);
  }
  double most = 0;
  for (int y = 0; y < 80; ++y)
    for (int x = 0; x < 90; ++x)
      most = std::max(most, double(std::abs(small.a.row(y)[x] - large.a.row(y)[x])));
  EXPECT_LT(most, 1e-6);
  EXPECT_EQ(large.a.row(200)[300], 0.f);

  // Mass is kept when nothing reaches the box's edges.
  Mask disc(0, 0, 80, 80);
  fillEllipse(disc, {40, 40}, 12, 12, 0);
  const double before = total(disc);
  feather(disc, 5);
  EXPECT_NEAR(total(disc), before, 0.005 * before);
}

TEST(FaceMaskFeather, OutsideTheBoxIsTransparent) {
  Mask m(0, 0, 60, 60);
  std::fill(m.a.values.begin(), m.a.values.end(), 1.f);
  feather(m, 6);
  EXPECT_NEAR(m.a.row(30)[30], 1.f, 1e-4);
  EXPECT_NEAR(m.a.row(30)[0], 0.5f, 0.06);  // a straight edge falls to about half
  EXPECT_LT(m.a.row(0)[0], 0.35f);

  Mask untouched(0, 0, 5, 5);
  untouched.a.row(2)[2] = 1;
  feather(untouched, 0);
  feather(untouched, -3);
  EXPECT_EQ(total(untouched), 1);
  Mask thin(0, 0, 1, 9);  // 1 x N
  thin.a.row(4)[0] = 1;
  feather(thin, 3);
  EXPECT_GT(thin.a.row(4)[0], 0.f);
  EXPECT_LE(total(thin), 1.0 + 1e-5);
}

TEST(FaceMaskSkin, TheYCbCrBoxOnKnownColours) {
  struct Case {
    const char* why;
    std::uint8_t r, g, b;
    bool skin;
  };
  const Case cases[] = {
      {"light skin", 224, 172, 140, true},
      {"tan skin", 198, 134, 66, true},
      {"dark skin", 141, 85, 36, true},
      {"grey", 128, 128, 128, false},
      {"sky blue", 120, 170, 230, false},
      {"grass", 60, 140, 50, false},
      {"pure red: Cr too high", 255, 0, 0, false},
  };
  for (const Case& c : cases) EXPECT_EQ(isSkin(c.r, c.g, c.b), c.skin) << c.why;
}

TEST(FaceMaskProgram, LayersAndPixelsAsThePageSendsThem) {
  using enum Op;
  auto d = [](Op o) { return static_cast<double>(static_cast<int>(o)); };
  Image img(20, 10);
  for (int y = 0; y < 10; ++y)
    for (int x = 0; x < 20; ++x) {
      std::uint8_t* p = img.view().row(y) + x * 4;
      const bool skin = x < 10;
      p[0] = skin ? 224 : 60, p[1] = skin ? 172 : 140, p[2] = skin ? 140 : 50, p[3] = 255;
    }

  // Square minus an ellipse, then × a right half: only the right part remains.
  Mask m(0, 0, 20, 10);
  const std::vector<double> prog = {d(Poly),    0, 4,  0, 0,  20, 0,  20,      10,         0, 10,
                                    d(Ellipse), 1, 10, 5, 3,  3,  0,  d(Push), d(Poly),    0, 4,
                                    10,         0, 20, 0, 20, 10, 10, 10,      d(PopTimes)};
  ASSERT_EQ(runMaskProgram(prog, m, {}), MaskStatus::Ok);
  EXPECT_FLOAT_EQ(m.a.row(5)[2], 0.f);
  EXPECT_FLOAT_EQ(m.a.row(5)[15], 1.f);
  EXPECT_NEAR(m.a.row(5)[10], 0.f, 1e-6);  // the ellipse's centre

  // Skin test on the box's own pixels (box at an offset), minus nothing.
  Mask s(5, 2, 10, 4);
  ASSERT_EQ(runMaskProgram(std::vector<double>{d(Skin), 0}, s, img.view()), MaskStatus::Ok);
  EXPECT_FLOAT_EQ(s.a.row(0)[0], 1.f);  // image x 5
  EXPECT_FLOAT_EQ(s.a.row(0)[9], 0.f);  // image x 14
  ASSERT_EQ(runMaskProgram(std::vector<double>{d(NotSkin), 0}, s, img.view()), MaskStatus::Ok);
  EXPECT_FLOAT_EQ(s.a.row(0)[9], 1.f);
  ASSERT_EQ(runMaskProgram(std::vector<double>{d(Red)}, s, img.view()), MaskStatus::Ok);
  EXPECT_FLOAT_EQ(s.a.row(0)[0], 224 / 255.f);

  // Fill, then take away k × a layer, capped.
  Mask t(0, 0, 4, 4);
  ASSERT_EQ(runMaskProgram(
                std::vector<double>{d(Fill), 1, d(Push), d(Fill), 0.5, d(PopTimesNot), 1.4}, t, {}),
            MaskStatus::Ok);
  EXPECT_NEAR(t.a.values[0], 0.3f, 1e-6);
  ASSERT_EQ(
      runMaskProgram(std::vector<double>{d(Fill), 0.7, d(Push), d(Fill), 0.9, d(PopMinus)}, t, {}),
      MaskStatus::Ok);
  EXPECT_FLOAT_EQ(t.a.values[0], 0.f);

  // An alpha's edge, scaled and capped: 4a(1 - a) peaks at a = 1/2.
  const struct {
    double a, inv, edge15;
  } maps[] = {{0, 1, 0}, {0.5, 0.5, 1}, {0.25, 0.75, 1}, {0.1, 0.9, 0.54}, {1, 0, 0}};
  for (const auto& c : maps) {
    ASSERT_EQ(runMaskProgram(std::vector<double>{d(Fill), c.a, d(Map), 1}, t, {}), MaskStatus::Ok);
    EXPECT_NEAR(t.a.values[0], c.inv, 1e-6) << c.a;
    ASSERT_EQ(runMaskProgram(std::vector<double>{d(Fill), c.a, d(Map), 2, d(Scale), 1.5}, t, {}),
              MaskStatus::Ok);
    EXPECT_NEAR(t.a.values[0], c.edge15, 1e-6) << c.a;
  }
}

TEST(FaceMaskProgram, MalformedProgramsAreRefused) {
  auto d = [](Op o) { return static_cast<double>(static_cast<int>(o)); };
  struct Case {
    const char* why;
    std::vector<double> prog;
    MaskStatus status;
  };
  const Case cases[] = {
      {"unknown op", {99}, MaskStatus::BadProgram},
      {"point count beyond the end", {d(Op::Poly), 0, 1000, 1, 2}, MaskStatus::BadProgram},
      {"fractional count", {d(Op::Poly), 0, 1.5, 1, 2, 3, 4}, MaskStatus::BadProgram},
      {"paint mode other than 0 or 1", {d(Op::Ellipse), 2, 1, 1, 1, 1, 0}, MaskStatus::BadProgram},
      {"NaN operand", {d(Op::Feather), NAN}, MaskStatus::BadProgram},
      {"pop without push", {d(Op::PopTimes)}, MaskStatus::BadProgram},
      {"push never popped", {d(Op::Push)}, MaskStatus::BadProgram},
      {"skin test with no pixels", {d(Op::Skin), 0}, MaskStatus::NeedsPixels},
      {"empty program is an empty mask", {}, MaskStatus::Ok},
  };
  for (const Case& c : cases) {
    Mask m(0, 0, 4, 4);
    EXPECT_EQ(runMaskProgram(c.prog, m, {}), c.status) << c.why;
  }
  // A box that reaches past the image cannot read its pixels.
  Image img(4, 4);
  Mask past(2, 2, 4, 4);
  EXPECT_EQ(runMaskProgram(std::vector<double>{d(Op::Red)}, past, img.view()),
            MaskStatus::NeedsPixels);
}

}  // namespace
}  // namespace norvan::face
