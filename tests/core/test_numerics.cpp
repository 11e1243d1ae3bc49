// The Manning powers of core.h: the division by three that the cube-root
// guess takes is exact, the cube root is within 3e-16 relative, and below
// cube_root_floor x * x * inverse_cube_root(x) is the 0 that pow gives, so
// the loops that leave out the pow branch give the same values.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <random>

#include "core/core.h"

namespace {

TEST(numerics, DivisionByThreeIsExact) {
  const std::uint64_t edges[] = {0,
                                 1,
                                 2,
                                 3,
                                 4,
                                 5,
                                 0xffffffffULL,
                                 0x100000000ULL,
                                 0x2fffffffdULL,
                                 0x7fefffffffffffffULL,
                                 0x7ff0000000000000ULL,
                                 0x8000000000000000ULL,
                                 0xfffffffffffffffdULL,
                                 0xfffffffffffffffeULL,
                                 0xffffffffffffffffULL};
  for (const std::uint64_t n : edges) EXPECT_EQ(divide_by_three(n), n / 3) << n;
  std::mt19937_64 random(35);
  for (int k = 0; k < 1000000; ++k) {
    const std::uint64_t n = random() >> (k % 64);
    ASSERT_EQ(divide_by_three(n), n / 3) << n;
  }
}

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

}  // namespace
