// Radar grids: the mapping of model cells onto radar cells, the conversion of
// grid values (inches/h to mm/h, no-data, negatives, the cap), and every bad
// grid or uncovered model cell as a clean stop naming the file.
#include <string>

#include "meteo/meteo.h"
#include "meteo_fixture.h"

namespace {

using meteo_test::clear_errors;
using meteo_test::explained_stop;

// Header of a grid of cols x rows cells of `size` with its lower-left corner.
std::string header(int cols, int rows, double xll, double yll, double size) {
  return "ncols " + std::to_string(cols) + "\nnrows " + std::to_string(rows) + "\nxllcorner " +
         std::to_string(xll) + "\nyllcorner " + std::to_string(yll) + "\ncellsize " +
         std::to_string(size) + "\nNODATA_value -9999\n";
}

class radar_grids_test : public tolva_test::temp_dir_test {
 protected:
  // Model grid of 2 rows x 3 columns of 1000 m, west 0, north 2000; the
  // north-east cell is outside the watershed.
  void SetUp() override {
    temp_dir_test::SetUp();
    clear_errors();
    s = meteo_test::make_grid(2, 3, 1000.0, {1, 1, 0, 1, 1, 1});
    radar_grid &r = s->radar;
    r.model_rows = 2;
    r.model_cols = 3;
    r.model_west = 0.0;
    r.model_north = 2000.0;
    r.model_cell_size = 1000.0;
    r.cell_rain = s->cell_rain_rate;
    r.cell_count = s->num_cells;
  }
  std::unique_ptr<model_state> s;
};

TEST_F(radar_grids_test, CellsTakeTheirRadarCellInMillimetres) {
  // 4 x 3 radar cells from (-500, -500); value of row i, column j: (4i + j) / 100 inches/h.
  std::string grid = header(4, 3, -500.0, -500.0, 1000.0);
  for (int i = 0; i < 3; i++) {
    for (int j = 0; j < 4; j++) grid += std::to_string((4 * i + j) / 100.0) + " ";
    grid += "\n";
  }
  tolva_test::write_file("r.asc", grid);
  ASSERT_EQ(map_radar_cells("r.asc", s->radar, s->mask), 0);
  const int expected_index[] = {0, 5, 6, 9, 10, 11};  // cells 1..5: rows 1 and 2 of the radar
  for (int cell = 1; cell <= 5; cell++)
    EXPECT_EQ(s->radar.tolva_to_precip[cell], expected_index[cell]);
  testing::internal::CaptureStdout();
  ASSERT_EQ(read_radar_grid("r.asc", s->radar), 0);
  ASSERT_EQ(apply_radar_precip(s->radar), 0);
  const std::string out = testing::internal::GetCapturedStdout();
  for (int cell = 1; cell <= 5; cell++)
    EXPECT_NEAR(s->cell_rain_rate[cell], expected_index[cell] / 100.0 * 25.4, 1e-12);
  EXPECT_NE(out.find("Peak rainfall rate read: 2.794000 mm/hr\n"), std::string::npos);
  EXPECT_NE(out.find("Peak rainfall applied to watershed: 2.794000 mm/hr\n"), std::string::npos);
}

TEST_F(radar_grids_test, ValuesAreConvertedCleanedAndCapped) {
  // One radar cell row covering the model grid: 3 x 1 cells of 2000 m.
  const std::string head = header(3, 1, 0.0, 0.0, 2000.0);
  tolva_test::write_file("first.asc", head + "0 0 0\n");
  ASSERT_EQ(map_radar_cells("first.asc", s->radar, s->mask), 0);
  struct value {
    const char *text;
    double mm_h;
  } cases[] = {{"0.5", 12.7}, {"5", 100.0}, {"-9999", 0.0}, {"-9999.005", 0.0}, {"-3", 0.0}};
  for (const value &c : cases) {
    tolva_test::write_file("v.asc", head + c.text + " 0 0\n");
    testing::internal::CaptureStdout();
    ASSERT_EQ(read_radar_grid("v.asc", s->radar), 0);
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_NEAR(s->radar.precip_data[0], c.mm_h, 1e-12) << c.text;
    EXPECT_EQ(out.find("Warning: really big precip value (127.000000) in cell (0,0) from radar "
                       "rainfall.\n resetting value to 100.0\n") != std::string::npos,
              c.mm_h == 100.0);
  }
}

TEST_F(radar_grids_test, UncoveredCellsAndBadGridsStopNamingTheFile) {
  struct mapping {
    std::string head;
    const char *what;
  } uncovered[] = {
      {header(3, 2, 0.0, 501.0, 1000.0), "south"},  // southern centres 1 m below the bottom edge
      {header(3, 2, 0.0, -600.0, 1000.0), "north"},
      {header(3, 2, 600.0, 0.0, 1000.0), "west"},
      {header(2, 2, 0.0, 0.0, 1000.0), "east"},
      // Radar indices far beyond the int range are printed held at its end.
      {header(3, 2, -1e15, 0.0, 1000.0), "a grid far to the west"},
  };
  for (const mapping &c : uncovered) {
    SCOPED_TRACE(c.what);
    clear_errors();
    tolva_test::write_file("edge.asc", c.head + "0 0 0\n0 0 0\n");
    testing::internal::CaptureStdout();
    EXPECT_EQ(map_radar_cells("edge.asc", s->radar, s->mask), -1);
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(global_error.code, 102);
    EXPECT_NE(out.find("lies outside the radar grid of file edge.asc"), std::string::npos) << out;
  }

  // A header whose grid the file cannot hold never sizes the grid.
  clear_errors();
  tolva_test::write_file("typo.asc", header(10000, 5000, 0.0, 0.0, 1000.0) + "1 1 1\n1 1 1\n");
  testing::internal::CaptureStdout();
  EXPECT_EQ(map_radar_cells("typo.asc", s->radar, s->mask), -1);
  EXPECT_NE(testing::internal::GetCapturedStdout().find(
                "Error: unable to read radar header in file typo.asc\n"),
            std::string::npos);

  clear_errors();
  testing::internal::CaptureStdout();
  EXPECT_EQ(map_radar_cells("missing.asc", s->radar, s->mask), -1);
  EXPECT_NE(testing::internal::GetCapturedStdout().find(
                "Error: unable to read radar header in file missing.asc\n"),
            std::string::npos);
  EXPECT_TRUE(explained_stop());

  const std::string head = header(3, 2, 0.0, 0.0, 1000.0);
  tolva_test::write_file("good.asc", head + "1 1 1\n1 1 1\n");
  clear_errors();
  ASSERT_EQ(map_radar_cells("good.asc", s->radar, s->mask), 0);
  struct grid {
    const char *name;
    std::string text;
    const char *message;
  } bad[] = {
      {"absent.asc", "", "Error: unable to open radar precip file absent.asc\n"},
      {"size.asc", header(2, 2, 0.0, 0.0, 1000.0) + "1 1\n1 1\n",
       "Error: radar precip file size.asc (2 columns, 2 rows"},
      {"moved.asc", header(3, 2, 1000.0, 0.0, 1000.0) + "1 1 1\n1 1 1\n",
       "does not match the first radar grid"},
      {"word.asc", head + "1 1 1\n1 rain 1\n", "Error in reading radar precip file word.asc\n"},
      {"short.asc", head + "1 1 1\n1\n", "Error in reading radar precip file short.asc\n"},
      {"header.asc", "ncols three\n", "Error: unable to read radar header in file header.asc\n"},

  };
  for (const grid &c : bad) {
    SCOPED_TRACE(c.name);
    clear_errors();
    if (!c.text.empty()) tolva_test::write_file(c.name, c.text);
    testing::internal::CaptureStdout();
    EXPECT_EQ(read_radar_grid(c.name, s->radar), -1);
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_NE(out.find(c.message), std::string::npos) << out;
    EXPECT_TRUE(explained_stop());
  }
}

}  // namespace
