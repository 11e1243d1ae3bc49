// The calibration results record: its size and index layout, the record a
// project file asks for without a caller, and the missing-value fill.
#include <memory>

#include "driver/driver.h"
#include "model/model_state.h"
#include "test_support.h"

namespace {

// Frees what the caller owns after a run.
void release_series(calib_results &c) {
  free_vector(&c.peak_series);
  free_vector(&c.volume_series);
}

TEST(calib_results_test, RecordIsSizedByEventsAndLocations) {
  calib_results record{};
  {
    auto s = std::make_unique<model_state>();
    s->calib_run = 1;
    s->calib = &record;
    s->num_events = 3;
    s->chan.num_hyd_locations = 2;
    alloc_calib_results(*s);
    EXPECT_EQ(record.num_locations, 3);
    EXPECT_EQ(record.num_values, 3);
    ASSERT_NE(record.peak_series, nullptr);
    ASSERT_NE(record.location_peaks, nullptr);
    // 3 x 3 + 2 entries, all missing until the event ends fill them.
    for (int i = 0; i <= 10; ++i) {
      EXPECT_DOUBLE_EQ(record.peak_series[i], -999.99) << i;
      EXPECT_DOUBLE_EQ(record.volume_series[i], -999.99) << i;
    }
    for (int j = 0; j <= 3; ++j) EXPECT_DOUBLE_EQ(record.location_peaks[j], 0.0);
    // Event 2: the outlet at 4, its second location at 6.
    const int event = 2, location = 2;
    EXPECT_EQ((event - 1) * record.num_locations + 1, 4);
    EXPECT_EQ((event - 1) * record.num_locations + 1 + location, 6);
  }
  // The run released the per-location arrays; the series stay with the caller.
  EXPECT_EQ(record.location_peaks, nullptr);
  EXPECT_EQ(record.location_volumes, nullptr);
  EXPECT_NE(record.peak_series, nullptr);
  release_series(record);
}

TEST(calib_results_test, SedimentCalibrationCountsSedimentLocations) {
  calib_results record{};
  auto s = std::make_unique<model_state>();
  s->calib_run = 1;
  s->calib_sediment = 1;
  s->calib = &record;
  s->num_events = 1;
  s->chan.num_hyd_locations = 2;
  s->chan.num_sed_locations = 4;
  alloc_calib_results(*s);
  EXPECT_EQ(record.num_locations, 5);
  s.reset();
  release_series(record);
}

TEST(calib_results_test, NothingWithoutCalibration) {
  calib_results record{};
  auto s = std::make_unique<model_state>();
  s->calib = &record;
  s->num_events = 3;
  alloc_calib_results(*s);
  EXPECT_EQ(record.num_locations, 0);
  EXPECT_EQ(record.peak_series, nullptr);
  EXPECT_EQ(record.location_peaks, nullptr);
}

// A project file's "optimize" card without a caller: the run makes the record
// and frees all of it.
TEST(calib_results_test, RunMakesItsOwnRecord) {
  auto s = std::make_unique<model_state>();
  s->calib_run = 1;
  s->uniform_rain = 1;
  alloc_calib_results(*s);
  ASSERT_NE(s->calib, nullptr);
  EXPECT_EQ(s->calib_owned, 1);
  EXPECT_EQ(s->calib->num_locations, 1);
  EXPECT_EQ(s->calib->num_values, 1);  // the one event of uniform rain
  EXPECT_DOUBLE_EQ(s->calib->peak_series[2], -999.99);
}

}  // namespace
