// The random generators and sorts of the shuffled complex evolution: the
// uniform generator against the Park-Miller recurrence with its shuffle
// table, the seed rules, the Gaussian deviates' moments and the heap sorts.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

#include "calib_fixture.h"
#include "calibration/sce.h"

namespace {

constexpr std::int64_t modulus = 2147483647;  // 2^31 - 1

// The minimal standard recurrence s <- 16807 s mod (2^31 - 1) in 64 bits.
std::int64_t next_state(std::int64_t s) {
  return 16807 * s % modulus;
}

// Uniform deviates of the recurrence through a 32-entry Bays-Durham table:
// 40 warm-up states, the last 32 filling entries 31 down to 0.
std::vector<double> shuffled_sequence(std::int64_t seed, int count) {
  std::int64_t s = seed, table[32];
  for (int j = 39; j >= 0; --j) {
    s = next_state(s);
    if (j < 32) table[j] = s;
  }
  std::int64_t last = table[0];
  std::vector<double> out;
  for (int k = 0; k < count; ++k) {
    s = next_state(s);
    const int j = static_cast<int>(last / 67108864);
    last = table[j];
    table[j] = s;
    out.push_back(std::fmin(static_cast<double>(last) / modulus, 0.99999988));
  }
  return out;
}

std::vector<double> generator_sequence(long seed, int count) {
  sce_record rec;
  rec.seed_word = -std::labs(seed);
  std::vector<double> out;
  for (int k = 0; k < count; ++k) out.push_back(sce_uniform_random(rec));
  return out;
}

TEST(sce_random_test, RecurrenceItselfMatchesItsPublishedCheckValue) {
  std::int64_t s = 1;
  for (int k = 0; k < 10000; ++k) s = next_state(s);
  EXPECT_EQ(s, 1043618065);
}

TEST(sce_random_test, UniformDeviatesFollowTheShuffledRecurrence) {
  for (long seed : {1L, 1969L, 3737L, 2147483646L}) {
    SCOPED_TRACE(seed);
    const std::vector<double> want = shuffled_sequence(seed, 2000);
    const std::vector<double> got = generator_sequence(seed, 2000);
    ASSERT_EQ(got.size(), want.size());
    for (std::size_t k = 0; k < want.size(); ++k) {
      ASSERT_EQ(got[k], want[k]) << k;
      ASSERT_GT(got[k], 0.0);
      ASSERT_LT(got[k], 1.0);
    }
  }
  // A negative seed word starts the same sequence as its absolute value.
  EXPECT_EQ(generator_sequence(-1969, 50), shuffled_sequence(1969, 50));
}

TEST(sce_random_test, GaussianDeviatesHaveUnitMoments) {
  sce_record rec;
  rec.seed_word = -1969;
  sce_reset_gauss();
  const int n = 40000;
  double sum = 0.0, sum_sq = 0.0;
  for (int k = 0; k < n; ++k) {
    const double g = sce_gauss_random(rec);
    sum += g;
    sum_sq += g * g;
  }
  const double mean = sum / n;
  EXPECT_NEAR(mean, 0.0, 4.0 / std::sqrt(static_cast<double>(n)));
  EXPECT_NEAR(sum_sq / n - mean * mean, 1.0, 0.03);
  sce_reset_gauss();
}

TEST(sce_random_test, HeapSortsOrderAscending) {
  const double costs[] = {0, 5.0, -1.0, 3.5, 3.5, 10.0, 0.0};
  int idx[7];
  sce_index_sort(6, costs, idx);
  for (int k = 1; k < 6; ++k) EXPECT_LE(costs[idx[k]], costs[idx[k + 1]]);
  std::vector<int> seen(idx + 1, idx + 7);
  std::sort(seen.begin(), seen.end());
  EXPECT_EQ(seen, (std::vector<int>{1, 2, 3, 4, 5, 6}));
  int v[] = {0, 9, 2, 7, 2, 1};
  sce_sort_ints(5, v);
  EXPECT_EQ(std::vector<int>(v + 1, v + 6), (std::vector<int>{1, 2, 2, 7, 9}));
}

}  // namespace
