// Run parameters into the model state: switches derived from choice cards,
// conditional copies, conversions and defaults, file names with fixed
// endings, uniform rain's start, the refused map form and the start-up block;
// and whole runs of the tolva program on a small plane project.
#include <functional>
#include <memory>
#include <string>

#include "exe_support.h"
#include "model/model_state.h"
#include "plane_project.h"
#include "project_fixture.h"

namespace {

using tolva_test::contains;
using tolva_test::read_file;
using tolva_test::write_file;

// Writes project files, loads them into a fresh model state with `read_run_params` and checks
// which switches, values, paths and errors result; a second fixture further down runs the whole
// program as a process and judges its console text and summary file. `load` replaces the state on
// each call, so checks on `s` concern the latest cards. It leaves the global error record alone,
// and a test that provokes an error has to reset the record before loading again.
class run_params_test : public tolva_test::project_test {
 protected:
  void TearDown() override {
    // The flag is a global that loading sets and never clears, so one test's pause card would
    // otherwise reach the next test.
    pause_flag = 0;
    project_test::TearDown();
  }
  // A fresh state that has read `cards`; gives its console text.
  std::string load(const std::string &cards) {
    s = std::make_unique<model_state>();
    write_file("p.prj", "TOLVAPROJECT\n" + cards);
    testing::internal::CaptureStdout();
    read_run_params("p.prj", *s);
    return testing::internal::GetCapturedStdout();
  }
  std::unique_ptr<model_state> s;
};

TEST_F(run_params_test, CardValuesBecomeStateMembers) {
  struct member_case {
    const char *what;
    std::string cards;
    // Each case brings its own checks as a function on the finished state, because the cases look
    // at different members.
    std::function<void(const model_state &)> check;
  };
  const member_case cases[] = {
      {"preissmann keeps the explicit block off",
       "chan_preiss\nmax_courant_number 0.1\nk_river 3\n",
       [](const model_state &m) {
         // The Courant limit is copied with either routing scheme; the river constants belong to
         // the explicit block, so the 3 from the k_river card must not arrive.
         EXPECT_DOUBLE_EQ(m.max_courant_number, 0.1);
         EXPECT_EQ(m.chan_routing_on, 0);
         EXPECT_EQ(m.explicit_channels_on, 0);
         EXPECT_DOUBLE_EQ(m.k_river, 0.0);
       }},
      {"explicit routing block", "chan_explic\nk_river 3\noverbank_max_dv 0.5\n",
       [](const model_state &m) {
         EXPECT_EQ(m.chan_routing_on, 1);
         EXPECT_EQ(m.explicit_channels_on, 1);
         EXPECT_DOUBLE_EQ(m.k_river, 3.0);
         // No m_river card is given: the block supplies 1 as the default.
         EXPECT_DOUBLE_EQ(m.m_river, 1.0);
         EXPECT_DOUBLE_EQ(m.overbank_max_dv, 0.5);
       }},
      {"zero cutoff takes the default", "event_min_q 0\n",
       [](const model_state &m) { EXPECT_DOUBLE_EQ(m.event_min_q, 0.05); }},
      {"soil depths in cm", "top_layer_depth 0.1\n",
       [](const model_state &m) {
         // Without a card of its own the soil moisture depth is 40 cm. The 0.1 from the other card
         // is in metres and becomes 10 cm.
         EXPECT_DOUBLE_EQ(m.soil_moist_depth_cm, 40.0);
         EXPECT_DOUBLE_EQ(m.top_layer_depth_cm, 10.0);
       }},
      {"no infiltration, no rate maps", "rate_of_infil r\n",
       [](const model_state &m) { EXPECT_EQ(m.rate_of_infil_out, 0); }},
      {"green-ampt rate maps", "green_ampt\nrate_of_infil r\n",
       [](const model_state &m) {
         EXPECT_EQ(m.rate_of_infil_out, 1);
         EXPECT_EQ(m.green_ampt_on, 1);
         EXPECT_EQ(m.soil_moist_on, 0);
       }},
      {"redistribution keeps soil moisture", "inf_redist\n",
       [](const model_state &m) {
         EXPECT_EQ(m.inf_redist_on, 1);
         // Turned on by redistribution itself; no soil moisture card is given.
         EXPECT_EQ(m.soil_moist_on, 1);
         EXPECT_EQ(m.inf_redist_continuous, 1);
       }},
      {"hot-start names", "write_chan_hotstart out\n",
       [](const model_state &m) {
         EXPECT_STREQ(m.chan_hotstart_out_depth_path, "out.dht");
         EXPECT_STREQ(m.chan_hotstart_out_flow_path, "out.qht");
         // The ending is added even to an empty name, so a missing hot-start input card gives just
         // ".dht" and not an empty string.
         EXPECT_STREQ(m.chan_hotstart_in_depth_path, ".dht");
       }},
      {"co-run files in the exchange folder", "quib day.txt\nmoist_to_quib m.asc\n",
       [](const model_state &m) {
         // The folder is put in front of the name from the card; the card itself gives only
         // day.txt.
         EXPECT_STREQ(m.quib_day_file_path, "exchange/day.txt");
         EXPECT_STREQ(m.quib_moist_out_path, "exchange/m.asc");
         EXPECT_EQ(m.quib_on, 1);
         EXPECT_STREQ(m.exchange_day_name, "data1");
       }},
      {"groundwater needs a water table", "gw_simulation\nchan_explic\nstream_loss\n",
       [](const model_state &m) {
         // Without a water_table card the simulation switch is dropped. Stream loss stays on here
         // because it has its own card and explicit routing.
         EXPECT_EQ(m.gw_simulation_on, 0);
         EXPECT_EQ(m.stream_loss_on, 1);
       }},
      {"groundwater block", "water_table wt.asc\ngw_simulation\n",
       [](const model_state &m) {
         EXPECT_EQ(m.gw_simulation_on, 1);
         // Switched on by the groundwater simulation; this case has neither a stream_loss card nor
         // explicit routing.
         EXPECT_EQ(m.stream_loss_on, 1);
         EXPECT_STREQ(m.water_table_path, "wt.asc");
         EXPECT_DOUBLE_EQ(m.aquifer_delta_z, -999.9);
       }},
      {"map dataset forms", "map_type 2\n",
       [](const model_state &m) {
         EXPECT_EQ(m.map_dataset_on, 1);
         EXPECT_EQ(m.map_dataset_binary, 1);
         EXPECT_EQ(m.map_grids_on, 0);
       }},
      {"end time", "end_time 2000 3 2 6 30\n",
       [](const model_state &m) {
         EXPECT_EQ(m.end_time_given, 1);
         EXPECT_DOUBLE_EQ(m.end_time_jd, julian_date(2000, 3, 2, 6, 30, 0.0));
       }},
      {"plain copies", "manning_n 0.05\nlong_term\noutlet_hydro q.otl\novertype 3\n",
       [](const model_state &m) {
         EXPECT_EQ(m.manning_n_on, 1);
         EXPECT_DOUBLE_EQ(m.manning_n, 0.05);
         EXPECT_EQ(m.roughness_on, 0);
         EXPECT_EQ(m.long_term, 1);
         EXPECT_STREQ(m.outlet_hydro_path, "q.otl");
         EXPECT_EQ(m.ov_scheme, 3);
       }},
  };
  for (const member_case &c : cases) {
    SCOPED_TRACE(c.what);
    load(c.cards);
    // The flag is not reset between cases, since none of these card sets may raise an error.
    EXPECT_EQ(global_error.error_flag, 0);
    c.check(*s);
  }
}

TEST_F(run_params_test, UniformRainStartsAtTheStartDate) {
  const std::string out = load(
      "start_date 2000 3 1\nstart_time 12 30\nprecip_unif\nrain_intensity 20\n"
      "rain_duration 60\n");
  // The whole console text is compared, so an unexpected warning fails the test as well.
  EXPECT_EQ(out,
            "reading run parameters from project file: p.prj\n\nfinished reading project file\n");
  const double start = julian_date(2000, 3, 1, 12, 30, 0.0);
  EXPECT_EQ(s->uniform_rain, 1);
  EXPECT_EQ(s->raining, 1);
  EXPECT_DOUBLE_EQ(s->rain_intensity, 20.0);
  EXPECT_DOUBLE_EQ(s->rain_duration, 60.0);
  // Clock, start and next rain event coincide, so the uniform rain is due at once and not after a
  // first step.
  EXPECT_DOUBLE_EQ(s->sim_time, start);
  EXPECT_DOUBLE_EQ(s->start_date_time, start);
  EXPECT_DOUBLE_EQ(s->event_due_time, start);
  // The entry below is read through this pointer, so a missing table must end the test here.
  ASSERT_NE(s->event_time_table, nullptr);
  EXPECT_DOUBLE_EQ(s->event_time_table[0], start);
  // Packed in decimal: 12 x 100 + 30 gives 1230, and 2000 x 10000 + 3 x 100 + 1 gives 20000301.
  EXPECT_EQ(s->start_hhmm, 1230);
  EXPECT_EQ(s->start_yyyymmdd, 20000301);
  EXPECT_EQ(s->cal_minute, 30);
  EXPECT_EQ(s->event_start_date.day, 1);
}

TEST_F(run_params_test, RainFileChoosesItsSpreading) {
  load("precip_file rain.gag\n");
  EXPECT_EQ(s->precip_from_file, 1);
  EXPECT_EQ(s->uniform_rain, 0);
  // No card names a spreading method, so inverse distance weighting is the default for a rain
  // file.
  EXPECT_EQ(s->precip_idw, 1);
  EXPECT_STREQ(s->precip_path, "rain.gag");
  // Unlike uniform rain, a rain file gets no event table at this stage.
  EXPECT_EQ(s->event_time_table, nullptr);
}

// The state owns the nutrient module from here on; the card records must not
// free it a second time.
TEST_F(run_params_test, NutrientModuleIsHandedOver) {
  load("nutrients\n");
  EXPECT_EQ(s->nutrients_on, 1);
  EXPECT_NE(s->vqt, nullptr);
  EXPECT_EQ(s->run_params.nutrient_model, nullptr);
}

TEST_F(run_params_test, Q5InflowFileGetsItsHeader) {
  load("q5_input q5.txt\n");
  // This points into the state itself, so it is good only until the next `load` replaces `s`.
  EXPECT_EQ(s->q5_params, &s->run_params);
  // The output file is global and still open after loading; closing it writes out the buffered
  // header before the file is read back.
  q5_inflow_output.close();
  EXPECT_EQ(read_file("q5.txt"), "  output from TOLVA\n\n    JDAY     QIN\n");
}

TEST_F(run_params_test, SuperQuietSilencesTheClosingLine) {
  const std::string out = load("super_quiet\n");
  // The opening line still appears; the blank line and the closing line that normally follow it
  // are gone.
  EXPECT_EQ(out, "reading run parameters from project file: p.prj\n");
  EXPECT_EQ(s->super_quiet, 1);
}

TEST_F(run_params_test, PauseFlagOutlivesTheRun) {
  load("pause\n");
  EXPECT_EQ(pause_flag, 1);
  // A new state read from a project without the card does not bring the flag back to 0.
  load("");
  EXPECT_EQ(pause_flag, 1);
}

TEST_F(run_params_test, RefusedInputs) {
  load("map_type 4\nmanning_n 0.05\n");
  EXPECT_EQ(global_error.code, 5);
  EXPECT_EQ(global_error.error_flag, 1);
  EXPECT_EQ(s->manning_n_on, 0);  // nothing after the map form is copied

  global_error = error_record{};
  s = std::make_unique<model_state>();
  testing::internal::CaptureStdout();
  // Called directly, because `load` would write the project file first. The capture only keeps the
  // message off the test's console.
  read_run_params("missing.prj", *s);
  testing::internal::GetCapturedStdout();
  EXPECT_EQ(global_error.code, 3);
  EXPECT_EQ(global_error.error_flag, 1);

  // A name that no longer fits once its ending is added.
  global_error = error_record{};
  // 1021 characters fit by themselves, but ".dht" makes them 1025, over the limit of 1023. A name
  // of 1019 would be the longest to pass.
  const std::string out = load("write_chan_hotstart " + std::string(1021, 'h') + "\n");
  EXPECT_TRUE(contains(out,
                       "Error: the file name of the project card chan_hotstart_out is "
                       "longer than 1023 characters.\n"));
  EXPECT_EQ(global_error.error_flag, 1);
  // The depth name is refused first and stops the copying, so the flow name is never built.
  EXPECT_STREQ(s->chan_hotstart_out_flow_path, "");
}

// A start or end that is not a date would become another day without a word.
TEST_F(run_params_test, DatesThatAreNoDatesStopTheRun) {
  struct date_case {
    const char *cards;
    const char *message;  // null: accepted
  };
  // 2024 is a leap year and 2023 is not, so February 29 passes in one and fails in the other. A
  // missing day reads as 0 and is refused as such. The largest int as the year must be turned down
  // too, not overflow in the date arithmetic. Hours end at 23, minutes at 59, and June at 30. A
  // start time without a start date is accepted.
  const date_case cases[] = {
      {"start_date 2024 13 1\n", "the start date 2024 13 1 (card start_date) is not a date"},
      {"start_date 2024 6 45\n", "the start date 2024 6 45 (card start_date) is not a date"},
      {"start_date 2023 2 29\n", "is not a date"},
      {"start_date 2024 6\n", "the start date 2024 6 0"},
      {"start_date 2147483647 6 1\n", "is not a date"},
      {"start_date 2024 2 29\nstart_time 23 59\n", nullptr},
      {"start_date 2024 6 1\nstart_time 24 0\n", "the start time 24 0 (card start_time)"},
      {"start_date 2024 6 1\nstart_time 12 75\n", "is not a time of day"},
      {"start_time 12 0\n", nullptr},
      {"end_time 2024 6 31 0 0\n", "the end time 2024 6 31 0 0 (card end_time)"},
      {"end_time 2024 6 30 12 0\n", nullptr},
  };
  for (const date_case &c : cases) {
    SCOPED_TRACE(c.cards);
    global_error = error_record{};
    // The rain card serves as a marker: its switch is copied after the dates are checked, so it
    // stays 0 when a date stops the run, wherever the card stands in the file.
    const std::string out = load(std::string(c.cards) + "precip_unif\n");
    EXPECT_EQ(global_error.error_flag, c.message != nullptr ? 1 : 0) << out;
    if (c.message != nullptr) {
      EXPECT_TRUE(contains(out, c.message)) << out;
      EXPECT_EQ(s->uniform_rain, 0) << "nothing after the dates is copied";
    }
  }
}

TEST_F(run_params_test, StartupBlockOfTheSummary) {
  load("");
  ASSERT_TRUE(s->summary_file.open("run.sum", "w"));
  // The path is printed as it is passed in; no file of that name has to exist.
  print_startup_info(*s, "dir/p.prj");
  // Closed before reading back, so that buffered text is in the file.
  s->summary_file.close();
  EXPECT_EQ(read_file("run.sum"),
            "\n\n_________TOLVA start-up information________\n"
            "Run parameters read from KTZ project file: dir/p.prj\n");
}

// ------------------------------------------------- runs of the program ----

class plane_run_test : public tolva_test::temp_dir_test {};

TEST_F(plane_run_test, PlaneProjectRunsItsTimeLoop) {
  tolva_test::write_plane_project(tolva_test::plane_cards());
  const auto result = tolva_test::run_tolva("p.prj");
  // The program's own output is attached to the failure, as it runs in a process of its own and
  // says there why it stopped.
  EXPECT_EQ(result.status, 0) << result.out;
  for (const char *line : {"total time to init(s):", "Running....\n", "Initialized Arrays\n",
                           "simulation duration 120 minutes\n", "Run time: "})
    EXPECT_TRUE(contains(result.out, line)) << line << "\n" << result.out;
  // The console lines show the set-up; the summary file is what shows that the time loop was
  // reached.
  EXPECT_TRUE(tolva_test::ran_to_loop(read_file("run.sum"))) << read_file("run.sum");
}

TEST_F(plane_run_test, SuperQuietLeavesOnlyTheRunTime) {
  tolva_test::write_plane_project(tolva_test::short_plane_cards());
  const auto loud = tolva_test::run_tolva("p.prj");
  // Read now, because the second run writes the same run.sum.
  const std::string loud_summary = read_file("run.sum");
  tolva_test::write_plane_project(tolva_test::short_plane_cards() + "super_quiet\n");
  const auto quiet = tolva_test::run_tolva("p.prj");
  EXPECT_EQ(quiet.status, 0);
  for (const char *line : {"finished reading project file", "total time to init(s):", "Running....",
                           "Initialized Arrays", "simulation duration"}) {
    // The loud run must contain each line; otherwise its absence from the quiet run would prove
    // nothing, for instance after a change of wording.
    EXPECT_TRUE(contains(loud.out, line)) << line;
    EXPECT_FALSE(contains(quiet.out, line)) << line << "\n" << quiet.out;
  }
  EXPECT_TRUE(contains(quiet.out, "Run time: "));
  // Silence concerns the console: the summary must be identical with and without the card.
  EXPECT_EQ(read_file("run.sum"), loud_summary);
}

}  // namespace
