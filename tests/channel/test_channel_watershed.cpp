// A small watershed with a stream: a 3 x 3 grid whose middle row holds one
// link of three nodes, rained on uniformly. The land is not routed here: the
// rain of each grid column reaches the column's stream cell at once, and the
// lateral exchange and the channel routing take it from there.
#include <gtest/gtest.h>
#include <omp.h>

#include <algorithm>
#include <cstdio>
#include <vector>

#include "overland/overland.h"
#include "routing_fixture.h"
#include "stream_watershed.h"

namespace {

using route_test::routing_test;

constexpr double rain_rate = 50.0 / 1000.0 / 3600.0;  // 50 mm/h in m/s
constexpr double cell = 10.0;                         // m

class watershed_test : public routing_test {
 protected:
  void build_watershed() {
    make_grid(3, 3, cell, 0.0);
    model_state &s = *state;
    for (double **p : {&s.retent_dep, &s.ov_qx, &s.ov_qy, &s.ov_flow_vol_x, &s.ov_flow_vol_y,
                       &s.ov_dh, &s.ov_slope_x, &s.ov_slope_y})
      alloc_vector_named(p, s.num_cells, "cells");
    for (int **p : {&s.rightcon, &s.belowcon, &s.leftcon, &s.abovecon})
      alloc_ivector_named(p, s.num_cells, "neighbours");
    for (int i = 1; i <= 3; i++)
      for (int j = 1; j <= 3; j++) {
        const int c = s.mask[i][j];
        // The land falls east at 1 % and towards the middle row.
        s.ground_elev[c] = 101.0 - 0.01 * cell * j + (i == 2 ? 0.0 : 0.2);
        s.rightcon[c] = j < 3 ? s.mask[i][j + 1] : 0;
        s.leftcon[c] = j > 1 ? s.mask[i][j - 1] : 0;
        s.belowcon[c] = i < 3 ? s.mask[i + 1][j] : 0;
        s.abovecon[c] = i > 1 ? s.mask[i - 1][j] : 0;
      }
    s.ov_scheme = 2;
    ASSERT_TRUE(
        build(chan_test::stream_watershed_channel(), chan_test::stream_watershed_grid_stream()))
        << setup_text;
    s.keep_running = 1;
  }

  // One time step of the land and the channel, raining or not.
  void run_step(bool rain) {
    model_state &s = *state;
    s.sim_time += s.dt_days;
    if (rain) {
      for (int j = 1; j <= 3; j++) s.ov_depth[s.mask[2][j]] += 3 * rain_rate * s.dt_seconds;
      s.event_rain_volume += rain_rate * s.dt_seconds * s.num_cells * cell * cell;
    }
    s.ov_water_present = 0;
    for (int c = 1; c <= s.num_cells; c++)
      if (s.ov_depth[c] > 1e-16) s.ov_water_present = 1;
    channel_step(s);
    read_chan_point_step(s);
    track_peak_flow(s);
  }

  // Outlet discharge after every step of `steps` steps of rain.
  std::vector<double> rain_for(int steps) {
    std::vector<double> q;
    for (int i = 0; i < steps; i++) {
      run_step(true);
      q.push_back(state->q_out);
    }
    return q;
  }
};

// Water on the stream cells, m3.
double land_volume(const model_state &s) {
  double v = 0.0;
  for (int c = 1; c <= s.num_cells; c++) v += s.ov_depth[c] * cell * cell;
  return v;
}

TEST_F(watershed_test, equilibrium_outlet_discharge_is_rain_times_area_and_everything_drains) {
  build_watershed();
  const std::vector<double> q = rain_for(720);  // two hours
  ASSERT_FALSE(failed());
  const double expected = rain_rate * 9 * cell * cell;
  EXPECT_NEAR(q.back(), expected, 0.01 * expected);
  // The single-event end test of the overland step asks for less than 1e-4
  // of the event's rain in the channels once the land is dry.
  const double rain = state->event_rain_volume;
  int steps = 0;
  while (storage() >= 1e-4 * rain && steps < 4 * 360) {
    run_step(false);
    steps++;
  }
  ASSERT_FALSE(failed());
  EXPECT_LT(storage(), 1e-4 * rain) << "after " << steps << " dry steps";
  EXPECT_LT(land_volume(*state), 1e-3 * rain);
  EXPECT_NEAR(state->outlet_volume_run + storage() + land_volume(*state), rain, 1e-9 * rain);
}

TEST_F(watershed_test, the_hydrograph_does_not_depend_on_the_thread_count) {
  std::vector<double> runs[2];
  const int threads[2] = {1, std::min(4, omp_get_num_procs())};
  for (int r = 0; r < 2; r++) {
    TearDown();
    SetUp();
    omp_set_num_threads(threads[r]);
    build_watershed();
    loop_grain_override = 1;  // the routing loops run parallel on one link
    runs[r] = rain_for(30);
    ASSERT_FALSE(failed());
  }
  ASSERT_EQ(runs[0].size(), runs[1].size());
  for (std::size_t i = 0; i < runs[0].size(); i++) ASSERT_EQ(runs[0][i], runs[1][i]) << i;
}

}  // namespace
