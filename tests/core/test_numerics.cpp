// The Manning powers of core.h: the cube root is within 3e-16 relative, and below
// cube_root_floor x * x * inverse_cube_root(x) is the 0 that pow gives, so
// the loops that leave out the pow branch give the same values. The
// logarithm of the Green-Ampt lanes is within one unit in the last place of
// the library's, and its special values are the library's.
#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <random>

#include "core/core.h"

namespace {

TEST(numerics, InverseCubeRootIsWithinItsStatedAccuracy) {
  std::mt19937_64 random(7);
  std::uniform_real_distribution<double> exponent(-300.0, 300.0);
  for (int k = 0; k < 100000; ++k) {
    const double x = std::pow(10.0, exponent(random));
    const long double exact = 1.0L / std::cbrt(static_cast<long double>(x));
    const long double error = std::fabs(inverse_cube_root(x) - exact) / exact;
    ASSERT_LE(error, 3e-16L) << x;
  }
}

TEST(numerics, FiveThirdsBelowTheFloorIsZeroEitherWay) {
  const double tiny[] = {
      0.0, std::numeric_limits<double>::denorm_min(), 1e-310, 1e-305, 2.2e-308, 0.999e-300};
  for (const double x : tiny) {
    EXPECT_EQ(pow_five_thirds(x), 0.0) << x;
    EXPECT_EQ(x * x * inverse_cube_root(x), 0.0) << x;
    EXPECT_TRUE(std::isfinite(inverse_cube_root(x))) << x;
  }
  for (const double x : {1e-300, 1e-3, 0.5, 1.0, 7.0, 1e6})
    EXPECT_EQ(x * x * inverse_cube_root(x), pow_five_thirds(x)) << x;
}

// Units in the last place between a and the library's b.
double ulps_apart(double a, double b) {
  if (a == b) return 0.0;
  const double gap = std::nextafter(std::fabs(b), HUGE_VAL) - std::fabs(b);
  return std::fabs(a - b) / gap;
}

TEST(numerics, NaturalLogIsWithinOneUnitOfTheLibrary) {
  std::mt19937_64 random(11);
  std::uniform_real_distribution<double> near_one(0.99, 1.05);  // the Green-Ampt ratios
  std::uniform_real_distribution<double> binade(0.5, 2.0);
  double worst = 0.0;
  for (int k = 0; k < 300000; ++k) {
    // Every finite positive double by its bits, subnormals among them.
    const double any = std::bit_cast<double>(random() % 0x7ff0000000000000ULL);
    for (const double x : {near_one(random), binade(random), any}) {
      const double u = ulps_apart(natural_log(x), std::log(x));
      ASSERT_LE(u, 1.0) << x;
      worst = std::max(worst, u);
    }
  }
  EXPECT_GT(worst, 0.0);  // not the library's call in disguise
  const double inf = std::numeric_limits<double>::infinity();
  const double exact[] = {1.0,
                          2.0,
                          0.5,
                          std::numeric_limits<double>::min(),
                          std::numeric_limits<double>::denorm_min(),
                          std::numeric_limits<double>::max(),
                          std::nextafter(1.0, 2.0),
                          std::nextafter(1.0, 0.0),
                          std::sqrt(2.0)};
  for (const double x : exact) EXPECT_LE(ulps_apart(natural_log(x), std::log(x)), 1.0) << x;
  EXPECT_EQ(natural_log(1.0), 0.0);
  EXPECT_EQ(natural_log(0.0), -inf);
  EXPECT_EQ(natural_log(-0.0), -inf);
  EXPECT_EQ(natural_log(inf), inf);
  for (const double x : {-1.0, -inf, -1e-310, std::nan("")})
    EXPECT_TRUE(std::isnan(natural_log(x))) << x;
}

}  // namespace
