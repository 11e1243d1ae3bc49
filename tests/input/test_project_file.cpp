// Project-file reader: the file that does not open, the header test, the
// reset and defaults, line conventions (comments, empty lines, DOS line ends,
// overlong values), the cards that act at once in file order, the early stops
// with their codes, and find_project_path.
#include <omp.h>

#include <cstring>
#include <filesystem>
#include <string>

#include "project_fixture.h"

namespace {

using tolva_test::contains;
using tolva_test::write_file;

class project_file_test : public tolva_test::project_test {};

TEST_F(project_file_test, MissingFileLeavesTheRecords) {
  copy_text(r->params.summary, "old.sum");
  testing::internal::CaptureStderr();
  read("missing.prj");
  EXPECT_TRUE(contains(testing::internal::GetCapturedStderr(),
                       "Error opening project file named: missing.prj\n"));
  EXPECT_EQ(r->grid_time.project_open_failed, 1);
  EXPECT_STREQ(r->params.summary, "old.sum");
}

// The reset clears the card values field by field and leaves the objects the
// records hold as they were built.
TEST_F(project_file_test, ReadingResetsValuesButNotTheXyObjects) {
  copy_text(r->params.summary, "old.sum");
  r->precip.rain_intensity = 5.0;
  r->grid_time.project_open_failed = 1;
  r->params.nutrient_km_koc = new double[12]();
  read_cards("# no summary card\n");
  EXPECT_EQ(r->grid_time.project_open_failed, 0);
  EXPECT_STREQ(r->params.summary, "");
  EXPECT_DOUBLE_EQ(r->precip.rain_intensity, 0.0);
  EXPECT_EQ(r->params.nutrient_km_koc, nullptr);
  EXPECT_EQ(r->params.xy_output.mask_switch, -1);
  const xy_input &xy = r->params.xy_input;
  EXPECT_STREQ(xy.ovpts.array_name, "xy_input::ovpts");
  EXPECT_STREQ(xy.gwpts.array_name, "xy_input::gwpts");
  EXPECT_STREQ(xy.stpts.array_name, "xy_input::stpts");
  EXPECT_STREQ(xy.gwInterpPts.array_name, "xy_input::gwInterpPts");
  EXPECT_EQ(xy.ovpts.zero_based, 1);
  EXPECT_EQ(xy.stpts.zero_based, 1);
  EXPECT_EQ(xy.gwInterpPts.zero_based, 0);
}

// Anything but the exact header word stops before a card acts: the series
// file named below it is not read and the records keep what they held.
TEST_F(project_file_test, WrongHeaderStopsWithCode4000) {
  write_file("flows.ts", "TOLVA_TS\nq\nABSOLUTE\n2000 1 1 0 0 1.5\nEND_TS\n");
  const char *headers[] = {"TOLVAPROJECT \n",  "TOLVAPROJECT\r\n", "tolvaproject\n",
                           " PLUV2DPROJECT\n", "TOLVAPROJECTX\n",  ""};
  for (const char *header : headers) {
    global_error = error_record{};
    copy_text(r->params.summary, "old.sum");
    write_file("p.prj", std::string(header) + "time_series_file flows.ts\nsummary new.sum\n");
    testing::internal::CaptureStderr();
    read("p.prj");
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_TRUE(contains(err,
                         "File Does not Appear to be a Valid TOLVA/PLUV2D Project file\n"
                         "Perhaps you Should Issue a 'dos2unix' Command if you are on a Unix "
                         "machine?\nTOLVA Terminating....\n"))
        << header;
    EXPECT_EQ(global_error.error_flag, 1) << header;
    EXPECT_EQ(time_series_list, nullptr) << header;
    EXPECT_STREQ(r->params.summary, "old.sum") << header;
  }
  for (const char *header : {"TOLVAPROJECT\n", "PLUV2DPROJECT\n"}) {
    global_error = error_record{};
    write_file("p.prj", std::string(header) + "summary new.sum\n");
    read("p.prj");
    EXPECT_EQ(global_error.error_flag, 0);
    EXPECT_STREQ(r->params.summary, "new.sum");
  }
}

// Replacement keys are substituted in every line, the header line included.
TEST_F(project_file_test, HeaderTakesReplacementValues) {
  write_file("list.in", "1\n[H] \"%s\"\n");
  write_file("values.in", "TOLVAPROJECT\n");
  ASSERT_EQ(read_replace_params("list.in"), 0);
  ASSERT_EQ(read_replace_values("values.in"), 0);
  write_file("p.prj", "[H]\nsummary [H].sum\n");
  read("p.prj");
  EXPECT_EQ(global_error.error_flag, 0);
  EXPECT_STREQ(r->params.summary, "TOLVAPROJECT.sum");
}

TEST_F(project_file_test, CommentsEmptyLinesAndLineEnds) {
  read_cards(
      "# summary hidden.sum\n   #summary hidden2.sum\n\n\t\nsummary a.sum # not a comment\n"
      "elevation dem.asc\r\nrows 12\r\n");
  EXPECT_STREQ(r->params.summary, "a.sum");
  EXPECT_STREQ(r->params.elevation, "dem.asc");
  EXPECT_EQ(r->grid_time.rows, 12);
}

// A value longer than its field is refused naming the card, and the reading
// ends there; a value that just fits is kept whole.
TEST_F(project_file_test, OverlongValueIsAnError) {
  const std::string fits(file_name_size - 1, 'f');
  read_cards("summary " + fits + "\n");
  EXPECT_EQ(std::string(r->params.summary), fits);
  EXPECT_EQ(global_error.error_flag, 0);
  const std::string out = read_cards("summary \"" + fits + "g\"\nelevation dem.asc\n");
  EXPECT_TRUE(contains(out, "Error: the value of the project card summary is longer than 1023"));
  EXPECT_EQ(global_error.error_flag, 1);
  EXPECT_STREQ(r->params.summary, "");
  EXPECT_STREQ(r->params.elevation, "");
}

// A value is a number only when all of its token is one, finite and in
// range: a prefix read as a number, or a nan that surfaces later as another
// message, would run on silently. The reading ends at the card, naming it
// and the file; a card without its value still stores 0.
TEST_F(project_file_test, ValuesThatAreNotNumbersStopTheReading) {
  struct value_case {
    const char *card;
    const char *kind;  // null: accepted
  };
  const value_case cases[] = {
      {"gridsize 2y57.260", "a number"},
      {"gridsize 0x10", "a number"},
      {"gridsize nan", "a number"},
      {"gridsize inf", "a number"},
      {"gridsize 1e308", "a number"},
      {"gridsize -1e31", "a number"},
      {"gridsize 2.5e1", nullptr},
      {"gridsize", nullptr},
      {"rows 50.5", "a whole number"},
      {"rows 2147483648", "a whole number"},
      {"rows 12abc", "a whole number"},
      {"rows 50.0", nullptr},
      {"start_date 2024 6 1x", "a whole number"},
      {"overtype 2y", "a whole number"},
  };
  for (const value_case &c : cases) {
    SCOPED_TRACE(c.card);
    global_error = error_record{};
    renew();
    const std::string out = read_cards(std::string(c.card) + "\nelevation dem.asc\n");
    if (c.kind == nullptr) {
      EXPECT_EQ(global_error.error_flag, 0) << out;
      EXPECT_STREQ(r->params.elevation, "dem.asc");
      continue;
    }
    const std::string word = std::string(c.card).substr(0, std::string(c.card).find(' '));
    const std::string token = std::string(c.card).substr(std::string(c.card).rfind(' ') + 1);
    EXPECT_TRUE(contains(out, "Error: the value " + token + " of the project card " + word +
                                  " is not " + c.kind + " (project file p.prj)"))
        << out;
    EXPECT_EQ(global_error.error_flag, 1);
    EXPECT_STREQ(r->params.elevation, "") << "the reading ends at the card";
  }
  renew();
  read_cards("gridsize 2.5e1\nrows 50.0\n");
  EXPECT_DOUBLE_EQ(r->grid_time.gridsize, 25.0);
  EXPECT_EQ(r->grid_time.rows, 50);
}

// A folder given as the project file says so.
TEST_F(project_file_test, FolderAsProjectFileSaysSo) {
  std::filesystem::create_directories("runs");
  const std::string out = read("runs");
  EXPECT_TRUE(contains(out, "Error: the project file runs is a folder, not a file.\n")) << out;
  EXPECT_EQ(global_error.error_flag, 1);
}

TEST_F(project_file_test, SeriesFilesAreReadAtTheirCards) {
  write_file("a.ts", "TOLVA_TS\nfirst\nABSOLUTE\n2000 1 1 0 0 1.5\nEND_TS\n");
  write_file("data/b.ts", "TOLVA_TS\nsecond\nABSOLUTE\n2000 1 1 0 0 2.5\nEND_TS\n");
  write_file("c.es", "TOLVA_ES\ncurve\n0 1\n10 2\nEND_ES\n");
  // b.ts is found only once "project_path" has named its folder.
  const std::string out = read_cards(
      "time_series_file b.ts\ntime_series_file a.ts\nproject_path data\\\n"
      "TIME_SERIES_FILE b.ts\nelev_series_file c.es\n");
  EXPECT_TRUE(contains(out, "Error: Time series file not found [b.ts]"));
  ASSERT_NE(ts_find("first"), nullptr);
  ASSERT_NE(ts_find("second"), nullptr);
  EXPECT_DOUBLE_EQ(ts_value(ts_find("second")->times[1], ts_find("second")), 2.5);
  ASSERT_NE(es_find("curve"), nullptr);
  EXPECT_DOUBLE_EQ(es_value(5.0, es_find("curve")), 1.5);
}

TEST_F(project_file_test, ReplacementStartsAtTheValueCard) {
  write_file("list.in", "2\n[NAME] \"%s\"\n[ROWS] \"%d\"\n");
  write_file("values.in", "one 10\ntwo 20\n");
  read_cards(
      "replace_params list.in\nsummary [NAME].sum\nreplace_line 2\nreplace_vals values.in\n"
      "elevation [NAME].asc\nrows [ROWS]\n");
  EXPECT_STREQ(r->params.summary, "[NAME].sum");
  EXPECT_STREQ(r->params.elevation, "two.asc");
  EXPECT_EQ(r->grid_time.rows, 20);
  EXPECT_EQ(replace_on, 1);
  EXPECT_EQ(replace_line_index, 1);
}

// A replacement file that cannot be used ends the reading with an error.
TEST_F(project_file_test, UnusableReplacementFilesStopTheReading) {
  write_file("bad.in", "2\n[A] \"%d\"\n");
  write_file("list.in", "1\n[A] \"%d\"\n");
  const char *cases[] = {"replace_params bad.in\n", "replace_params missing.in\n",
                         "replace_params list.in\nreplace_vals missing.in\n"};
  for (const char *cards : cases) {
    global_error = error_record{};
    renew();
    const std::string out = read_cards(std::string(cards) + "summary s.sum\n");
    EXPECT_TRUE(contains(out, "was not read")) << cards;
    EXPECT_EQ(global_error.error_flag, 1) << cards;
    EXPECT_STREQ(r->params.summary, "") << cards;
  }
  EXPECT_EQ(replace_on, 0);
}

TEST_F(project_file_test, FolderCardsSetTheFolders) {
  read_cards("output_folder out\\run 1\nproject_path \"my proj/data\"\n");
  EXPECT_STREQ(output_dir, "out/run/");
  EXPECT_EQ(output_dir_set, 1);
  EXPECT_STREQ(project_dir, "my proj/data/");
  EXPECT_STREQ(r->params.project_folder, "my proj/data");
  read_cards("replace_folder res/\nproject_folder\n");
  EXPECT_STREQ(output_dir, "res/");
  EXPECT_STREQ(project_dir, "my proj/data/");
  EXPECT_STREQ(r->params.project_folder, "");
}

TEST_F(project_file_test, ThreadCountAndSuperQuiet) {
  std::string out = read_cards("num_threads 3\n");
  EXPECT_TRUE(contains(out, "Setting the thread level to 3.\n"));
  EXPECT_EQ(global_run_control.thread_count, 3);
  EXPECT_EQ(omp_get_max_threads(), 3);
  out = read_cards("num_threads 0\n");
  EXPECT_TRUE(contains(out, "Error: unable to set the thread level to 0.\n"));
  EXPECT_EQ(global_run_control.thread_count, 3);
  // A typo's million threads would fail to start in the first parallel loop.
  out = read_cards("num_threads 1000000\n");
  EXPECT_TRUE(contains(out, "Error: unable to set the thread level to 1000000.\n"));
  EXPECT_EQ(global_run_control.thread_count, 3);
  out = read_cards("units 2\nsuper_quiet\nunits 3\nbogus 1\n");
  EXPECT_TRUE(contains(out, "Units flag = 2\n"));
  EXPECT_FALSE(contains(out, "Units flag = 3\n"));
  EXPECT_TRUE(contains(out, "Warning: unknown card found in the project file: bogus\n"));
  EXPECT_TRUE(super_quiet_flag);
  EXPECT_EQ(r->params.super_quiet, 1);
  EXPECT_EQ(r->grid_time.units, 3);
}

TEST_F(project_file_test, XyBoundaryFilesAreReadAtTheirCards) {
  const std::string out = read_cards(
      "xybdyinput_ovdep missing.xy\nxybdyinput_gwhead missing.xy\nxybdyinput_stflow s.xy\n");
  EXPECT_TRUE(contains(out, "Error: unable to open overland xy boundary input file.\n"));
  EXPECT_TRUE(contains(out, "Error: unable to open groundwater xy boundary input file.\n"));
  EXPECT_TRUE(contains(out, "Error: unable to open stream xy boundary input file.\n"));
  EXPECT_EQ(r->params.ov_boundary, 1);
  EXPECT_EQ(r->params.xy_ov_depth_input, 1);
}

struct stop_case {
  const char *cards;
  int code;
  const char *kind;
};

// The early stops keep what was read before them and the defaults; the code
// is left for the run driver to report.
TEST_F(project_file_test, EarlyStopsEndTheReadingWithTheirCodes) {
  const stop_case cases[] = {
      {"ov_init_no2 3\n", 79, "OV_INIT_XXX"}, {"st_init_do\n", 79, "ST_INIT_XXX"},
      {"aq_env aq.txt\n", 79, "AQ_ENV"},      {"out_ov_no3 n\n", 79, "OUT_OV_XXX"},
      {"out_st_dp d\n", 79, "OUT_ST_XXX"},    {"out_hyd_nh4 h\n", 79, "OUT_HYD_XXX"},
      {"calib_comp_data daily\n", 103, ""},   {"calib_obj_func RMSE \n", 104, ""},
      {"calib_obj_func rmse\n", 104, ""},     {"calib_comp_data\n", 103, ""},
  };
  for (const stop_case &c : cases) {
    global_error = error_record{};
    renew();
    read_cards(std::string("summary s.sum\n") + c.cards + "elevation dem.asc\n");
    EXPECT_EQ(global_error.code, c.code) << c.cards;
    EXPECT_EQ(global_error.error_flag, 0) << c.cards;
    if (c.code == 79) {
      EXPECT_STREQ(global_error.what, c.kind) << c.cards;
    }
    EXPECT_STREQ(r->params.summary, "s.sum") << c.cards;
    EXPECT_STREQ(r->params.elevation, "") << c.cards;
    EXPECT_DOUBLE_EQ(r->params.m_river, 1.0) << c.cards;
  }
  EXPECT_EQ(r->params.calib_comp_data, 2);
}

struct path_case {
  const char *file;   // where the project file is written
  const char *path;   // the name find_project_path is given
  const char *cards;  // its cards
  const char *expected;
};

TEST_F(project_file_test, FindProjectPathTakesTheCardOrTheFileFolder) {
  const path_case cases[] = {
      {"p.prj", "p.prj", "summary s\nproject_path data\\proj\n", "data/proj/"},
      {"p.prj", "p.prj", "PROJECT_FOLDER data/proj2/\n", "data/proj2/"},
      {"sub/p.prj", "sub\\p.prj", "summary s\n", "sub/"},
      {"sub/p.prj", "sub/p.prj", "summary s\n", "sub/"},
      {"p.prj", "p.prj", "summary s\n", ""},
      {"p.prj", "p.prj", "project_path\n", ""},
  };
  for (const path_case &c : cases) {
    reset_file_name_settings();
    write_file(c.file, std::string("TOLVAPROJECT\n") + c.cards);
    testing::internal::CaptureStdout();
    find_project_path(c.path);
    EXPECT_FALSE(contains(testing::internal::GetCapturedStdout(), "Warning")) << c.cards;
    EXPECT_STREQ(project_dir, c.expected) << c.path << ": " << c.cards;
  }
  testing::internal::CaptureStdout();
  testing::internal::CaptureStderr();
  find_project_path("missing.prj");
  testing::internal::GetCapturedStdout();
  EXPECT_TRUE(contains(testing::internal::GetCapturedStderr(),
                       "Error opening project file named: missing.prj\n"));
}

}  // namespace
