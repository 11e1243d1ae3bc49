// Opening of the run files: the role texts and codes of the failures, the
// echo of every message into the summary file once it is open, the files
// the mapping table stands in for, and the evaporation summary header.
#include <functional>
#include <memory>
#include <string>

#include "exe_support.h"
#include "output_fixture.h"

namespace {

using output_test::output_test_base;
using tolva_test::read_file;
using tolva_test::write_file;

// Tests name files in a model state, call open_run_files, and look at global_error, where a
// failure leaves its code, role text and file name. Once the summary file is open, error_log
// points at the handle inside that state, and report_error writes there as well as to the console.
// Both globals outlive a state, so tests that build their own states reset them between cases.
class run_files_test : public output_test_base {
 protected:
  // The two input maps every run needs, and a summary and hydrograph name.
  void SetUp() override {
    output_test_base::SetUp();
    // Opening is all that is tested, so the contents do not matter. The file in.txt serves
    // wherever a case needs some input that opens, so that the failure falls on a later file.
    for (const char *name : {"mask.map", "elev.map", "in.txt"}) write_file(name, "x\n");
    base(*s);
  }
  // It takes the state as a parameter because several tests build their own states beside the
  // fixture's.
  static void base(model_state &m) {
    copy_text(m.run_params.watershed_mask, "mask.map");
    copy_text(m.run_params.elevation, "elev.map");
    copy_text(m.run_params.summary, "run.sum");
    copy_text(m.run_params.outlet_hydro, "run.hyd");
  }
  // Being static, this can be called from the lambdas in the case table, which capture nothing.
  // The array reference accepts just those fields that have the length file_name_size.
  static void text(char (&field)[file_name_size], const char *value) { copy_text(field, value); }
  std::string reported() {
    testing::internal::CaptureStdout();
    report_error(global_error);
    return testing::internal::GetCapturedStdout();
  }
};

// The summary comes before the hydrograph in the opening order: when it fails, error_log stays
// null, the message reaches the console alone, and the hydrograph file is never opened.
TEST_F(run_files_test, MissingSummaryNameStopsTheRun) {
  text(s->run_params.summary, "");
  open_run_files(*s);
  EXPECT_EQ(global_error.error_flag, 1);
  EXPECT_EQ(error_log, nullptr);
  EXPECT_EQ(reported(), "\nError: Unable to open output summary file.\n  (File: )\n");
  EXPECT_FALSE(s->outlet_hydro_file.is_open());
}

TEST_F(run_files_test, LaterFailuresAreEchoedIntoTheSummary) {
  s->grid_time_params.channel_routing = 3;
  text(s->run_params.stream_cell, "in.txt");
  text(s->run_params.channel_input, "missing.chan");
  open_run_files(*s);
  // The log is the summary's own file handle, not a copy, so the message has to be reported before
  // the summary is closed below.
  ASSERT_EQ(error_log, &s->summary_file.file);
  const std::string message =
      "\nError: Unable to open channel input file.\n  (File: missing.chan)\n";
  EXPECT_EQ(reported(), message);
  s->summary_file.close();
  EXPECT_EQ(read_file("run.sum"), message);
  // A failed channel input does not undo the other openings: the stream cell grid and the
  // hydrograph are still open afterwards.
  EXPECT_TRUE(s->grid_stream_file.is_open());
  EXPECT_TRUE(s->outlet_hydro_file.is_open());
}

TEST_F(run_files_test, RunWithoutSummaryStopsAndARunWithOneEchoesIntoIt) {
  const std::string project =
      "TOLVAPROJECT\nWATERSHED_MASK mask.map\nELEVATION elev.map\nOUTLET_HYDRO out.hyd\n"
      "TIMESTEP 30\nTOT_TIME 60\nPRECIP_UNIF\nRAIN_INTENSITY 10\nRAIN_DURATION 30\n";
  write_file("no_summary.prj", project);
  const tolva_test::exe_result stopped = tolva_test::run_tolva("no_summary.prj");
  EXPECT_EQ(stopped.status, 1);
  EXPECT_NE(stopped.out.find("\nError: Unable to open output summary file.\n  (File: )\n"),
            std::string::npos);
  // The run has to end before the hydrograph is opened, otherwise an empty out.hyd would be left
  // behind.
  EXPECT_FALSE(std::filesystem::exists("out.hyd"));
  // A later start-up error reaches the summary file as well as the console.
  write_file("summary.prj", project + "SUMMARY run.sum\n");
  const tolva_test::exe_result later = tolva_test::run_tolva("summary.prj");
  EXPECT_EQ(later.status, 1);
  const std::string summary = read_file("run.sum");
  // The test does not fix which start-up error occurs. It takes the last one from the console and
  // looks for the same text in the summary.
  const std::size_t at = later.out.rfind("\nError: ");
  ASSERT_NE(at, std::string::npos);
  // The search starts at at + 1 to step over the newline that opens the message, so the text runs
  // from that newline to the end of the error line.
  const std::string message = later.out.substr(at, later.out.find('\n', at + 1) - at);
  EXPECT_NE(summary.find(message), std::string::npos) << message;
}

// Every row starts from the base files, adds the settings for one role, and states the code, role
// text and name expected in global_error. Inputs opened earlier in a row use in.txt, and outputs
// are made to fail by a path in the folder nodir, which does not exist.
TEST_F(run_files_test, EachFailureNamesItsRole) {
  using setup = std::function<void(model_state &)>;
  const struct {
    const char *label;
    setup cards;
    int code;
    const char *what;
    const char *name;
  } cases[] = {
      {"overland wse output",
       [](model_state &m) {
         m.run_params.overland_wse_given = 1;
         text(m.run_params.overland_wse_location, "in.txt");
         text(m.run_params.overland_wse, "nodir/wse.out");
       },
       4, "overland depth output", "nodir/wse.out"},
      {"well locations",
       [](model_state &m) {
         m.run_params.gw_simulation = m.run_params.water_table_given = 1;
         text(m.run_params.gw_boundfile, "in.txt");
         m.run_params.gw_well_level_given = 1;
         text(m.run_params.out_well_location, "wells.txt");
       },
       4, "well location", "wells.txt"},
      {"hydromet file", [](model_state &m) { m.run_params.long_term = 1; }, 4, "hydromet data", ""},
      {"mapping table without soil moisture",
       [](model_state &m) {
         // A mapping table card alone does not replace the soil moisture map; this row marks no
         // table as present, so the map is still required.
         m.grid_time_params.infiltration_model = 1;
         m.run_params.mapping_table_given = 1;
       },
       4, "soil moisture", ""},
      {"channel hot start",
       [](model_state &m) {
         // The hot start name is a stem: hot becomes hot.dht for the depths, and that full name is
         // the one reported.
         m.grid_time_params.channel_routing = 3;
         text(m.run_params.stream_cell, "in.txt");
         text(m.run_params.channel_input, "in.txt");
         m.run_params.read_chan_hotstart = 1;
         text(m.run_params.chan_hotstart_in, "hot");
       },
       4, "channel depth", "hot.dht"},
      {"hydrograph output",
       [](model_state &m) {
         m.run_params.in_hyd_location_given = 1;
         text(m.run_params.in_hyd_location, "in.txt");
         text(m.run_params.out_hyd_location, "nodir/h.out");
       },
       51, "out hydrograph file", "nodir/h.out"},
      {"junction flow",
       [](model_state &m) {
         // Here the role field carries the output path and the name field the location file,
         // unlike the rows with code 4, whose role field holds a description.
         m.run_params.superlink_junc_flow_given = 1;
         text(m.run_params.superlink_junc_location, "junctions.txt");
         text(m.run_params.superlink_junc_flow, "nodir/j.out");
       },
       51, "nodir/j.out", "junctions.txt"},
      {"depth locations",
       [](model_state &m) {
         m.run_params.out_dep_location_given = 1;
         text(m.run_params.out_dep_location, "nodir/d.out");
       },
       50, "nodir/d.out", ""},
      {"theta output",
       [](model_state &m) {
         // The role field holds the location file, while the output path goes into the name with a
         // label added in brackets.
         m.run_params.in_theta_location_given = 1;
         text(m.run_params.in_theta_location, "in.txt");
         text(m.run_params.out_theta_location, "nodir/t.out");
       },
       48, "in.txt", "nodir/t.out (out_theta_location_file)"},
      {"superlink head",
       [](model_state &m) {
         m.run_params.storm_sewer_given = m.run_params.pipe_head_given = 1;
         text(m.run_params.pipe_head, "nodir/p.out");
       },
       4, "superlink head", "nodir/p.out"},
      {"swe map",
       [](model_state &m) {
         m.run_params.init_swe_depth_mode = 1;
         text(m.run_params.init_swe_depth, "swe.map");
       },
       4, "SWE input hotstart", "swe.map"}};
  for (const auto &c : cases) {
    SCOPED_TRACE(c.label);
    // A new state for each row keeps the flags and open files of one case out of the next.
    auto m = std::make_unique<model_state>();
    base(*m);
    c.cards(*m);
    global_error = error_record{};
    open_run_files(*m);
    EXPECT_EQ(global_error.code, c.code);
    EXPECT_STREQ(global_error.what, c.what);
    EXPECT_STREQ(global_error.name, c.name);
    // The pointer leads into the state that is destroyed at the end of this pass, so it must not
    // survive it.
    error_log = nullptr;
  }
  global_error = error_record{};
}

TEST_F(run_files_test, MappingTableStandsInForItsMaps) {
  // Richards' infiltration with the Brooks table: the soil maps need not open.
  s->grid_time_params.infiltration_model = 4;
  // No soil map is named in this test, so code 0 shows that the present table is enough for
  // infiltration model 4.
  s->table_present[8] = 1;
  open_run_files(*s);
  EXPECT_EQ(global_error.code, 0);
  EXPECT_TRUE(s->evap_out_file.is_open());

  // Redistribution with a moisture card: the missing map counts only without the table.
  for (int table : {1, 0}) {
    auto m = std::make_unique<model_state>();
    base(*m);
    m->grid_time_params.infiltration_model = 2;
    m->run_params.moisture_given = 1;
    text(m->run_params.moisture, "moist.map");
    m->table_present[5] = table;
    global_error = error_record{};
    open_run_files(*m);
    // The file moist.map is never written. With table 5 present the opening succeeds without it;
    // with the entry at 0 the same settings give code 4.
    EXPECT_EQ(global_error.code, table ? 0 : 4);
    EXPECT_STREQ(global_error.what, table ? "" : "soil moisture");
    error_log = nullptr;
  }
  global_error = error_record{};
}

// Mode 3 takes the depth from init_swe_depth_value, whereas mode 1 in the table of failures opens
// a map.
TEST_F(run_files_test, UniformSnowDepthOpensNothing) {
  s->run_params.init_swe_depth_mode = 3;
  s->run_params.init_swe_depth_value = 0.25;
  open_run_files(*s);
  EXPECT_EQ(global_error.code, 0);
  EXPECT_FALSE(s->swe_hotstart_file.is_open());
}

TEST_F(run_files_test, EvaporationSummaryHeader) {
  const std::string head =
      "yr/mo/day  hour     avg_theta    avg_pot      avgetrate    avgfav      avgbottomfav  CFGI "
      "        temp(C)  ";
  for (int model : {2, 4}) {
    auto m = std::make_unique<model_state>();
    base(*m);
    m->grid_time_params.infiltration_model = model;
    // Both entries are set so that models 2 and 4 each get past their soil maps and reach the
    // header.
    m->table_present[6] = m->table_present[8] = 1;
    open_run_files(*m);
    // Nothing else closes evap_out before it is read, so the state is destroyed first. That leaves
    // error_log pointing at a destroyed handle until the next line clears it.
    m.reset();
    error_log = nullptr;
    EXPECT_EQ(read_file("evap_out"),
              head + (model == 2 ? " avg_theta_L1  avg_theta_L2" : "") + "\n");
  }
}

}  // namespace
