// Hourly lake evaporation.
#include <gtest/gtest.h>

#include <cmath>

#include "lake_fixture.h"
#include "overland/overland.h"

namespace {

using lake_test::one_lake;

TEST(lake_evaporation, mass_transfer_and_limits) {
  one_lake f;
  channel_network &n = f.state->chan;
  n.lake_volume[1] = n.prevlake_volume[1] = 50.0;
  const double u = 3.0 * 86.4, es = 6.11 * std::exp(17.3 * 20.0 / 293.3);
  const double e = std::pow(1e-4, -0.05) * 1.69e-4 * u * 0.5 * es / 24.0 * 100.0 / 100.0;
  lake_evaporation(*f.state, 3.0, 20.0, 50.0);
  EXPECT_NEAR(n.lake_volume[1], 50.0 - e, 1e-12);
  EXPECT_NEAR(n.cumulative_lake_evap[1], e, 1e-12);
  EXPECT_NEAR(f.state->lake_evap_total, e, 1e-12);
  // Saturated air: nothing evaporates.
  lake_evaporation(*f.state, 3.0, 20.0, 100.0);
  EXPECT_NEAR(f.state->lake_evap_total, e, 1e-12);
}

TEST(lake_evaporation, small_lake_is_emptied_exactly) {
  one_lake f;
  channel_network &n = f.state->chan;
  n.lake_volume[1] = n.prevlake_volume[1] = 1e-3;
  testing::internal::CaptureStdout();
  lake_evaporation(*f.state, 10.0, 30.0, 10.0);
  testing::internal::GetCapturedStdout();
  EXPECT_EQ(n.lake_volume[1], 0.0);
  EXPECT_DOUBLE_EQ(n.cumulative_lake_evap[1], 1e-3);
  EXPECT_DOUBLE_EQ(f.state->lake_evap_total, 1e-3);
}

}  // namespace
