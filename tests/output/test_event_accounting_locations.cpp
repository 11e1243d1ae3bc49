// The calibration line and the calibration results at the event end carry
// every hydrograph location, beyond the first hundred as well.
#include <gtest/gtest.h>

#include <cstdio>
#include <sstream>
#include <string>

#include "output_fixture.h"

namespace {

using output_test::output_test_base;

class event_locations_test : public output_test_base {};

TEST_F(event_locations_test, every_location_reaches_the_line_and_the_results) {
  constexpr int n = 120;
  constexpr double cfs = 35.32;
  std::snprintf(s->optimize_path, sizeof s->optimize_path, "%s", "opt.out");
  ASSERT_TRUE(s->optim_output_file.open("opt.out", "w"));
  s->super_quiet = 1;
  s->qout_cfs = 1;
  s->in_hyd_location_out = 1;
  s->chan.num_hyd_locations = n;
  s->optim_peaks = output_test::vec(n, "optim_peaks");
  s->optim_volumes = output_test::vec(n, "optim_volumes");
  for (int j = 1; j <= n; ++j) {
    s->optim_peaks[j] = 0.5 * j;
    s->optim_volumes[j] = 10.0 * j;
  }
  // One event, n + 1 values per event: the outlet and every location.
  double peaks[n + 3] = {}, volumes[n + 3] = {};
  double location_peaks[n + 2], location_volumes[n + 2];
  for (int j = 0; j <= n + 1; ++j) location_peaks[j] = location_volumes[j] = -999.99;
  calib_results c{1, n + 1, peaks, volumes, location_peaks, location_volumes};
  s->calib = &c;
  s->event_peak_q = 1.0;
  s->outlet_volume_event = 100.0;
  s->event_number = 1;
  s->event_finished = 1;
  finish_event(*s);
  s->calib = nullptr;
  s->optim_output_file.close();

  std::istringstream line(tolva_test::read_file("opt.out"));
  int event = 0;
  double value = 0.0;
  line >> event;
  EXPECT_EQ(event, 1);
  int values = 0;
  while (line >> value) ++values;
  EXPECT_EQ(values, 2 * (n + 1)) << "the outlet pair and one pair per location";
  EXPECT_NEAR(peaks[1], cfs, 1e-9);
  for (int j = 1; j <= n; ++j) {
    ASSERT_NEAR(peaks[1 + j], 0.5 * j * cfs, 1e-9) << j;
    ASSERT_NEAR(volumes[1 + j], 10.0 * j * cfs, 1e-9) << j;
    // The per-location values of the event stay in the model's units.
    ASSERT_EQ(location_peaks[j], 0.5 * j) << j;
    ASSERT_EQ(location_volumes[j], 10.0 * j) << j;
  }
  EXPECT_EQ(location_peaks[n + 1], -999.99);
}

}  // namespace
