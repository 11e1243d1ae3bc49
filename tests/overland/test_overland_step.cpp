// The overland step: the due test and the clock, the sweep-order flip, dry
// grids, the reported face discharges, snow roughness, failures, the
// end-of-runoff test of single-event runs and the parking of clocks between
// the events of long-term runs.
#include "overland/overland.h"

#include <omp.h>

#include <cmath>
#include <functional>
#include <limits>
#include <memory>
#include <string>

#include "driver/driver.h"
#include "overland_fixture.h"

namespace {

using overland_test::make_plane;
using overland_test::plane_case;

class overland_step_test : public overland_test::overland_test_base {};

void wet_all(model_state &s, double depth) {
  for (int i = 1; i <= s.num_cells; ++i) s.ov_depth[i] = depth;
}

TEST_F(overland_step_test, SweepOrderFlipsAfterEveryRoutedStepOnly) {
  auto s = make_plane(plane_case{});
  s->max_depth_on = 1;
  s->max_ov_depth = overland_test::vec(s->num_cells, "max_ov_depth");

  // A dry grid routes nothing, but the clock still moves on.
  overland_test::time_step(*s, 0.0);
  EXPECT_EQ(s->sweep_order, 1);
  EXPECT_EQ(s->q_out, 0.0);
  EXPECT_EQ(s->ade_call_count, 0);
  EXPECT_EQ(s->max_ov_depth[1], 0.0);
  EXPECT_EQ(s->ov_last_time, s->sim_time);
  EXPECT_EQ(s->ov_next_time, s->sim_time + s->ov_dt_days);
  EXPECT_EQ(s->ov_water_present, 0);

  wet_all(*s, 0.01);
  const int expected[] = {2, 1, 2};
  for (const int order : expected) {
    overland_test::time_step(*s, 0.0);
    EXPECT_EQ(s->sweep_order, order);
  }
  EXPECT_EQ(s->ade_call_count, 3);
  EXPECT_GT(s->q_out, 0.0);
  EXPECT_GT(s->max_ov_depth[1], s->ov_depth[1]);  // kept from the first routed step
  for (int i = 1; i <= s->num_cells; ++i) EXPECT_GE(s->max_ov_depth[i], s->ov_depth[i]);
}

// An overland lake on the top cell of a dry 1 x 4 plane stands 5 cm above
// its cell's ground, the higher of its edge: it spills onto the plane though
// no cell holds water; at its starting level, or behind a dike, it passes
// nothing.
TEST_F(overland_step_test, ASpillingLakeRoutesOnADryGrid) {
  struct spill_case {
    const char *name;
    double head;  // m above the starting level
    bool dike;    // on the lake cell's right side
    bool spills;
  };
  const spill_case cases[] = {
      {"above its edge", 0.05, false, true},
      {"at its starting level", 0.0, false, false},
      {"behind a dike", 0.05, true, false},
  };
  for (const int scheme : {1, 2, 3}) {
    for (const spill_case &c : cases) {
      SCOPED_TRACE(std::to_string(scheme) + " " + c.name);
      plane_case p;
      p.rows = 1;
      p.cols = 4;
      p.scheme = scheme;
      auto s = make_plane(p);
      s->chan_routing_on = 1;  // the outlet keeps its water
      s->olake_on = 1;
      s->num_olakes = 1;
      s->oland_lake_mask = overland_test::ivec(4, "oland_lake_mask");
      s->oland_lake_new = overland_test::ivec(4, "oland_lake_new");
      s->oland_lake_mask[1] = s->oland_lake_new[1] = 1;
      if (c.dike) {
        s->dike_on = 1;
        s->dike_mask = overland_test::ivec(4, "dike_mask");
        s->dike_mask[1] = 2;
      }
      s->olake_records.grow(1);
      olake_record &lake = s->olake_records.data[1];
      lake.init_wse = s->ground_elev[1];
      lake.wse = lake.init_wse + c.head;
      lake.cell_count = 1;
      overland_test::time_step(*s, 0.0);
      const double grid = overland_test::grid_volume(*s);
      EXPECT_NEAR(grid + lake.exchange_volume, 0.0, 1e-15);
      EXPECT_EQ(s->ov_water_present, c.spills ? 1 : 0);
      if (c.spills) {
        EXPECT_GT(s->ov_depth[2], 0.0);
      } else {
        EXPECT_EQ(grid, 0.0);
      }
    }
  }
}

TEST_F(overland_step_test, StepActsOnlyWhenDue) {
  auto s = make_plane(plane_case{});
  wet_all(*s, 0.01);
  s->sim_time = 0.5 * s->ov_dt_days;
  overland_step(*s);
  EXPECT_EQ(s->ade_call_count, 0);
  EXPECT_EQ(s->ov_last_time, 0.0);
}

TEST_F(overland_step_test, AdeReportsTheMeanFaceDischargesOfTheStep) {
  auto s = make_plane(plane_case{});
  wet_all(*s, 0.01);
  overland_test::time_step(*s, 0.0);
  const double t = s->ov_dt_days * 86400.0;
  for (int i = 1; i <= s->num_cells; ++i) {
    EXPECT_NEAR(s->ov_qx[i], s->ov_flow_vol_x[i] / t, 1e-15);
    EXPECT_NEAR(s->ov_qy[i], s->ov_flow_vol_y[i] / t, 1e-15);
  }
  EXPECT_GT(s->ov_qx[1], 0.0);
  EXPECT_NEAR(s->q_out * t, s->outlet_volume_run, 1e-12);
  EXPECT_EQ(s->outlet_volume_event, s->outlet_volume_run);
}

TEST_F(overland_step_test, SnowRoughnessIsSetAtEveryTimeStep) {
  auto s = make_plane(plane_case{});
  s->snow_roughness_on = 1;
  s->snow_roughness = 0.2;
  s->swe = overland_test::vec(s->num_cells, "swe");
  s->dist_rough_copy = overland_test::vec(s->num_cells, "dist_rough_copy");
  for (int i = 1; i <= s->num_cells; ++i) s->dist_rough_copy[i] = 0.03;
  s->swe[2] = 0.01;
  s->dist_rough[1] = 0.5;
  s->sim_time = 0.5 * s->ov_dt_days;  // not due
  overland_step(*s);
  EXPECT_EQ(s->dist_rough[1], 0.03);
  EXPECT_EQ(s->dist_rough[2], 0.2);
}

TEST_F(overland_step_test, NonRealDepthsAndUnknownSchemesStopTheRun) {
  struct stop_case {
    const char *name;
    std::function<void(model_state &)> setup;
    const char *message;
  };
  const stop_case cases[] = {
      {"NaN depth",
       [](model_state &s) { s.ov_depth[3] = std::numeric_limits<double>::quiet_NaN(); },
       "A non-real overland flow water depth has been detected in cell 3 after applying "
       "overland boundary conditions and overland pumping.\n"},
      {"unknown scheme",
       [](model_state &s) {
         s.ov_scheme = 7;
         s.ov_depth[3] = 0.01;
       },
       "Unknown overland routing scheme 7"},
  };
  for (const stop_case &c : cases) {
    SCOPED_TRACE(c.name);
    clear_error();
    auto s = make_plane(plane_case{});
    c.setup(*s);
    testing::internal::CaptureStdout();
    overland_test::time_step(*s, 0.0);
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_NE(out.find(c.message), std::string::npos) << out;
    EXPECT_EQ(global_error.error_flag, 1);
    EXPECT_EQ(s->ov_last_time, 0.0);  // the clock stays where it was
  }
}

// The scans tell whether some cell has face flow wherever that cell lies
// among the threads' cells, and still look at every depth once a thread has
// met flow: a depth that is not a number after the flowing cell is named.
TEST_F(overland_step_test, FaceFlowAndBadDepthsAreFoundWhereverTheyLie) {
  struct scan_case {
    int flow_cell;  // 0 none
    bool across;    // flow across the cell's lower face, else its right face
    int bad_cell;   // 0 none
  };
  plane_case p;
  p.rows = p.cols = 40;
  const int n = p.rows * p.cols;
  const scan_case cases[] = {{0, false, 0},
                             {1, false, 0},
                             {2, true, 0},
                             {n / 2, false, 0},
                             {n, true, 0},
                             {10, false, 11},
                             {n / 2 - 1, true, n / 2},
                             {1, true, n}};
  for (const int threads : {1, 4}) {
    loop_grain_override = threads > 1 ? 1 : 0;
    omp_set_num_threads(threads);
    for (const scan_case &c : cases) {
      SCOPED_TRACE(testing::Message() << threads << " threads, flow at " << c.flow_cell
                                      << ", bad depth at " << c.bad_cell);
      clear_error();
      auto s = make_plane(p);
      if (c.flow_cell > 0) (c.across ? s->ov_qy : s->ov_qx)[c.flow_cell] = -1e-6;
      if (c.bad_cell > 0) s->ov_depth[c.bad_cell] = std::numeric_limits<double>::quiet_NaN();
      testing::internal::CaptureStdout();
      overland_test::time_step(*s, 0.0);
      const std::string out = testing::internal::GetCapturedStdout();
      if (c.bad_cell > 0) {
        EXPECT_NE(out.find("detected in cell " + std::to_string(c.bad_cell) + " after"),
                  std::string::npos)
            << out;
        EXPECT_EQ(global_error.error_flag, 1);
        continue;
      }
      EXPECT_EQ(global_error.error_flag, 0);
      EXPECT_EQ(s->ov_flow_present, c.flow_cell > 0 ? 1 : 0);
      EXPECT_EQ(s->ov_water_present, 0);
    }
  }
  loop_grain_override = 0;
  omp_set_num_threads(omp_get_num_procs());
}

// One trapezoid link of three nodes, 100 m each, holding `area` m2 per node.
void add_channel(model_state &s, double area) {
  s.chan_routing_on = 1;
  s.chan.links = 1;
  s.chan.ltype = overland_test::ivec(1, "ltype");
  s.chan.nx = overland_test::ivec(1, "nx");
  s.chan.dx = overland_test::vec(1, "dx");
  alloc_matrix_named(4, 2, &s.chan.area, "area");
  s.chan.ltype[1] = 0x4;
  s.chan.nx[1] = 3;
  s.chan.dx[1] = 100.0;
  for (int node = 1; node <= 3; ++node) s.chan.area[node][1] = area;
}

TEST_F(overland_step_test, SingleEventRunEndsOnceRunoffIsComplete) {
  struct end_case {
    const char *name;
    bool channels;
    double chan_area;  // m2 per node
    int long_term;
    bool ends;
  };
  // The event rained 1000 m3: the run ends below 0.1 m3 in the channels.
  const end_case cases[] = {
      {"channels nearly empty", true, 1e-4, 0, true},
      {"channels still hold water", true, 1e-3, 0, false},
      {"no channel routing", false, 0.0, 0, false},
      {"long-term run", true, 1e-4, 1, false},
  };
  for (const end_case &c : cases) {
    SCOPED_TRACE(c.name);
    auto s = make_plane(plane_case{});
    s->event_rain_volume = 1000.0;
    s->event_active = 1;
    if (c.channels) add_channel(*s, c.chan_area);
    s->long_term = c.long_term;
    testing::internal::CaptureStdout();
    overland_test::time_step(*s, 0.0);
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(s->keep_running, c.ends ? 0 : 1);
    EXPECT_EQ(s->event_finished, c.ends ? 1 : 0);
    EXPECT_EQ(s->event_active, c.ends ? 0 : 1);
    EXPECT_EQ(out.find("Rainfall for this event has ended.\n") != std::string::npos, c.ends);
    if (c.channels && !c.long_term) {
      EXPECT_NEAR(s->chan_volume, 300.0 * c.chan_area, 1e-15);
    }
  }
}

TEST_F(overland_step_test, LongTermRunParksItsClocksUntilTheNextEvent) {
  struct park_case {
    const char *name;
    std::function<void(model_state &)> setup;
    bool parked;
  };
  const park_case cases[] = {
      {"dry land", [](model_state &) {}, true},
      {"overland pumps on", [](model_state &s) { s.ov_pump_on = 1; }, false},
      {"water table at the ground", [](model_state &s) { s.exfil_present = 1; }, false},
      {"water still flowing", [](model_state &s) { wet_all(s, 0.01); }, false},
  };
  for (const park_case &c : cases) {
    SCOPED_TRACE(c.name);
    auto s = make_plane(plane_case{});
    s->long_term = 1;
    s->ov_active = 1;
    s->num_events = 2;
    s->event_number = 1;
    s->event_time_table = overland_test::vec(2, "event_time_table");
    s->event_time_table[1] = 3.0;
    c.setup(*s);
    overland_test::time_step(*s, 0.0);
    if (c.parked) {
      EXPECT_EQ(s->ov_active, 0);
      EXPECT_EQ(s->ov_next_time, 3.0);
      EXPECT_EQ(s->ov_last_time, 3.0 - s->ov_dt_days);
      EXPECT_EQ(s->inf_next_time, s->ov_next_time);
      EXPECT_EQ(s->inf_last_time, s->ov_last_time);
    } else {
      EXPECT_EQ(s->ov_active, 1);
      EXPECT_EQ(s->ov_next_time, s->sim_time + s->ov_dt_days);
    }
  }
}

// With channels the outlet discharge belongs to the channel step, which in a
// long-term run may route only every hour while the land steps every
// minute. The land's steps in between, routed, dry or parking, leave it as
// the channel left it: the hydrograph rows show it, and a long-term event
// with 80 m3/s at the outlet does not end at a cutoff of 5 m3/s.
TEST_F(overland_step_test, TheChannelsOutletDischargeStandsBetweenChannelSteps) {
  struct outlet_case {
    const char *name;
    int channels;
    double depth;  // on every cell, m
    bool parks;
  };
  const outlet_case cases[] = {
      {"channels, water flowing", 1, 0.01, false}, {"channels, dry land", 1, 0.0, false},
      {"channels, land parking", 1, 0.0, true},    {"no channels, water flowing", 0, 0.01, false},
      {"no channels, dry land", 0, 0.0, false},
  };
  for (const outlet_case &c : cases) {
    SCOPED_TRACE(c.name);
    auto s = make_plane(plane_case{});
    s->chan_routing_on = c.channels;
    s->long_term = 1;
    s->event_active = 1;
    s->event_number = 1;
    s->num_events = 2;
    s->event_min_q = 5.0;
    s->event_peak_q = 90.0;
    s->ov_active = 1;
    if (c.parks) {
      s->event_time_table = overland_test::vec(2, "event_time_table");
      s->event_time_table[1] = 3.0;
    }
    wet_all(*s, c.depth);
    s->q_out = 80.0;  // what the channel step left at the outlet node
    overland_test::time_step(*s, 0.0);
    if (c.channels) {
      EXPECT_EQ(s->q_out, 80.0);
      check_run_end(*s);
      EXPECT_EQ(s->event_active, 1);
      EXPECT_EQ(s->event_end, 0);
    } else if (c.depth > 0.0) {
      EXPECT_GT(s->q_out, 0.0);
      EXPECT_LT(s->q_out, 80.0);
    } else {
      EXPECT_EQ(s->q_out, 0.0);
    }
    if (c.parks) {
      EXPECT_EQ(s->ov_active, 0);
    }
  }
}

TEST_F(overland_step_test, ParkedGroundwaterKeepsItsOwnStep) {
  // Water left on the land with groundwater on: infiltration follows the
  // hourly weather clock, shortened to the groundwater step.
  auto s = make_plane(plane_case{});
  s->long_term = 1;
  s->num_events = 2;
  s->event_number = 1;
  s->event_time_table = overland_test::vec(2, "event_time_table");
  s->event_time_table[1] = 3.0;
  s->gw_simulation_on = 1;
  s->gw_timestep = 600.0;
  s->next_hmet_time = 0.04;
  s->hmet_dt_seconds = 3600.0;
  s->hmet_interval = 1.0 / 24.0;
  s->retent_dep[5] = 0.02;
  s->ov_depth[5] = 0.01;  // held by retention: water but no flow
  overland_test::time_step(*s, 0.0);
  EXPECT_EQ(s->ov_water_present, 1);
  EXPECT_EQ(s->ov_next_time, 3.0);
  EXPECT_EQ(s->gw_time_step, 600.0);
  EXPECT_EQ(s->gw_interval, 600.0 / 86400.0);
  EXPECT_EQ(s->gw_next_time, s->sim_time);
  EXPECT_EQ(s->inf_dt_seconds, 600.0);
  EXPECT_EQ(s->inf_next_time, s->sim_time + 600.0 / 86400.0);
  EXPECT_EQ(s->et_next_time, 0.04);
  EXPECT_EQ(s->et_dt_days, 1.0 / 24.0);
}

}  // namespace
