// Tests of the well rates: each placed well's rate, constant or from its time
// series, becomes a rate per cell area; an unknown series is reported and
// pumps nothing; one table id placed at three cells gives three wells.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "core/core.h"
#include "soil/soil.h"

namespace {

class wells_test : public ::testing::Test {
 protected:
  void SetUp() override {
    global_error = error_record{};
    // The -1 marks cells that pumping has not touched, which a start at 0 could not tell from a
    // zero rate.
    flux.assign(10, -1.0);
  }
  void TearDown() override {
    wells_free();
    well_table_free();
    ts_free_all();
    global_error = error_record{};
  }
  std::vector<double> flux;  // cells 1..9
};

TEST_F(wells_test, one_id_at_three_cells_pumps_its_rate_per_cell_area_at_each) {
  well_table = new well_entry{7, 0, 0.5, 0, 0, 0, nullptr};
  for (const int cell : {2, 5, 9}) well_place(7, cell, 1, cell);
  // The table is freed before pumping, so the placed wells must not depend on it.
  well_table_free();
  int wells = 0;
  for (const well_entry *w = placed_wells; w != nullptr; w = w->next) ++wells;
  EXPECT_EQ(wells, 3);
  wells_apply_pumping(flux.data(), 9, 2451545.0, 30.0);
  for (int i = 1; i <= 9; ++i) {
    const bool well = i == 2 || i == 5 || i == 9;
    // A 30 m cell has 900 m2, so a rate of 0.5 becomes 0.5 / 900. It replaces the -1 rather than
    // adding to it, and cells without a well keep theirs.
    EXPECT_EQ(flux[i], well ? 0.5 / 900.0 : -1.0) << "cell " << i;
  }
}

TEST_F(wells_test, a_series_rate_is_read_at_the_call_time) {
  time_series *series = ts_new();
  ASSERT_NE(series, nullptr);
  series->count = 2;
  series->times = static_cast<double *>(std::calloc(2, sizeof(double)));
  series->values = static_cast<double *>(std::calloc(2, sizeof(double)));
  series->times[0] = 2451545.0;
  series->values[0] = 0.2;
  series->times[1] = 2451546.0;
  series->values[1] = 0.8;
  ts_index_add(3, series);
  // The second field, 1, selects a time series and the fourth, 3, is its index, so the constant
  // rate of 0.0 plays no part.
  well_table = new well_entry{1, 1, 0.0, 3, 0, 0, nullptr};
  well_place(1, 4, 1, 4);
  // Halfway between the two times the rate is interpolated: 0.2 + 0.5 x (0.8 - 0.2) = 0.5.
  wells_apply_pumping(flux.data(), 9, 2451545.5, 30.0);
  EXPECT_NEAR(flux[4], 0.5 / 900.0, 1e-15);
  EXPECT_EQ(global_error.error_flag, 0);
}

TEST_F(wells_test, an_unknown_series_is_reported_and_pumps_nothing) {
  well_table = new well_entry{1, 1, 0.0, 12, 0, 0, nullptr};
  well_place(1, 6, 2, 3);
  testing::internal::CaptureStdout();
  wells_apply_pumping(flux.data(), 9, 2451545.0, 10.0);
  const std::string out = testing::internal::GetCapturedStdout();
  EXPECT_NE(out.find("The specified time series index is 12, but the \nindex is not found"),
            std::string::npos)
      << out;
  EXPECT_EQ(global_error.error_flag, 1);
  // Zero, not the initial -1: the well's cell is still written when its series is unknown.
  EXPECT_EQ(flux[6], 0.0);
}

}  // namespace
