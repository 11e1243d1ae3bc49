// Tests of the event block of the summary file and of the dotted value line.
#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <string>

#include "output_fixture.h"

namespace {

using output_test::output_test_base;

// Prints one line through print_summary_value into a temporary file and hands it back as a string,
// with the arguments 50, '.', 14 and 0 held fixed so that a test varies only label, value and
// format. At most 255 characters come back; a longer line would be cut without notice.
std::string value_line(const char *label, double value, const char *format) {
  std::FILE *f = std::tmpfile();
  print_summary_value(f, label, value, 50, format, '.', 14, 0);
  // Besides going back to the start, this is the repositioning C requires between writing and
  // reading on one stream.
  std::rewind(f);
  char buffer[256] = {};
  const std::size_t n = std::fread(buffer, 1, sizeof buffer - 1, f);
  std::fclose(f);
  return std::string(buffer, n);
}

// The value's point must stay in one column whatever the number of decimals. "%14.2lf" puts its
// point at the 12th of 14 characters and "%14.4lf" at the 10th, so the gap ahead of the value has
// to be two blanks wider for the second.
TEST(print_summary_value, point_in_column_66_and_dots_to_50) {
  struct row {
    const char *label;
    double value;
    const char *format;
  };
  // The longest label with room in the 50 columns: 49 letters and one blank fill them and leave no
  // dots.
  const std::string long_label(49, 'L');
  const row rows[] = {{"Precip", 1234.5, "%14.2lf"},
                      {"Overland mass at the end", -3.25, "%14.4lf"},
                      {long_label.c_str(), 7.0, "%14.2lf"}};
  for (const row &r : rows) {
    const std::string line = value_line(r.label, r.value, r.format);
    SCOPED_TRACE(line);
    const std::string label = r.label;
    ASSERT_EQ(line.back(), '\n');
    // Searching from the end finds the value's point; a search from the front would stop at the
    // first fill dot.
    EXPECT_EQ(line.rfind('.') + 1, 66u);  // the value's point, counting columns from 1
    // Label, one blank, then dots up to column 50: "Precip" has 6 letters, so 49 - 6 = 43 dots.
    // The sizes are unsigned, and a label above 49 letters would wrap round to a huge count
    // without the guard.
    const std::size_t dots = label.size() >= 49 ? 0 : 49 - label.size();
    EXPECT_EQ(line.substr(label.size() + 1, dots), std::string(dots, '.'));
    if (dots == 0) {
      EXPECT_EQ(line[label.size() + 1], ' ');
    }
  }
  // The whole line, exactly: 7 characters of label and blank, 43 dots, 4 blanks and the 14 of the
  // value make 68, with the point in column 66.
  EXPECT_EQ(value_line("Precip", 1234.5, "%14.2lf"),
            "Precip " + std::string(43, '.') + "    " + "       1234.50\n");
}

// Fixture for the tests of the whole block. The recorded warnings are not part of the model state,
// so replacing `s` does not remove them; they are cleared before and after each test to keep one
// test's warnings out of another's list.
class event_summary_test : public output_test_base {
 protected:
  void SetUp() override {
    output_test_base::SetUp();
    clear_run_warnings();
  }
  void TearDown() override {
    clear_run_warnings();
    output_test_base::TearDown();
  }
  // Writes the block for the present state and returns it as text. Mode "w" starts the file anew,
  // so repeated calls in one test each return a single block, and the file is closed before
  // reading so that buffered output has reached it.
  std::string block() {
    s->summary_file.open("run.sum", "w");
    write_event_summary(*s);
    s->summary_file.close();
    return tolva_test::read_file("run.sum");
  }
};

TEST_F(event_summary_test, event_without_input_shows_the_no_rain_case) {
  // The error is held as a fraction and printed in percent: -1.0 becomes -100.000000.
  s->event_mass_error = -1.0;
  const std::string text = block();
  for (const char *part : {"mass conservation error:                         -100.000000 percent\n"
                           "Note: positive mass conservation error indicates mass was lost.\n",
                           "Note: no rainfall was input.\n",
                           "THE FOLLOWING WARNINGS ARE GIVEN:\n"
                           "-Mass conservation error (absolute) is larger",
                           " time step may also help alleviate this problem.\n\n"})
    EXPECT_NE(text.find(part), std::string::npos) << part;
  EXPECT_EQ(text.find("No Warnings."), std::string::npos);
  // A peak of zero is still printed, but without the line for its date and time.
  EXPECT_EQ(text.find("date/time of peak"), std::string::npos);
  EXPECT_NE(text.find("Event peak discharge (cubic meters per second):        0.0000\n"),
            std::string::npos);
}

// Input above output is water lost, output above input water gained.
TEST_F(event_summary_test, the_balance_note_names_the_sign_of_the_error) {
  const char *lost = "Note: positive mass conservation error indicates mass was lost.\n";
  const char *gained = "Note: negative mass conservation error indicates mass was gained.\n";
  struct row {
    double error;  // fraction
    const char *note, *other;
  };
  // An error of exactly zero goes with the positive side. Each row also demands that the opposite
  // note is absent, so a block that printed both would fail.
  for (const row &r : {row{0.02, lost, gained}, row{0.0, lost, gained}, row{-0.02, gained, lost}}) {
    SCOPED_TRACE(r.error);
    s = std::make_unique<model_state>();
    s->event_mass_error = r.error;
    const std::string text = block();
    EXPECT_NE(text.find(r.note), std::string::npos);
    EXPECT_EQ(text.find(r.other), std::string::npos);
  }
}

TEST_F(event_summary_test, precipitation_lines_stand_gage_radar_interpolation) {
  struct row {
    int from_file, radar, thiessen;
    // Each text runs on into the word "elevation" that opens the next part, so an extra line
    // between the rain lines and the units line breaks the match. Radar adds its phrase to the
    // raingage one on the same line and does not replace it.
    const char *text;  // from the rain lines to the units line
  };
  const row rows[] = {
      {0, 0, 0, "   With uniform rainfall of   20.0 mm/h for   60.0 minutes.\n\nelevation"},
      {1, 0, 0, "\nWith raingage data using inverse-distance squared interpolation.\n\nelevation"},
      {1, 0, 1, "\nWith raingage data using Thiessen polygon interpolation.\n\nelevation"},
      {1, 1, 0,
       "\nWith raingage data With radar-rainfall estimates using inverse-distance squared "
       "interpolation.\n\nelevation"},
  };
  for (const row &r : rows) {
    SCOPED_TRACE(r.text);
    s = std::make_unique<model_state>();
    // Uniform rain and rain from a file are set as alternatives; only the first row has the
    // intensity and duration printed.
    s->uniform_rain = r.from_file ? 0 : 1;
    s->rain_intensity = 20.0;
    s->rain_duration = 60.0;
    s->precip_from_file = r.from_file;
    s->precip_radar = r.radar;
    s->precip_thiessen = r.thiessen;
    const std::string text = block();
    EXPECT_NE(text.find(r.text), std::string::npos) << text.substr(0, 300);
  }
}

TEST_F(event_summary_test, later_long_term_events_start_with_the_separator) {
  const std::string dashes = "\n\n" + std::string(78, '-') + "\n";
  s->long_term = 1;
  struct row {
    int closed_events;
    bool separator;
  };
  for (const row r : {row{0, false}, row{1, true}, row{4, true}}) {
    // The event number counts from 1, so with 4 events closed the block is headed EVENT 5.
    s->event_number = r.closed_events + 1;
    const std::string text = block();
    // rfind with position 0 can match only at the very start, which makes this a "starts with"
    // check. The first event must not have the separator there.
    EXPECT_EQ(text.rfind(dashes, 0) == 0, r.separator) << r.closed_events;
    EXPECT_NE(text.find("LONG-TERM RUNOFF SIMULATION SUMMARY- EVENT " +
                        std::to_string(r.closed_events + 1) + "\n"),
              std::string::npos);
  }
}

TEST_F(event_summary_test, volume_lines_carry_their_labels_and_width) {
  // Rainfall to overland is expected as rain plus interception: 480.0 + 20.0 = 500.0.
  s->event_rain_volume = 480.0;
  s->event_vol_interception = 20.0;
  s->event_vol_infil = 12.34;
  s->outlet_volume_event = 400.0;
  s->event_surface_left = 1.0;  // small: no surface warning
  const std::string text = block();
  const char *lines[] = {"volume of rainfall to overland:                 500.0\n",
                         "volume of interception:                          20.0\n",
                         "volume of infiltrated water:                     12.3\n",
                         "volume of discharge:                            400.0\n",
                         "volume remaining on surface:                      1.0\n",
                         "No Warnings.\n"};
  // The blanks in the expected lines are part of the check: they fix the column of each value, and
  // 12.34 must come out rounded to 12.3.
  for (const char *line : lines) EXPECT_NE(text.find(line), std::string::npos) << line;
}

TEST_F(event_summary_test,
       pipe_solver_corrections_are_an_error_and_warned_of_above_a_ten_thousandth) {
  // 2000 m3 into the pipes; a correction of 0.1 m3 is 0.005 percent, of
  // 0.3 m3 0.015 percent. Neither enters the balance.
  struct row {
    double cleanup;
    const char *line;
    bool warned;
  };
  for (const row &r :
       {row{0.1, "error of the superlink solver:                 0.1000 m3,   0.005000 percent",
            false},
        row{-0.3, "error of the superlink solver:                -0.3000 m3,  -0.015000 percent",
            true},
        row{0.0, "error of the superlink solver:                 0.0000 m3,   0.000000 percent",
            false}}) {
    SCOPED_TRACE(r.cleanup);
    s = std::make_unique<model_state>();
    s->superlink_on = 1;
    // Rain is set well away from the pipe inflow to show which one the percentage rests on: 0.1 of
    // 1500 + 500 is 0.005 percent, while 0.1 of 5000 would be 0.002.
    s->event_rain_volume = 5000.0;
    s->event_vol_ov_to_superlink = 1500.0;
    s->event_vol_gw_to_tile = 500.0;
    s->event_vol_drain_cleanup = r.cleanup;
    const std::string text = block();
    EXPECT_NE(text.find(r.line), std::string::npos) << text;
    // The -0.3 row must warn too, so the limit applies to the size of the correction and not to
    // its sign.
    EXPECT_EQ(text.find("-The pipe network's solver corrected") != std::string::npos, r.warned);
    // "No Warnings." has to be the exact opposite of the pipe warning, which also shows that these
    // volumes raise no other warning.
    EXPECT_EQ(text.find("No Warnings.") != std::string::npos, !r.warned);
  }
}

// Warnings the run printed stand in the list, each once, and "No Warnings."
// is then not written.
TEST_F(event_summary_test, printed_warnings_stand_in_the_list) {
  // Rain with little water left on the surface, so that the block adds no warning of its own to
  // the ones given below.
  s->event_rain_volume = 480.0;
  s->event_surface_left = 1.0;
  // Lines after the first are moved in by one blank: two leading blanks here become three in the
  // list.
  warn_printf("Warning: one\n  second line\n");
  // The newlines around the text do not count: this call and the next are the same warning and
  // make one entry given 2 times.
  note_run_warning("\nWarning: two\n\n");
  note_run_warning("Warning: two\n");
  const std::string text = block();
  EXPECT_NE(text.find("THE FOLLOWING WARNINGS ARE GIVEN:\n"
                      "-Warning: one\n"
                      "   second line\n"
                      "-Warning: two\n"
                      " (given 2 times in this run)\n"),
            std::string::npos)
      << text;
  EXPECT_EQ(text.find("No Warnings."), std::string::npos);
}

// Warnings of one kind about several places (cells, nodes, steps) make one
// entry that shows the first and counts them all; warnings of other kinds,
// and the same text given again, keep their own entries.
TEST_F(event_summary_test, warnings_of_one_kind_make_one_entry) {
  struct row {
    const char *name;
    // The lambdas below capture nothing, which is what lets them convert to a plain function
    // pointer.
    void (*give)();
    const char *list;  // expected right after the list's heading
  };
  const row rows[] = {
      {"one kind, three places",
       [] {
         // The entry shows cell 4 because it was given first, not because of its number; cell 2
         // comes last.
         for (int cell : {4, 9, 2}) warn_printf_as("big", "Warning: big value in cell %d\n", cell);
       },
       "-Warning: big value in cell 4\n"
       " (given 3 times in this run, the first of them shown)\n"},
      {"one kind, one place twice",
       [] {
         // The kind and the text are both the same, so the count is given without the words about
         // the first being shown.
         for (int k = 0; k < 2; k++) warn_printf_as("big", "Warning: big value in cell %d\n", 4);
       },
       "-Warning: big value in cell 4\n"
       " (given 2 times in this run)\n"},
      {"two kinds",
       [] {
         // The third call joins the first entry although another kind came between them, and
         // entries stand in the order in which their kinds first appeared.
         warn_printf_as("big", "Warning: big value in cell %d\n", 4);
         warn_printf_as("small", "Warning: small value in cell %d\n", 4);
         warn_printf_as("big", "Warning: big value in cell %d\n", 5);
       },
       "-Warning: big value in cell 4\n"
       " (given 2 times in this run, the first of them shown)\n"
       "-Warning: small value in cell 4\n"},
  };
  s->event_rain_volume = 480.0;
  s->event_surface_left = 1.0;
  for (const row &r : rows) {
    SCOPED_TRACE(r.name);
    // Each row needs an empty list, since its expected counts cover its own calls alone.
    clear_run_warnings();
    r.give();
    const std::string text = block();
    EXPECT_NE(text.find(std::string("THE FOLLOWING WARNINGS ARE GIVEN:\n") + r.list),
              std::string::npos)
        << text;
    EXPECT_EQ(text.find("No Warnings."), std::string::npos);
  }
}

TEST_F(event_summary_test, lines_follow_the_run_options) {
  struct row {
    const char *name;
    void (*set)(model_state &);
    const char *line;  // must appear once the option is set, and not before
  };
  // Each setter turns on one option and mostly a value with it, so the line proves that the right
  // field is printed. Units differ: the Richards error of 0.25 is already in percent and prints as
  // 0.2500, while the water content of 0.42 is a fraction and prints as 42.00.
  const row rows[] = {
      {"richards", [](model_state &m) { m.richards_on = 1, m.rich_mass_error = 0.25; },
       "Richard equation mass balance error         0.2500 percent\n"},
      {"richards cells", [](model_state &m) { m.richards_on = 1, m.rich_cells_end = 7; },
       "Number of cells at end of event                7\n"},
      {"channel", [](model_state &m) { m.chan_routing_on = 1, m.lateral_in_volume = 12.0; },
       "lateral flow into channel                        12.0\n"},
      {"boundaries", [](model_state &m) { m.ov_boundary_on = 1, m.event_vol_bound_q_in = 3.0; },
       "Volume from specified discharge (in):             3.0\n"},
      {"sacramento", [](model_state &m) { m.sacramento_on = 1, m.sac.vol_baseflow = 5.0; },
       "volume of base flow from Sacramento:                5.0\n"},
      {"groundwater", [](model_state &m) { m.gw_simulation_on = 1, m.event_vol_gw_recharge = 2; },
       "vol groundwater recharge (cu. m):                                   2.0\n"},
      {"long term", [](model_state &m) { m.long_term = 1, m.event_soil_moist_final = 0.42; },
       "final basin-averaged soil water content: 42.00 percent\n"},
      {"pipes", [](model_state &m) { m.superlink_on = 1, m.drain_vol_remaining = 4.0; },
       "volume remaining in drains:                       4.0\n"},
  };
  for (const row &r : rows) {
    SCOPED_TRACE(r.name);
    s = std::make_unique<model_state>();
    // The line must be missing from a fresh state first; otherwise a line that is printed
    // regardless of the option would pass the check below.
    EXPECT_EQ(block().find(r.line), std::string::npos);
    s = std::make_unique<model_state>();
    r.set(*s);
    EXPECT_NE(block().find(r.line), std::string::npos);
  }
}

TEST_F(event_summary_test, process_and_output_lists_follow_the_cards) {
  struct row {
    void (*set)(model_state &);
    const char *line;
  };
  const row rows[] = {
      {[](model_state &m) { m.run_params.roughness_given = 1; },
       "Distributed overland roughness.\n"},
      {[](model_state &m) { m.reten_depth_on = 1; }, "Spatially varied retention.\n"},
      {[](model_state &m) { m.run_params.soil_erosion_given = 1; },
       "     sediment outflow at the catchment outlet.\n"},
      {[](model_state &m) {
         // This overrides the map type of 1 that the loop sets, which is what selects the binary
         // heading.
         m.grid_time_params.map_type = 2;
         // The written maps are a set of bits, one for each kind, with the kind's value as the
         // bit's position.
         m.maps_written = 1u << map_dataset_kind::depth;
       },
       "BINARY KTZ maps of:\n"},
      {[](model_state &m) { m.maps_written = 1u << map_dataset_kind::depth; },
       "     overland flow depth.\n"},
      {[](model_state &m) { m.in_gwflux_location_out = 1; },
       "Stream/groundwater exchange fluxes.\n"},
  };
  for (const row &r : rows) {
    SCOPED_TRACE(r.line);
    s = std::make_unique<model_state>();
    s->grid_time_params.map_type = 1;
    EXPECT_EQ(block().find(r.line), std::string::npos);
    s = std::make_unique<model_state>();
    // The same map type as in the state checked before, so that the row's setter is the only
    // difference between the two blocks. It has to come ahead of the setter, or it would undo the
    // type chosen by the binary row.
    s->grid_time_params.map_type = 1;
    r.set(*s);
    EXPECT_NE(block().find(r.line), std::string::npos);
  }
}

}  // namespace
