// A reservoir on a link over a whole run: a hydrograph enters the inflow
// link, the lake stores it, takes and gives back grid cells with its level,
// evaporates every hour and releases through a rating-curve structure or
// straight into the outlet link; the lake's and the network's volume
// balances close.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "overland/overland.h"
#include "routing_fixture.h"

namespace {

using route_test::routing_test;
using route_test::trapezoid_link;

// Lake on link 2 searching cells 2..7 of the grid's one row.
std::string lake_link(bool rating) {
  std::string t = "LINK 2\nNODES 2\nLAKE\nMINWSE 99\nMAXWSE 105\nINITWSE 101\n";
  if (rating) t += "NUMRATE 4\n100 0 0\n101 300 500\n102 1000 900\n104 3000 1100\n";
  return t + "NUMPTS 6\n1 2 1 3 1 4 1 5 1 6 1 7\n";
}

const double inflow_nodes[4] = {103.0, 102.8, 102.6, 102.4};

// Inflow link 1, lake link 2, structure link 3 (a rating-curve release),
// outlet link 4.
std::string through_structure() {
  const double outlet[4] = {99.0, 98.8, 98.6, 98.4};
  return "TOLVA_CHAN\nALPHA 1\nBETA 1\nTHETA 1\nLINKS 4\nMAXNODES 4\n"
         "CONNECT 1 2 0\nCONNECT 2 3 1 1\nCONNECT 3 4 1 2\nCONNECT 4 0 1 3\n" +
         trapezoid_link(1, inflow_nodes) + lake_link(true) +
         "LINK 3\nSTRUCTURE\nNUMSTRUCTS 1\nSTRUCTTYPE RATING_CURVE outflow\n" +
         trapezoid_link(4, outlet);
}

// Inflow link 1, lake link 2 draining straight into the outlet link 3.
std::string straight_out() {
  const double outlet[4] = {100.95, 100.9, 100.85, 100.8};
  return "TOLVA_CHAN\nALPHA 1\nBETA 1\nTHETA 1\nLINKS 3\nMAXNODES 4\n"
         "CONNECT 1 2 0\nCONNECT 2 3 1 1\nCONNECT 3 0 1 2\n" +
         trapezoid_link(1, inflow_nodes) + lake_link(false) + trapezoid_link(3, outlet);
}

// Release of the structure by lake level, m3/s.
void add_release_curve() {
  elev_series *e = es_new();
  ASSERT_NE(e, nullptr);
  copy_text(e->name, "outflow");
  const double x[] = {100.0, 100.5, 101.0, 102.0, 104.0}, y[] = {0.0, 0.01, 0.6, 3.0, 10.0};
  e->count = 5;
  e->x = static_cast<double *>(std::malloc(sizeof x));
  e->y = static_cast<double *>(std::malloc(sizeof y));
  ASSERT_TRUE(e->x && e->y);
  std::copy(x, x + 5, e->x);
  std::copy(y, y + 5, e->y);
}

// The lake's evaporation once an hour with the hour's weather, as the hourly
// step gives it.
void hourly_lake_evaporation(model_state &s) {
  if (std::fabs(s.next_hmet_time - s.sim_time) >= s.time_eps) return;
  lake_evaporation(s, s.hmet_wind_speed, s.hmet_air_temp, s.hmet_rel_humidity);
  s.next_hmet_time += s.hmet_interval;
}

// Triangular hydrograph: 0 at the start, `peak` after one hour, 0 from three hours.
double hydrograph(double hours, double peak) {
  if (hours <= 1.0) return peak * hours;
  return hours < 3.0 ? peak * (3.0 - hours) / 2.0 : 0.0;
}

class reservoir_run_test : public routing_test {
 protected:
  void TearDown() override {
    es_free_all();
    routing_test::TearDown();
  }

  // Grid of one row of 8 cells: the stream cells 1 and 8 stand high and
  // dry, the lake's cells 2..7 rise from 100.2 to 101.2 m; cell 6 holds water.
  bool build_reservoir(const std::string &chan, int outlet_link) {
    make_grid(1, 8, 10.0, 110.0);
    for (int c = 2; c <= 7; c++) state->ground_elev[c] = 100.0 + 0.2 * (c - 1);
    state->ov_depth[6] = 0.05;
    const std::string gst =
        "GRIDSTREAMFILE\nSTREAMCELLS 2\nCELLIJ 1 1\nNUMNODES 1\n"
        "LINKNODE 1 1 1.0\nCELLIJ 1 8\nNUMNODES 1\nLINKNODE " +
        std::to_string(outlet_link) + " 1 1.0\n";
    return build(chan, gst);
  }

  double cell_water() const {
    double v = 0.0;
    for (int c = 1; c <= state->num_cells; c++) v += state->ov_depth[c];
    return v * state->cell_size * state->cell_size;
  }

  struct run_result {
    double inflow = 0.0;  // entered at the first node, m3
    int first_cells = 0, most_cells = 0, last_cells = 0;
    std::string console;
  };

  // A long-term run with an event in progress and hourly weather, `hours`
  // long in steps of dt seconds, in the time loop's order.
  run_result run(double hours, double peak) {
    model_state &s = *state;
    s.long_term = 1;
    s.event_active = 1;
    s.hmet_interval = 1.0 / 24.0;
    s.next_hmet_time = s.sim_time + s.hmet_interval;
    s.hmet_wind_speed = 4.0;
    s.hmet_rel_humidity = 40.0;
    s.hmet_air_temp = 25.0;
    const double start = s.sim_time;
    const int steps = static_cast<int>(std::lround(hours * 3600.0 / s.dt_seconds));
    run_result r;
    r.first_cells = r.most_cells = s.chan.lake_cells[1];
    testing::internal::CaptureStdout();
    for (int k = 1; k <= steps && !failed(); k++) {
      s.sim_time = start + k * s.dt_days;
      s.first_order_chan_q = hydrograph((k - 1) * s.dt_seconds / 3600.0, peak);
      hourly_lake_evaporation(s);
      const int before = s.chan_step_count;
      channel_step(s);
      if (s.chan_step_count != before)
        r.inflow += s.first_order_chan_q * s.chan_route.routed_seconds;
      r.most_cells = std::max(r.most_cells, s.chan.lake_cells[1]);
    }
    r.console = testing::internal::GetCapturedStdout();
    r.last_cells = s.chan.lake_cells[1];
    return r;
  }
};

int count_of(const std::string &text, const std::string &what) {
  int n = 0;
  for (auto p = text.find(what); p != std::string::npos; p = text.find(what, p + 1)) n++;
  return n;
}

TEST_F(reservoir_run_test, lake_and_network_volumes_balance_over_a_run) {
  struct row {
    const char *name;
    bool structure;  // rating-curve lake releasing through the structure
    double peak;     // hydrograph peak, m3/s
    int warnings;    // maximum-extent warnings of the run
  };
  const row rows[] = {{"rating curve lake, structure release", true, 2.0, 0},
                      {"listed lake, straight release", false, 3.0, 1}};
  for (const row &c : rows) {
    SCOPED_TRACE(c.name);
    TearDown();
    SetUp();
    if (c.structure) add_release_curve();
    ASSERT_TRUE(
        build_reservoir(c.structure ? through_structure() : straight_out(), c.structure ? 4 : 3))
        << setup_text;
    model_state &s = *state;
    channel_network &net = s.chan;
    ASSERT_EQ(net.num_lakes, 1);
    const double lake0 = net.lake_volume[1], chan0 = storage(), cells0 = cell_water();

    const run_result r = run(6.0, c.peak);
    ASSERT_FALSE(failed()) << r.console.substr(r.console.size() > 2000 ? r.console.size() - 2000
                                                                       : 0);

    const double lake_in = s.lake_in_volume_run + net.lake_in_dv[1];
    const double lake_out = s.lake_out_volume_run + net.lake_out_dv[1];
    const double evap = s.lake_evap_total;
    const double lake_change = net.lake_volume[1] - lake0;
    EXPECT_GT(lake_in, 0.5 * r.inflow);
    EXPECT_GT(lake_out, 0.5 * r.inflow);
    EXPECT_GT(evap, 0.0);
    EXPECT_DOUBLE_EQ(evap, net.cumulative_lake_evap[1]);
    EXPECT_NEAR(lake_change, lake_in - lake_out - evap, 1e-6 * (lake_in + lake_out));
    // The network: what entered and what the taken cells brought is what
    // left, evaporated or is still held.
    const double held = lake_change + storage() - chan0;
    EXPECT_NEAR(r.inflow + cells0 - cell_water(), s.outlet_volume_run + evap + held,
                1e-6 * r.inflow);
    EXPECT_EQ(cell_water(), 0.0) << "the wet cell was taken";

    EXPECT_GT(r.most_cells, r.first_cells) << "the rising lake takes cells";
    EXPECT_LT(r.last_cells, r.most_cells) << "the falling lake gives them back";
    EXPECT_GT(r.last_cells, 0) << "and is still a lake";
    int masked = 0;
    for (int k = 1; k <= s.num_cells; k++) masked += net.lake_mask[k] == 1;
    EXPECT_EQ(masked, r.last_cells);
    EXPECT_EQ(count_of(r.console,
                       "Warning: Lake #1 has reached your specified maximum areal "
                       "extent\n"),
              c.warnings);
  }
}

}  // namespace
