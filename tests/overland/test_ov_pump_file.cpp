// The overland pump file: pumps in file order with their series, the errors
// of a missing file, a missing header, bad cells and series, the set-up from
// the "ov_pump" card, and a run in which a pump empties its cell.
#include "overland/overland.h"

#include <memory>
#include <string>

#include "overland_fixture.h"
#include "test_support.h"

namespace {

using overland_test::make_plane;
using overland_test::plane_case;

class ov_pump_file_test : public tolva_test::temp_dir_test {
 protected:
  void SetUp() override {
    tolva_test::temp_dir_test::SetUp();
    global_error = error_record{};
    plane_case p;
    p.rows = 2;
    p.cols = 3;
    s = make_plane(p);
    overland_test::make_series("well_pump", {0.0, 1.0}, {0.1, 0.1});
    overland_test::make_curve("sump", {0.0, 1.0}, {0.0, 2.0});
  }
  void TearDown() override {
    s.reset();
    es_free_all();
    global_error = error_record{};
    tolva_test::temp_dir_test::TearDown();
  }
  std::unique_ptr<model_state> s;
};

TEST_F(ov_pump_file_test, ReadsThePumpsInFileOrder) {
  tolva_test::write_file("pumps.txt",
                         "# pumps of the basin\nOVERLAND_PUMPS\n\nPUMP 2 3 1 well_pump\n"
                         "PUMP 1 2 2 sump\nPUMP 1 1 7 sump\n");
  ASSERT_TRUE(read_ov_pump_file(*s, "pumps.txt"));
  const overland_pump *first = s->ov_pumps;
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(first->cell, 6);
  EXPECT_EQ(first->rate_kind, 1);
  EXPECT_EQ(first->series, ts_find("well_pump"));
  const overland_pump *second = first->next;
  ASSERT_NE(second, nullptr);
  EXPECT_EQ(second->cell, 2);
  EXPECT_EQ(second->rate_kind, 2);
  EXPECT_EQ(second->rating, es_find("sump"));
  // Any kind but 1 reads the rate from the cell's depth.
  const overland_pump *third = second->next;
  ASSERT_NE(third, nullptr);
  EXPECT_EQ(third->cell, 1);
  EXPECT_EQ(third->rate_kind, 7);
  EXPECT_EQ(third->series, nullptr);
  EXPECT_EQ(third->rating, es_find("sump"));
  EXPECT_EQ(third->next, nullptr);
}

TEST_F(ov_pump_file_test, BadFilesAreRefused) {
  struct bad_case {
    const char *name;
    const char *text;  // null: no file
    const char *message;
  };
  const bad_case cases[] = {
      {"missing file", nullptr, "Error: Unable to open the overland pump file\n"},
      {"no header", "PUMP 1 1 1 well_pump\n", "does not start with OVERLAND_PUMPS"},
      {"empty", "", "does not start with OVERLAND_PUMPS"},
      {"outside the grid", "OVERLAND_PUMPS\nPUMP 3 1 1 well_pump\n",
       "line 2: row 3, column 1 is not a cell of the watershed"},
      {"unknown time series", "OVERLAND_PUMPS\nPUMP 1 1 1 sump\n", "no time series named sump"},
      {"unknown series", "OVERLAND_PUMPS\nPUMP 1 1 2 well_pump\n",
       "no elevation series named well_pump"},
      {"short line", "OVERLAND_PUMPS\nPUMP 1 1\n", "expected PUMP <row> <column>"},
  };
  for (const bad_case &c : cases) {
    SCOPED_TRACE(c.name);
    global_error = error_record{};
    if (c.text != nullptr) tolva_test::write_file("bad.txt", c.text);
    testing::internal::CaptureStdout();
    const bool ok = read_ov_pump_file(*s, c.text != nullptr ? "bad.txt" : "none.txt");
    if (global_error.code != 0) report_error(global_error);
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_FALSE(ok);
    EXPECT_NE(out.find(c.message), std::string::npos) << out;
    EXPECT_EQ(global_error.error_flag, 1);
    EXPECT_EQ(s->ov_pumps, nullptr);
  }
}

TEST_F(ov_pump_file_test, TheCardReadsTheFileItNames) {
  tolva_test::write_file("pumps.txt", "OVERLAND_PUMPS\nPUMP 1 1 1 well_pump\n");
  setup_ov_pumps(*s);  // the card is absent: nothing is read
  EXPECT_EQ(s->ov_pumps, nullptr);
  s->ov_pump_on = 1;
  copy_text(s->run_params.ov_pump, "pumps.txt");
  setup_ov_pumps(*s);
  ASSERT_NE(s->ov_pumps, nullptr);
  EXPECT_EQ(s->ov_pumps->cell, 1);
  EXPECT_EQ(global_error.error_flag, 0);

  // A file that does not open stops the reading sequence with code 83.
  copy_text(s->run_params.ov_pump, "missing.txt");
  testing::internal::CaptureStdout();
  setup_ov_pumps(*s);
  const std::string out = testing::internal::GetCapturedStdout();
  EXPECT_NE(out.find("Error: Unable to open the overland pump file\n"), std::string::npos) << out;
  EXPECT_EQ(global_error.error_flag, 1);
  EXPECT_EQ(s->ov_pumps, nullptr);
}

// A pump whose rating takes far more than the rain brings empties its cell
// (the plane's highest, which nothing flows into) in every step, never below
// 0, and the water it takes closes the balance.
TEST_F(ov_pump_file_test, APumpEmptiesItsCellAndBooksTheWater) {
  plane_case p;
  p.rows = 3;
  p.cols = 3;
  s = make_plane(p);
  overland_test::make_curve("big_sump", {0.0, 1.0}, {5.0, 5.0});
  tolva_test::write_file("pumps.txt", "OVERLAND_PUMPS\nPUMP 1 1 2 big_sump\n");
  s->ov_pump_on = 1;
  copy_text(s->run_params.ov_pump, "pumps.txt");
  setup_ov_pumps(*s);
  ASSERT_NE(s->ov_pumps, nullptr);
  EXPECT_EQ(s->ov_pumps->cell, 1);
  double rain = 0.0;
  for (int step = 0; step < 30; ++step) {
    rain += overland_test::time_step(*s, 1e-4);  // 0.1 mm/s on every cell
    ASSERT_EQ(global_error.error_flag, 0);
    ASSERT_EQ(s->ov_depth[1], 0.0);
    for (int i = 2; i <= s->num_cells; ++i) ASSERT_GT(s->ov_depth[i], 0.0) << "cell " << i;
  }
  EXPECT_GT(s->ov_pump_volume, 0.0);
  EXPECT_NEAR(rain, overland_test::grid_volume(*s) + s->outlet_volume_run + s->ov_pump_volume,
              1e-9 * rain);
}

}  // namespace
