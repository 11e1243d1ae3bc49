/*
 * Calls track_peak_flow with discharges set by hand on a small chain network and checks what is
 * kept: the event's peak with its date and time, and the largest discharge at one listed location
 * during a calibration run.
 */
#include <gtest/gtest.h>

#include "routing_fixture.h"

namespace {

using route_test::chain_shape;
using route_test::routing_test;

TEST_F(routing_test, the_peak_moves_only_on_a_strictly_larger_discharge) {
  ASSERT_TRUE(build_chain(chain_shape{}));
  model_state &s = *state;
  struct row {
    double q;
    int hour;       // calendar hour of the step
    double peak;    // event_peak_q after the step
    int peak_hour;  // hour of the peak date after the step
  };
  // The second row repeats 1.0 an hour later and must leave the peak at hour 1; the last row drops
  // to 0.5 and must leave 1.5 at hour 3.
  const row rows[] = {{1.0, 1, 1.0, 1}, {1.0, 2, 1.0, 1}, {1.5, 3, 1.5, 3}, {0.5, 4, 1.5, 3}};
  for (const row &r : rows) {
    s.q_out = r.q;
    s.cal_hour = r.hour;
    s.sim_time = 2451545.0 + r.hour / 24.0;
    track_peak_flow(s);
    EXPECT_EQ(s.event_peak_q, r.peak) << r.hour;
    EXPECT_EQ(s.peak_date.hour, r.peak_hour) << r.hour;
  }
  EXPECT_DOUBLE_EQ(s.peak_time, 2451545.0 + 3 / 24.0);
}

TEST_F(routing_test, a_location_keeps_its_largest_discharge) {
  ASSERT_TRUE(build_chain(chain_shape{}));
  model_state &s = *state;
  channel_network &net = s.chan;
  net.num_hyd_locations = 1;
  alloc_ivector_named(&net.hlink, 1, "hlink");
  alloc_ivector_named(&net.hnode, 1, "hnode");
  net.hlink[1] = 1;
  net.hnode[1] = 2;
  alloc_vector_named(&s.optim_peaks, 1, "optim_peaks");
  s.calib_run = 1;
  s.in_hyd_location_out = 1;
  // Starts below the first discharge, 0.0; the sequence 0, 2, 1 must then end at 2.
  s.optim_peaks[1] = -1.0;
  for (double q : {0.0, 2.0, 1.0}) {
    net.qp[2][1] = q;
    track_peak_flow(s);
  }
  EXPECT_EQ(s.optim_peaks[1], 2.0);
  s.calib_sediment = 1;
  net.qp[2][1] = 3.0;
  track_peak_flow(s);
  EXPECT_EQ(s.optim_peaks[1], 2.0) << "calibration on sediment keeps no flow peaks";
}

}  // namespace
