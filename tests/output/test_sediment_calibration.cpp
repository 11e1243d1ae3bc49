// The event line of a calibration run on sediment: the event's outlet peak
// rate and volume of fine sediment, then each sediment location's, in the
// optimisation output file and in the calibration record.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "output_fixture.h"

namespace {

class sediment_calibration_test : public output_test::output_test_base {};

TEST_F(sediment_calibration_test, EventLineAndStoredResults) {
  output_test::make_grid(*s, 2, 2, {}, 0.0, 0.0, 10.0);
  s->super_quiet = 1;
  std::snprintf(s->optimize_path, sizeof s->optimize_path, "%s", "opt.out");
  s->optim_output_file.open("opt.out", "w");
  s->calib_sediment = 1;
  s->run_params.in_sed_loc_given = 1;
  s->chan.num_sed_locations = 1;
  s->optim_peaks = output_test::vec(100, "optim_peaks");
  s->optim_volumes = output_test::vec(100, "optim_volumes");
  s->optim_peaks[1] = 0.002;
  s->optim_volumes[1] = 12.0;
  s->chan_sed.event_wash_rate_max = 0.0125;
  s->chan_sed.event_wash_outlet = output_test::vec(2, "event_wash_outlet");
  s->chan_sed.event_wash_outlet[0] = 1234.5;
  double peaks[5] = {}, volumes[5] = {};
  calib_results c{2, 2, peaks, volumes, nullptr, nullptr};
  s->calib = &c;
  s->event_number = 2;
  s->event_finished = 1;
  finish_event(*s);
  s->calib = nullptr;
  s->optim_output_file.close();
  EXPECT_EQ(tolva_test::read_file("opt.out"), "2  0.012500      1234.500 0.002000        12.000\n");
  EXPECT_EQ(peaks[3], 0.0125);
  EXPECT_EQ(volumes[3], 1234.5);
  EXPECT_EQ(peaks[4], 0.002);
  EXPECT_EQ(volumes[4], 12.0);
}

}  // namespace
