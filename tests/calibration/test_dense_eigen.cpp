// Tests of the Jacobi eigen-decomposition and its sort, the index sort,
// log-gamma and the Park-Miller generators, against hand values and against
// the generator sequence computed here from its definition.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <numeric>
#include <random>
#include <vector>

#include "calibration/dense_numerics.h"

namespace {

TEST(dense_eigen, symmetric_2x2_eigen_pairs) {
  matrix a(1, 2, 1, 2), v(1, 2, 1, 2);
  a[1][1] = 2, a[1][2] = 1, a[2][1] = 1, a[2][2] = 2;  // eigenvalues 3 and 1
  dvector d(2);
  int rotations = 0;
  jacobi(a, 2, d, v, &rotations);
  eigen_sort(d, v, 2);
  EXPECT_NEAR(d[1], 3.0, 1e-14);
  EXPECT_NEAR(d[2], 1.0, 1e-14);
  EXPECT_GE(rotations, 1);
  const double r = 1.0 / std::sqrt(2.0);
  EXPECT_NEAR(std::fabs(v[1][1]), r, 1e-14);
  EXPECT_NEAR(v[1][1], v[2][1], 1e-14);   // (1, 1) / sqrt 2
  EXPECT_NEAR(v[1][2], -v[2][2], 1e-14);  // (1, -1) / sqrt 2
  EXPECT_NEAR(std::hypot(v[1][2], v[2][2]), 1.0, 1e-14);
}

TEST(dense_eigen, diagonal_input_needs_no_rotation_and_sorts_by_columns) {
  matrix a(1, 3, 1, 3), v(1, 3, 1, 3);
  for (int i = 1; i <= 3; i++)
    for (int j = 1; j <= 3; j++) a[i][j] = 0.0;
  a[1][1] = 3, a[2][2] = 1, a[3][3] = 2;
  dvector d(3);
  int rotations = -1;
  jacobi(a, 3, d, v, &rotations);
  EXPECT_EQ(rotations, 0);
  for (int i = 1; i <= 3; i++)
    for (int j = 1; j <= 3; j++) EXPECT_EQ(v[i][j], i == j ? 1.0 : 0.0);
  eigen_sort(d, v, 3);
  EXPECT_EQ(d[1], 3.0);
  EXPECT_EQ(d[2], 2.0);
  EXPECT_EQ(d[3], 1.0);
  EXPECT_EQ(v[3][2], 1.0);  // the eigenvector of 2 moved to column 2
  EXPECT_EQ(v[2][3], 1.0);
}

TEST(dense_eigen, equal_eigenvalues_move_the_later_one_first) {
  matrix v(1, 3, 1, 3);
  for (int i = 1; i <= 3; i++)
    for (int j = 1; j <= 3; j++) v[i][j] = i == j ? 1.0 : 0.0;
  dvector d(3);
  d[1] = 1, d[2] = 2, d[3] = 2;
  eigen_sort(d, v, 3);
  EXPECT_EQ(d[1], 2.0);
  EXPECT_EQ(d[3], 1.0);
  EXPECT_EQ(v[3][1], 1.0);  // column 3 came first
  EXPECT_EQ(v[2][2], 1.0);
}

TEST(dense_eigen, index_sort_with_ties) {
  // Up to 7 elements: insertion alone, equal values keep their input order.
  const double small[] = {0, 3, 1, 2, 1, 3};
  ivector indx(1, 5);
  indexx(5, small, indx);
  const int expected[] = {0, 2, 4, 3, 1, 5};
  for (int i = 1; i <= 5; i++) EXPECT_EQ(indx[i], expected[i]) << i;

  // Larger arrays, many ties: a permutation in ascending order.
  std::mt19937 gen(7);
  std::uniform_int_distribution<int> u(0, 9);
  for (const int n : {8, 50, 1000}) {
    std::vector<double> arr(n + 1);
    for (int i = 1; i <= n; i++) arr[i] = u(gen);
    ivector ix(1, n);
    indexx(n, arr.data(), ix);
    std::vector<int> seen(n + 1, 0);
    for (int i = 1; i <= n; i++) {
      ASSERT_TRUE(ix[i] >= 1 && ix[i] <= n);
      seen[ix[i]]++;
      if (i > 1) {
        EXPECT_LE(arr[ix[i - 1]], arr[ix[i]]);
      }
    }
    EXPECT_EQ(std::count(seen.begin() + 1, seen.end(), 1), n);
  }
}

TEST(dense_eigen, log_gamma_at_four_points) {
  const struct {
    double x;
    double expected;
  } rows[] = {
      {1.0, 0.0},
      {2.0, 0.0},
      {0.5, 0.5 * std::log(M_PI)},  // Gamma(1/2) = sqrt(pi)
      {10.0, std::log(362880.0)},   // Gamma(10) = 9!
  };
  for (const auto &r : rows) EXPECT_NEAR(gamma_ln(r.x), r.expected, 1e-9) << r.x;
}

TEST(dense_eigen, park_miller_reaches_the_published_value) {
  std::int32_t seed = 1;
  for (int i = 0; i < 10000; i++) seed = park_miller_step(seed);
  EXPECT_EQ(seed, 1043618065);
}

// The shuffled generator computed from its definition with 64-bit products:
// 8 warm-up steps, the table filled from entry 31 down, then per draw one
// step, the entry chosen by the last output.
std::vector<double> independent_draws(std::int64_t seed, int count) {
  constexpr std::int64_t m = 2147483647;
  std::int64_t table[32];
  for (int j = 39; j >= 0; j--) {
    seed = 16807 * seed % m;
    if (j < 32) table[j] = seed;
  }
  std::int64_t last = table[0];
  std::vector<double> out;
  for (int k = 0; k < count; k++) {
    seed = 16807 * seed % m;
    const int j = static_cast<int>(last / 67108864);
    last = table[j];
    table[j] = seed;
    out.push_back(std::fmin(last * (1.0 / m), 0.99999988));
  }
  return out;
}

TEST(dense_eigen, shuffled_uniform_draws_match_their_definition) {
  const struct {
    std::int32_t seed;   // handed to the first draw
    std::int64_t start;  // the seed the sequence starts from
  } rows[] = {{-1, 1}, {0, 1}, {-12345, 12345}, {-2147483647, 1}};
  for (const auto &r : rows) {
    const std::vector<double> expected = independent_draws(r.start, 200);
    std::int32_t seed = r.seed;
    for (int k = 0; k < 200; k++) {
      const double draw = uniform_random(&seed);
      ASSERT_EQ(draw, expected[k]) << "seed " << r.seed << " draw " << k;
      ASSERT_GT(draw, 0.0);
      ASSERT_LE(draw, 0.99999988);
    }
  }
}

}  // namespace
