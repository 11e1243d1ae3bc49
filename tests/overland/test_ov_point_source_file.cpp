// The overland point-source file: sources in file order with their series,
// the discharges the point-source step takes from them, and the errors of a
// missing file, a missing header, bad cells and series.
#include "overland/overland.h"

#include <memory>
#include <string>

#include "overland_fixture.h"
#include "test_support.h"

namespace {

using overland_test::make_plane;
using overland_test::plane_case;

// The model clock counts in days while discharges are per second, so the step lengths below are
// given as seconds over this.
constexpr double day = 86400.0;

class ov_point_source_file_test : public tolva_test::temp_dir_test {
 protected:
  void SetUp() override {
    tolva_test::temp_dir_test::SetUp();
    global_error = error_record{};
    plane_case p;
    p.rows = 2;
    p.cols = 3;
    s = make_plane(p);
    // Both series hold one value from end to end, so the discharge read does not depend on the
    // time between them. The drain is negative and takes water out.
    overland_test::make_series("spring", {0.0, 100.0}, {0.02, 0.02});
    overland_test::make_series("drain", {0.0, 100.0}, {-0.005, -0.005});
  }
  void TearDown() override {
    s.reset();
    global_error = error_record{};
    tolva_test::temp_dir_test::TearDown();
  }
  std::unique_ptr<model_state> s;
};

TEST_F(ov_point_source_file_test, SourcesGiveTheirCellsTheSeriesDischarge) {
  tolva_test::write_file("sources.txt",
                         "# sources\nOVERLAND_POINT_SOURCES\n\nSOURCE 2 3 spring\n"
                         "SOURCE 1 1 spring\nSOURCE 1 1 drain\n");
  s->ov_point_source_on = 1;
  copy_text(s->ov_point_source_path, "sources.txt");
  setup_ov_point_sources(*s);
  ASSERT_EQ(global_error.error_flag, 0);
  ASSERT_EQ(s->ov_point_sources.count, 3);
  // Entries and cells count from 1, and cells run along the rows: row 2, column 3 of the 2 x 3
  // grid is (2 - 1) * 3 + 3 = 6.
  EXPECT_EQ(s->ov_point_sources[1].cell, 6);
  EXPECT_EQ(s->ov_point_sources[1].series, ts_find("spring"));
  EXPECT_EQ(s->ov_point_sources[3].cell, 1);
  EXPECT_EQ(s->ov_point_sources[3].series, ts_find("drain"));

  // The point-source step, due 60 s after its last action.
  s->ov_con_trans = 1;
  s->sim_time = 10.0;
  s->con.ov_transport_clock.last = 10.0 - 60.0 / day;
  s->con.ov_transport_clock.next = 10.0;
  // Half the 60 s since the last action, so volumes taken over the overland step instead of the
  // clock's interval would come out at half the expected ones.
  s->ov_dt_days = 30.0 / day;
  // Water already standing in the cell, which the sources must add to and not replace.
  s->ov_depth[1] = 0.01;
  apply_cell_sources(*s);
  const double area = s->cell_size * s->cell_size;
  EXPECT_NEAR(s->ov_point_rate[6], 0.02, 1e-15);
  EXPECT_NEAR(s->ov_point_rate[1], 0.015, 1e-15);  // two sources in one cell add up
  EXPECT_EQ(s->ov_point_rate[2], 0.0);
  EXPECT_NEAR(s->ov_depth[6], 0.02 * 60.0 / area, 1e-12);
  EXPECT_NEAR(s->ov_depth[1], 0.01 + 0.015 * 60.0 / area, 1e-12);
  // The volume is net of the drain: (0.02 + 0.02 - 0.005) * 60 = 2.1 m3.
  EXPECT_NEAR(s->ov_point_volume, 0.035 * 60.0, 1e-9);
  EXPECT_NEAR(s->ov_point_event_volume, 0.035 * 60.0, 1e-9);
}

TEST_F(ov_point_source_file_test, BadFilesAreRefused) {
  struct bad_case {
    const char *name;
    const char *text;  // null: no file
    const char *message;
  };
  // Column 4 of row 1 would number as cell 4, which exists in the 2 x 3 grid, so only a check of
  // the column itself refuses it.
  const bad_case cases[] = {
      {"missing file", nullptr, "unable to open the overland point source file none.txt"},
      {"no header", "SOURCE 1 1 spring\n", "does not start with OVERLAND_POINT_SOURCES"},
      {"empty", "", "does not start with OVERLAND_POINT_SOURCES"},
      {"outside the grid", "OVERLAND_POINT_SOURCES\nSOURCE 1 4 spring\n",
       "line 2: row 1, column 4 is not a cell of the watershed"},
      {"unknown series", "OVERLAND_POINT_SOURCES\nSOURCE 1 1 river\n",
       "no time series named river"},
      {"short line", "OVERLAND_POINT_SOURCES\nSOURCE 1 1\n", "expected SOURCE <row> <column>"},
  };
  for (const bad_case &c : cases) {
    SCOPED_TRACE(c.name);
    // All cases share one state and one global error, so a flag left from the case before would
    // satisfy the check below.
    global_error = error_record{};
    if (c.text != nullptr) tolva_test::write_file("bad.txt", c.text);
    testing::internal::CaptureStdout();
    const bool ok = read_ov_point_source_file(*s, c.text != nullptr ? "bad.txt" : "none.txt");
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_FALSE(ok);
    EXPECT_NE(out.find(c.message), std::string::npos) << out;
    EXPECT_EQ(global_error.error_flag, 1);
    EXPECT_EQ(s->ov_point_sources.count, 0);
  }
}

}  // namespace
