// ESRI and GRASS grids (checked by GDAL when gdalinfo is installed) and the
// KTZ hydrograph file.
#include <cstdio>
#include <cstdlib>
#include <string>

#include "output_fixture.h"

namespace {

using output_test::output_test_base;
using tolva_test::read_file;
using tolva_test::write_file;

// Writes small grids and KTZ hydrographs with the model's output functions and compares the files,
// read back as text, with the expected content. The grid fixture prepares mask and depths in
// SetUp, and its write helper sends them through the ESRI or the GRASS writer; one test lets
// gdalinfo read both results. The KTZ fixture puts an outlet series on disk and opens it, and the
// writer joins it with an optional locations file. Each output is closed before it is read, since
// buffered text may not have reached the file until then.
class grid_files_test : public output_test_base {
 protected:
  // The 3 x 4 grid at west 1000, south 500 with 30 m cells; cell (2, 3) is
  // outside the watershed and every active cell k holds k.
  void SetUp() override {
    output_test_base::SetUp();
    output_test::make_grid(*s, 3, 4, {{2, 3}});
    // Numbers run along the rows and skip the outside cell: there are 11 active cells, and cell
    // (2, 4) holds 7, right after the 6 of cell (2, 2).
    for (int k = 1; k <= s->num_cells; ++k) s->ov_depth[k] = k;
  }
  void write(const char *path, bool esri) {
    std::FILE *f = std::fopen(path, "w");
    // A failing ASSERT returns from this helper alone; the calling test carries on.
    ASSERT_NE(f, nullptr);
    if (esri)
      write_esri_grid(f, s->mask, s->map_north, s->map_south, s->map_east, s->map_west, 3, 4,
                      s->ov_depth, 30.0);
    else
      write_grass_grid(f, s->mask, s->map_north, s->map_south, s->map_east, s->map_west, 3, 4,
                       s->ov_depth);
    std::fclose(f);
  }
};

// Collects the standard output in pieces of at most 511 characters, so longer lines are joined
// again. The exit status is dropped, and a pipe that cannot be opened gives an empty string.
std::string run_command(const std::string &command) {
  std::string out;
  if (std::FILE *p = popen(command.c_str(), "r")) {
    char buffer[512];
    while (std::fgets(buffer, sizeof buffer, p) != nullptr) out += buffer;
    pclose(p);
  }
  return out;
}

// The shell's exit status is 0 when it finds the program; the redirections keep the lookup out of
// the test log.
bool have_gdalinfo() {
  return std::system("command -v gdalinfo >/dev/null 2>&1") == 0;
}

TEST_F(grid_files_test, EsriGridHeaderCentresAndNoData) {
  write("g.asc", true);
  // The header places the centre of the lower left cell: 1000 + 30 / 2 = 1015 and 500 + 30 / 2 =
  // 515.
  EXPECT_EQ(read_file("g.asc"),
            "ncols \t4\nnrows \t3\nxllcenter   1015.00\nyllcenter    515.00\n"
            "cellsize     30.00\nNODATA_value -9999.99\n"
            "1.0000 2.0000 3.0000 4.0000 \n"
            "5.0000 6.0000 -9999.9900 7.0000 \n"
            "8.0000 9.0000 10.0000 11.0000 \n");
}

TEST_F(grid_files_test, GrassGridHeaderAndZeroOutside) {
  write("g.grass", false);
  // This header holds the outer edges instead, north 500 + 3 x 30 = 590 and east 1000 + 4 x 30 =
  // 1120. The outside cell is a plain 0, with no marker of its own.
  EXPECT_EQ(read_file("g.grass"),
            "north:    590.00\nsouth:    500.00\neast:   1120.00\nwest:   1000.00\n"
            "rows:     3\ncols:     4\n"
            "1.000000 2.000000 3.000000 4.000000 \n"
            "5.000000 6.000000 0.000000 7.000000 \n"
            "8.000000 9.000000 10.000000 11.000000 \n");
}

TEST_F(grid_files_test, GridWithoutActiveCellsReadsNoValue) {
  for (int r = 1; r <= 3; ++r)
    for (int c = 1; c <= 4; ++c) s->mask[r][c] = 0;
  // Slot 0 only: reading any cell value would leave the array.
  const double no_cells[1] = {42.0};
  std::FILE *f = std::fopen("none.asc", "w");
  write_esri_grid(f, s->mask, 590, 500, 1120, 1000, 3, 4, no_cells, 30.0);
  std::fclose(f);
  const std::string text = read_file("none.asc");
  // The first "-9999.99\n" ends the NODATA header line, as cell values carry four decimals; adding
  // its 9 characters leaves the rows alone.
  EXPECT_EQ(text.substr(text.find("-9999.99\n") + 9),
            "-9999.9900 -9999.9900 -9999.9900 -9999.9900 \n"
            "-9999.9900 -9999.9900 -9999.9900 -9999.9900 \n"
            "-9999.9900 -9999.9900 -9999.9900 -9999.9900 \n");
}

TEST_F(grid_files_test, GdalReadsBothGrids) {
  if (!have_gdalinfo()) GTEST_SKIP() << "gdalinfo is not installed";
  write("g.asc", true);
  write("g.grass", false);
  // The minimum differs by format: GDAL leaves the NODATA cell out of the ESRI range, while the
  // GRASS 0 counts as a value.
  const struct {
    const char *file;
    const char *driver;
    const char *range;
  } cases[] = {{"g.asc", "AAIGrid", "Computed Min/Max=1.000,11.000"},
               {"g.grass", "GRASSASCIIGrid", "Computed Min/Max=0.000,11.000"}};
  for (const auto &c : cases) {
    // Error output is merged in so that the trace of a failed check shows why gdalinfo refused a
    // file.
    const std::string info = run_command(std::string("gdalinfo -mm ") + c.file + " 2>&1");
    SCOPED_TRACE(info);
    EXPECT_NE(info.find(std::string("Driver: ") + c.driver), std::string::npos);
    EXPECT_NE(info.find("Size is 4, 3"), std::string::npos);
    // GDAL reports the upper left corner, so the ESRI centre has to be moved back by half a cell:
    // 1015 - 15 = 1000.
    EXPECT_NE(info.find("Origin = (1000.000000000000000,590.000000000000000)"), std::string::npos);
    EXPECT_NE(info.find("Pixel Size = (30.000000000000000,-30.000000000000000)"),
              std::string::npos);
    EXPECT_NE(info.find(c.range), std::string::npos);
  }
  EXPECT_NE(run_command("gdalinfo g.asc").find("NoData Value=-9999.99"), std::string::npos);
}

class ktz_test : public output_test_base {
 protected:
  // A locations file left unopened stands for a run without locations, and the second header line
  // is then 0.
  guarded_file outlet, out, locations;
  // Row i holds the time i * 60 and the value i + 1.5, so the n values are 1.5, 2.5 and so on.
  void write_outlet(int n) {
    std::string text;
    for (int i = 0; i < n; ++i)
      text += std::to_string(i * 60) + ".00     " + std::to_string(i + 1) + ".500\n";
    write_file("outlet.hyd", text);
    ASSERT_TRUE(outlet.open("outlet.hyd", "r"));
    ASSERT_TRUE(out.open("ktz.out", "w"));
  }
};

TEST_F(ktz_test, OutletSeriesTenValuesToALine) {
  write_outlet(23);
  write_ktz_hydrograph_file(outlet, out, locations, "ktz.out", 20110305, 1430, 120, 23);
  out.close();
  std::string expected = "TOLLEVA_KTZ_HYDROGRAPH_FILE\n0\n20110305\n1430\n120\n23\n";
  for (int i = 1; i <= 23; ++i) {
    char value[32];
    std::snprintf(value, sizeof value, "%11.4lf", i + 0.5);
    expected += value;
    // The 23 values fill two lines of ten and leave three on the last, which ends in a blank and
    // no newline.
    expected += i % 10 == 0 ? "\n" : " ";
  }
  EXPECT_EQ(read_file("ktz.out"), expected);
}

TEST_F(ktz_test, LocationsFollowTheOutletSeries) {
  write_outlet(3);
  write_file("loc.hyd",
             "2\n 1  4\n 2  3\n"
             "  0.00000000     1.000000     2.000000 \n"
             " 60.00000000     3.000000     4.000000 \n"
             "120.00000000     5.000000     6.000000 \n");
  ASSERT_TRUE(locations.open("loc.hyd", "r"));
  write_ktz_hydrograph_file(outlet, out, locations, "ktz.out", 20110305, 1430, 120, 3);
  out.close();
  // Rows of the locations file become columns: its time column is dropped and each location gets
  // its own line, 1, 3, 5 and then 2, 4, 6.
  EXPECT_EQ(read_file("ktz.out"),
            "TOLLEVA_KTZ_HYDROGRAPH_FILE\n2\n20110305\n1430\n120\n3\n 1  4\n 2  3\n"
            "     1.5000      2.5000      3.5000 \n"
            "     1.0000      3.0000      5.0000 \n"
            "     2.0000      4.0000      6.0000 ");
}

}  // namespace
