// Time controls and project-option checks: the time step, output intervals
// and their defaults, the refused time controls, every option conflict in its
// order, and the same refusals from runs of the tolva program.
#include <climits>
#include <filesystem>
#include <functional>
#include <memory>
#include <sstream>
#include <string>

#include "driver/driver.h"
#include "exe_support.h"
#include "model/model_state.h"
#include "plane_project.h"
#include "test_support.h"

namespace {

using tolva_test::read_file;

bool contains(const std::string &text, const std::string &part) {
  return text.find(part) != std::string::npos;
}

// Holds a state that the time controls accept, so a test changes only the values it is about.
// Tests that loop over a table call SetUp again for each row.
class time_controls_test : public ::testing::Test {
 protected:
  // Clears the process-wide error record and replaces the whole model state. The step is in
  // seconds, while the two intervals and the duration are in minutes.
  void SetUp() override {
    global_error = error_record{};
    s_ = std::make_unique<model_state>();
    grid_time_params &g = s_->grid_time_params;
    g.timestep = 30.0;
    g.hyd_freq = 5.0;
    g.map_freq = 60;
    g.outslope = 0.01;
    g.gridsize = 10.0;
    g.tot_time = 120;
  }
  void TearDown() override { global_error = error_record{}; }
  // set_time_controls with its console text.
  std::string set_controls() {
    // Captures the text because the warnings and refusals are printed; the tests check both the
    // words and the error record.
    testing::internal::CaptureStdout();
    set_time_controls(*s_);
    return testing::internal::GetCapturedStdout();
  }
  std::unique_ptr<model_state> s_;
};

TEST_F(time_controls_test, TimeStepIsTheSmallerOfTheTwoCards) {
  struct step_case {
    double timestep, st_time_step, dt;
  };
  // A second card of 0 counts as not given, so 30 stays. 10 is smaller and wins; 60 is larger and
  // is ignored.
  for (const step_case c : {step_case{30, 0, 30}, step_case{30, 10, 10}, step_case{30, 60, 30}}) {
    SCOPED_TRACE(c.st_time_step);
    s_->grid_time_params.timestep = c.timestep;
    s_->grid_time_params.st_time_step = c.st_time_step;
    set_controls();
    EXPECT_DOUBLE_EQ(s_->dt_seconds, c.dt);
    EXPECT_DOUBLE_EQ(s_->base_dt_seconds, c.dt);
    EXPECT_EQ(global_error.error_flag, 0);
  }
}

TEST_F(time_controls_test, IntervalsInWholeSteps) {
  // Intervals are cut down to whole steps, not rounded: 1 minute is 60 / 7 = 8.57, giving 8 steps,
  // and 2 minutes is 120 / 7 = 17.14, giving 17.
  s_->grid_time_params.timestep = 7.0;
  s_->grid_time_params.hyd_freq = 1.0;
  s_->grid_time_params.map_freq = 2;
  set_controls();
  EXPECT_EQ(s_->hyd_interval_steps, 8);
  EXPECT_EQ(s_->map_interval_steps, 17);
}

TEST_F(time_controls_test, MissingIntervalsTakeTheirDefaults) {
  s_->grid_time_params.hyd_freq = 0.0;
  s_->grid_time_params.map_freq = 0;
  const std::string out = set_controls();
  // With the 30 s step, 120 steps are 3600 s or one hour, and 720 steps are 21600 s, the 6 hours
  // named in the warning.
  EXPECT_EQ(s_->hyd_interval_steps, 120);
  EXPECT_EQ(s_->map_interval_steps, 720);
  EXPECT_TRUE(contains(out,
                       "Warning: Write solution time step not specified, defaulting to 6 "
                       "hours.\n"));
  EXPECT_TRUE(contains(out, error_message_template(55)));
  // Message 55 is printed as a warning only. Neither flag nor code may be set, or the run would
  // count as failed.
  EXPECT_EQ(global_error.error_flag, 0);
  EXPECT_EQ(global_error.code, 0);
  EXPECT_DOUBLE_EQ(s_->outlet_slope, 0.01);
}

TEST_F(time_controls_test, RefusedControlsSetTheirCode) {
  // One row for each refusal: the change made to the accepted state and the code it must give,
  // with 0 for accepted.
  struct refusal {
    const char *what;
    std::function<void(model_state &)> set;
    int code;
  };
  const refusal cases[] = {
      {"tiny step", [](model_state &s) { s.grid_time_params.timestep = 0.0005; }, 52},
      {"flat outlet", [](model_state &s) { s.grid_time_params.outslope = 0.0; }, 56},
      {"no gmt",
       [](model_state &s) {
         // Latitude and longitude are given in full, so the gmt value is the only thing missing
         // and code 58 cannot be mistaken for the place refusal, 57.
         s.long_term = 1;
         s.grid_time_params.latitude = 45.0;
         s.grid_time_params.latitude_given = 1;
         s.grid_time_params.longitude = 10.0;
         s.grid_time_params.longitude_given = 1;
       },
       58},
      {"event run without location", [](model_state &) {}, 0},
  };
  for (const refusal &c : cases) {
    SCOPED_TRACE(c.what);
    // Called by hand for each row: it drops the changes of the previous row and clears its error
    // code, which would otherwise still be there for an accepted row.
    SetUp();
    c.set(*s_);
    set_controls();
    EXPECT_EQ(global_error.code, c.code);
    EXPECT_EQ(global_error.error_flag, c.code != 0 ? 1 : 0);
    EXPECT_EQ(s_->mask_cols, s_->grid_cols);
  }
}

// A single-event run without a duration, or with a step longer than it,
// would end at once and report a balance of nothing with exit status 0.
TEST_F(time_controls_test, EventRunsNeedADurationThatHoldsAStep) {
  // Refusals are matched by their text here, not by code, because the message carries the
  // offending number.
  struct duration_case {
    const char *what;
    int tot_time;
    double timestep;
    int long_term;
    const char *message;  // null: accepted
  };
  // A duration of 2 minutes is 120 s. A step of 121 s is refused and one of exactly 120 s is
  // accepted, so a run of a single step is allowed. The zero duration is refused for an event run
  // and accepted for a long-term run.
  const duration_case cases[] = {
      {"no tot_time card", 0, 30.0, 0, "is 0 minutes; a single-event run needs at least 1"},
      {"negative duration", -60, 30.0, 0, "is -60 minutes"},
      {"step longer than the run", 2, 121.0, 0, "121 seconds is longer than the simulation time"},
      {"step as long as the run", 2, 120.0, 0, nullptr},
      {"long-term run ends with its data", 0, 30.0, 1, nullptr},
  };
  for (const duration_case &c : cases) {
    SCOPED_TRACE(c.what);
    SetUp();
    s_->grid_time_params.tot_time = c.tot_time;
    s_->grid_time_params.timestep = c.timestep;
    s_->long_term = c.long_term;
    // A long-term run is also checked for its place and gmt, so these are filled in; otherwise the
    // row would be refused for a reason that has nothing to do with its duration.
    if (c.long_term) {
      grid_time_params &g = s_->grid_time_params;
      g.latitude = g.longitude = 10.0;
      g.latitude_given = g.longitude_given = g.gmt_given = 1;
    }
    const std::string out = set_controls();
    EXPECT_EQ(global_error.error_flag, c.message != nullptr ? 1 : 0) << out;
    if (c.message != nullptr) {
      EXPECT_TRUE(contains(out, c.message)) << out;
    }
  }
}

// Intervals far beyond the run never come; their step counts stay in range.
TEST_F(time_controls_test, HugeIntervalsNeverCome) {
  // At 0.002 s per step the 1 minute run has 30000 steps. The map interval would be 2000000000 *
  // 60 / 0.002 = 6e13 steps and the hydrograph interval 3e33, both far above INT_MAX. Converting
  // such a double to int is undefined in C++, so the counts must be limited before the conversion.
  s_->grid_time_params.timestep = 0.002;
  s_->grid_time_params.tot_time = 1;
  s_->grid_time_params.hyd_freq = 1e29;
  s_->grid_time_params.map_freq = 2000000000;
  set_controls();
  EXPECT_EQ(global_error.error_flag, 0);
  EXPECT_EQ(s_->hyd_interval_steps, INT_MAX);
  EXPECT_EQ(s_->map_interval_steps, INT_MAX);
}

// A long-term run needs the basin's place on the globe, wherever it lies.
TEST_F(time_controls_test, LongTermRunsNeedALatitudeAndLongitudeInRange) {
  // The given flags are separate from the values because 0 is a valid latitude and longitude: the
  // equator row passes with 0.0 and flag 1, while 0.0 with flag 0 is refused.
  struct place {
    const char *what;
    int lat_given;
    double lat;
    int lon_given;
    double lon;
    int code;
  };
  // The limits themselves are accepted, as -90 and 180 show; 90.5 and -180.5 lie just outside and
  // give the same code as a missing card.
  const place cases[] = {
      {"northern, east of Greenwich", 1, 45.0, 1, 10.0, 0},
      {"southern, west of Greenwich", 1, -33.9, 1, -70.6, 0},
      {"on the equator at Greenwich", 1, 0.0, 1, 0.0, 0},
      {"the poles and the date line", 1, -90.0, 1, 180.0, 0},
      {"no latitude", 0, 0.0, 1, 10.0, 57},
      {"no longitude", 1, 45.0, 0, 0.0, 57},
      {"latitude beyond the pole", 1, 90.5, 1, 10.0, 57},
      {"longitude beyond the date line", 1, 45.0, 1, -180.5, 57},
  };
  for (const place &c : cases) {
    SCOPED_TRACE(c.what);
    SetUp();
    grid_time_params &g = s_->grid_time_params;
    s_->long_term = 1;
    // Keeps the gmt refusal, code 58, out of all the rows.
    g.gmt_given = 1;
    g.latitude_given = c.lat_given;
    g.latitude = c.lat;
    g.longitude_given = c.lon_given;
    g.longitude = c.lon;
    set_controls();
    EXPECT_EQ(global_error.code, c.code);
    EXPECT_EQ(global_error.error_flag, c.code != 0 ? 1 : 0);
    // Only accepted places are compared with the values copied into the state.
    if (c.code == 0) {
      EXPECT_DOUBLE_EQ(s_->latitude, c.lat);
      EXPECT_DOUBLE_EQ(s_->longitude, c.lon);
    }
  }
}

TEST_F(time_controls_test, HydrographIntervalShorterThanTheStepWritesEveryStep) {
  // 6 / 30 is 0.2, which cuts down to 0 whole steps, so the count has to be held at 1.
  s_->grid_time_params.hyd_freq = 0.1;  // 6 s, under the 30 s step
  const std::string out = set_controls();
  EXPECT_EQ(s_->hyd_interval_steps, 1);
  EXPECT_TRUE(contains(out,
                       "Warning: Write hydrograph time step (0.1 minutes) is shorter than "
                       "the model time step (30 seconds)"))
      << out;
  EXPECT_EQ(global_error.error_flag, 0);
}

// Each row sets the switches of one project; the first conflict wins.
TEST(project_options_test, FirstConflictSetsItsCode) {
  // The function switches options on in a fresh state, and code is what the record must hold after
  // the checks, with 0 for no conflict.
  struct conflict {
    const char *what;
    std::function<void(model_state &)> set;
    int code;
  };
  // A long-term setup that passes the checks. Rows take one piece away from it or add a conflict,
  // so the expected code has a single cause.
  const auto long_term_soil = [](model_state &s) {
    s.long_term = 1;
    s.et_calc_deardorff = 1;
    s.inf_redist_on = 1;
    s.albedo_on = 1;
  };
  // The Penman method needs four more inputs than the setup above: vegetation height,
  // transmission, canopy and wilting point. The rows clear them one at a time and expect codes 22
  // to 25.
  const auto penman = [](model_state &s) {
    s.long_term = 1;
    s.et_calc_penman = 1;
    s.inf_redist_on = 1;
    s.albedo_on = s.vheight_on = s.tcoeff_on = s.canopy_on = s.wilting_point_on = 1;
  };
  const conflict cases[] = {
      {"nothing", [](model_state &) {}, 0},
      {"two roughness", [](model_state &s) { s.manning_n_on = s.roughness_on = 1; }, 6},
      {"two et methods",
       [](model_state &s) { s.long_term = s.et_calc_penman = s.et_calc_deardorff = 1; }, 7},
      {"two weather files", [](model_state &s) { s.hmet_zan_on = s.hmet_samson_on = 1; }, 8},
      {"no et method", [](model_state &s) { s.long_term = 1; }, 9},
      {"both rain sources",
       [&](model_state &s) {
         long_term_soil(s);
         // Two conflicts at once: both rain sources give 10, and drain routing gives 35 in a row
         // of its own further down. Expecting 10 here pins the order of the checks.
         s.precip_from_file = s.uniform_rain = 1;
         s.drain_routing = 1;
       },
       10},
      {"zero intensity",
       [](model_state &s) {
         // Uniform rain needs both an intensity and a duration. This row and the next leave one of
         // them at zero and expect the same code.
         s.uniform_rain = 1;
         s.rain_duration = 60;
       },
       11},
      {"zero duration",
       [](model_state &s) {
         s.uniform_rain = 1;
         s.rain_intensity = 5;
       },
       11},
      {"long term without soil water",
       [&](model_state &s) {
         long_term_soil(s);
         s.inf_redist_on = 0;
       },
       20},
      {"no albedo",
       [&](model_state &s) {
         long_term_soil(s);
         s.albedo_on = 0;
       },
       21},
      {"no albedo with the et table",
       [&](model_state &s) {
         long_term_soil(s);
         s.albedo_on = 0;
         // The evapotranspiration table takes the place of the albedo switch: the same setup
         // without the table is refused with 21 in the row before.
         s.table_present[table_check::evapotranspiration] = 1;
       },
       0},
      {"no vegetation height", [&](model_state &s) { penman(s), s.vheight_on = 0; }, 22},
      {"no transmission", [&](model_state &s) { penman(s), s.tcoeff_on = 0; }, 23},
      {"no canopy", [&](model_state &s) { penman(s), s.canopy_on = 0; }, 24},
      {"no wilting point", [&](model_state &s) { penman(s), s.wilting_point_on = 0; }, 25},
      {"richards without aquifer thickness",
       [](model_state &s) {
         s.richards_on = s.gw_simulation_on = 1;
         s.aquifer_delta_z = -999.9;
       },
       32},
      {"drain routing", [](model_state &s) { s.drain_routing = 1; }, 35},
      {"two porosities",
       [](model_state &s) {
         s.gw_simulation_on = s.gw_porosity_map_on = s.gw_unif_porosity_on = 1;
       },
       38},
      {"two conductivities",
       [](model_state &s) {
         // A porosity source is set so that the two conductivity sources are the only groundwater
         // fault in this row.
         s.gw_simulation_on = s.gw_porosity_map_on = 1;
         s.gw_hycond_map_on = s.gw_unif_hycond_on = 1;
       },
       40},
      {"groundwater with sacramento",
       [](model_state &s) {
         s.gw_simulation_on = s.sacramento_on = 1;
         s.table_present[table_check::groundwater] = 1;
       },
       42},
      {"zvn without quib", [](model_state &s) { s.zvn_on = 1; }, 43},
      {"zvn event without number",
       [](model_state &s) {
         // The quib switch is on because zvn without it already gives 43, which would hide the
         // missing event number.
         s.zvn_on = s.quib_on = s.zvn_event_mode = 1;
         s.zvn_event_number = -1;
       },
       44},
      {"zvn with groundwater",
       [](model_state &s) {
         // Both zvn and quib are on, and porosity and conductivity each have one source, so what
         // remains is the combination with groundwater.
         s.zvn_on = s.quib_on = s.gw_simulation_on = 1;
         s.gw_porosity_map_on = s.gw_hycond_map_on = 1;
       },
       45},
      {"quib without zvn", [](model_state &s) { s.quib_on = 1; }, 46},
      {"zvn and quib", [](model_state &s) { s.zvn_on = s.quib_on = 1; }, 0},
  };
  for (const conflict &c : cases) {
    SCOPED_TRACE(c.what);
    // The record is shared by the whole process; a code left from the previous row would make a
    // row that expects 0 fail.
    global_error = error_record{};
    auto s = std::make_unique<model_state>();
    c.set(*s);
    // The text is captured only to keep the warnings out of the test output. It is thrown away,
    // but the capture must still be ended before the next row starts one.
    testing::internal::CaptureStdout();
    check_project_options(*s);
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(global_error.code, c.code);
  }
  global_error = error_record{};
}

TEST(project_options_test, GroundwaterWarningsComeBeforeTheSacramentoConflict) {
  global_error = error_record{};
  auto s = std::make_unique<model_state>();
  // Groundwater without a porosity or conductivity source draws warnings 39 and 41, and the checks
  // carry on after them until the Sacramento conflict sets 42.
  s->gw_simulation_on = s->sacramento_on = 1;
  testing::internal::CaptureStdout();
  check_project_options(*s);
  const std::string out = testing::internal::GetCapturedStdout();
  const std::string w39 = error_message_template(39), w41 = error_message_template(41);
  // Assertions, because the comparison of positions below means nothing if find returns npos for
  // either text.
  ASSERT_TRUE(contains(out, w39));
  ASSERT_TRUE(contains(out, w41));
  EXPECT_LT(out.find(w39), out.find(w41));
  EXPECT_EQ(global_error.code, 42);
  EXPECT_EQ(global_error.error_flag, 0);  // the driver's test reports it
  global_error = error_record{};
}

TEST(project_options_test, SwitchesAdjustedByTheChecks) {
  global_error = error_record{};
  auto s = std::make_unique<model_state>();
  // Layered soil takes over from the six single soil inputs, so the checks switch these off
  // without reporting a conflict.
  s->layered_soil_on = 1;
  s->moisture_on = s->conductivity_on = s->capillary_on = 1;
  s->porosity_on = s->pore_index_on = s->residual_sat_on = 1;
  // Channel routing is off in this state, so the request for channel discharge output has to be
  // dropped.
  s->chan_discharge_out = 1;
  check_project_options(*s);
  EXPECT_EQ(s->moisture_on + s->conductivity_on + s->capillary_on + s->porosity_on +
                s->pore_index_on + s->residual_sat_on,
            0);
  EXPECT_EQ(s->chan_discharge_out, 0);

  // A fresh state with routing on: the discharge output now stays, and sediment together with
  // channel routing switches on channel sediment.
  s = std::make_unique<model_state>();
  s->chan_routing_on = s->chan_discharge_out = 1;
  s->sediment_control.on = 1;
  check_project_options(*s);
  EXPECT_EQ(s->chan_sediment_on, 1);
  EXPECT_EQ(s->chan_discharge_out, 1);
  EXPECT_EQ(global_error.code, 0);
}

// These tests start the built program as a separate process. The error record of the test process
// therefore says nothing about them, and they judge by console text, exit status and the files
// left in the folder.
class refused_project_test : public tolva_test::temp_dir_test {};

// Refused projects end on their numbered message. The option checks run
// before the summary file is opened, so their messages reach the console
// only; the time controls' messages go to the summary file as well.
TEST_F(refused_project_test, RunsEndOnTheirNumberedMessage) {
  using tolva_test::plane_cards;
  using tolva_test::without_card;
  // in_summary says whether the message must also be in run.sum, which tells the time control
  // refusals from the option conflicts.
  struct bad_project {
    const char *what;
    std::string cards;
    int code;
    bool in_summary;
  };
  // Each row takes a card out of this project or appends some to it, so the rest of the project is
  // the same throughout.
  const std::string base = plane_cards();
  const std::string long_term =
      "long_term\ninf_redist\net_calc_deardorff\nalbedo mask.asc\nhmet_zan hmet.txt\n";
  const bad_project cases[] = {
      {"time step 0", without_card(base, "timestep"), 52, true},
      {"no outlet slope", without_card(base, "outslope"), 56, true},
      {"long term without latitude", base + long_term + "longitude 10\ngmt 1\n", 57, true},
      {"long term without gmt", base + long_term + "latitude 45\nlongitude 10\n", 58, true},
      {"manning_n with a roughness map", base + "roughness r.asc\n", 6, false},
      {"zero uniform intensity", without_card(base, "rain_intensity"), 11, false},
      {"zvn without quib", base + "zvn\n", 43, false},
      {"quib without zvn", base + "quib day.txt\n", 46, false},
      {"zvn with groundwater",
       base + "zvn\nquib day.txt\nwater_table wt.asc\ngw_simulation\ngw_porosity_map p.asc\n"
              "gw_hycond_map k.asc\n",
       45, false},
      {"groundwater porosity twice",
       base + "water_table wt.asc\ngw_simulation\ngw_porosity_map p.asc\ngw_unif_porosity 0.3\n",
       38, false},
  };
  for (const bad_project &c : cases) {
    SCOPED_TRACE(c.what);
    // A message left in the file by the previous row must not be counted for this one.
    std::filesystem::remove("run.sum");
    tolva_test::write_plane_project(c.cards);
    // An empty weather file is enough, because the long-term rows are refused by the time controls
    // before its data matter.
    tolva_test::write_file("hmet.txt", "");
    const auto result = tolva_test::run_tolva("p.prj");
    const std::string message = error_message_template(c.code);
    EXPECT_TRUE(contains(result.out, message)) << result.out;
    EXPECT_FALSE(contains(result.out, "Running....")) << result.out;
    // The program reports a refused project through its exit status, unlike run_model, which
    // returns 0 even after a failed run.
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(contains(read_file("run.sum"), message), c.in_summary);
  }
}

TEST_F(refused_project_test, MissingIntervalsWarnAndTheRunGoesOn) {
  tolva_test::write_plane_project(tolva_test::without_card(
      tolva_test::without_card(tolva_test::short_plane_cards(), "hyd_freq"), "map_freq"));
  const auto result = tolva_test::run_tolva("p.prj");
  const std::string warning = error_message_template(55);
  // A missing interval is not a refusal: the warnings appear, the run goes on to its loop and the
  // status stays 0.
  EXPECT_EQ(result.status, 0) << result.out;
  EXPECT_TRUE(contains(result.out, warning));
  EXPECT_TRUE(contains(read_file("run.sum"), warning));
  EXPECT_TRUE(contains(result.out,
                       "Warning: Write solution time step not specified, defaulting to 6 "
                       "hours.\n"));
  EXPECT_TRUE(contains(result.out, "Running....\n"));
}

TEST_F(refused_project_test, HydrographIntervalBelowTheStepGivesARowEveryStep) {
  // The old card is removed before the new one is added, so the project has a single hyd_freq
  // card.
  tolva_test::write_plane_project(
      tolva_test::without_card(tolva_test::short_plane_cards(), "hyd_freq") + "hyd_freq 0.1\n");
  const auto result = tolva_test::run_tolva("p.prj");
  EXPECT_EQ(result.status, 0) << result.out;
  const char *warning = "Warning: Write hydrograph time step (0.1 minutes) is shorter than";
  EXPECT_TRUE(contains(result.out, warning));
  EXPECT_TRUE(contains(read_file("run.sum"), warning));
  // Ten minutes in 30 s steps: the rows of steps 0 to 20.
  std::istringstream rows(read_file("run.otl"));
  double minutes = 0.0, q = 0.0;
  int n = 0;
  // Reads pairs of time and flow until one cannot be read. Text that is not a number would end the
  // loop early, which the row count below would show.
  while (rows >> minutes >> q) {
    // Row n belongs to step n, and a 30 s step is half a minute, so the last row, number 20, is at
    // 10 minutes.
    EXPECT_NEAR(minutes, 0.5 * n, 1e-9);
    ++n;
  }
  EXPECT_EQ(n, 21);
}

// The place cards are read with their given flags: a basin south of the
// equator and west of Greenwich passes the time controls.
TEST_F(refused_project_test, LongTermBasinSouthAndWestIsNotRefusedForItsPlace) {
  const std::string long_term =
      "long_term\ninf_redist\net_calc_deardorff\nalbedo mask.asc\nhmet_zan hmet.txt\n";
  // refused is about message 57 alone. The weather file is empty, so the test makes no claim about
  // how the run ends or with what status.
  struct row {
    const char *place;
    bool refused;
  };
  // The second row gives zeros on both cards and must pass, which shows that a card counts as
  // given by its presence and not by its value. The third has no latitude card and is refused.
  for (const row &r : {row{"latitude -33.9\nlongitude -70.6\n", false},
                       row{"latitude 0\nlongitude 0\n", false}, row{"longitude -70.6\n", true}}) {
    SCOPED_TRACE(r.place);
    // The gmt card is in all the rows, so only the place differs between them.
    tolva_test::write_plane_project(tolva_test::plane_cards() + long_term + r.place + "gmt -4\n");
    tolva_test::write_file("hmet.txt", "");
    const auto result = tolva_test::run_tolva("p.prj");
    EXPECT_EQ(contains(result.out, error_message_template(57)), r.refused) << result.out;
  }
}

}  // namespace
