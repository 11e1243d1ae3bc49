// Upslope accumulation of the sub-basin models: the topographic index and
// upslope areas of a 3 x 3 plane against hand weights, all area reaching the
// pits, the refusals of a negative index and of a DEM that needs more than
// 1000 passes, and "upslope.out" in the output folder with the run prefix.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

#include "soil/soil.h"
#include "test_support.h"

namespace {

class topography_test : public tolva_test::temp_dir_test {
 protected:
  void SetUp() override {
    temp_dir_test::SetUp();
    reset_file_name_settings();
    global_error = error_record{};
  }
  void TearDown() override {
    free_matrix(&cells);
    reset_file_name_settings();
    global_error = error_record{};
    temp_dir_test::TearDown();
  }
  // rows x cols active cells numbered row by row; z(row, col) by cell number.
  template <typename F>
  void make_grid(int rows, int cols, F z) {
    alloc_int_matrix_named(&cells, rows + 1, cols + 1, "cells");
    elev.assign(static_cast<std::size_t>(rows * cols) + 1, 0.0);
    int n = 0;
    for (int r = 1; r <= rows; ++r)
      for (int c = 1; c <= cols; ++c) {
        cells[r][c] = ++n;
        elev[static_cast<std::size_t>(n)] = z(r, c);
      }
    out.assign(static_cast<std::size_t>(n) + 1, 0.0);
    rows_ = rows;
    cols_ = cols;
  }
  double at(int r, int c) const { return out[static_cast<std::size_t>((r - 1) * cols_ + c)]; }
  int **cells = nullptr;
  std::vector<double> elev, out;
  int rows_ = 0, cols_ = 0;
};

// A plane falling 1 m per 10 m row towards the south. With L tan b, an edge
// neighbour 1 m lower weighs (dx / 2) (1 / dx) = 0.5 and a diagonal one
// (sqrt 2 dx / 4) (1 / (sqrt 2 dx)) = 0.25.
TEST_F(topography_test, plane_index_and_areas_follow_the_hand_weights) {
  make_grid(3, 3, [](int r, int) { return 4.0 - r; });
  ASSERT_TRUE(topodex(elev.data(), cells, out.data(), 3, 3, 10.0));
  const double a = 100.0;  // cell area, m2
  // Row 1: a corner has one edge and one diagonal neighbour below, the middle
  // one edge and two diagonals.
  EXPECT_NEAR(at(1, 1), std::log(a / 0.75), 1e-12);
  EXPECT_NEAR(at(1, 2), std::log(a / 1.0), 1e-12);
  EXPECT_NEAR(at(1, 3), std::log(a / 0.75), 1e-12);
  // Row 2 gathers the area passed on by row 1: a corner gets 0.5 / 0.75 of
  // its upper corner and 0.25 / 1 of the middle.
  const double a21 = a + a * 0.5 / 0.75 + a * 0.25;
  const double a22 = a + 2.0 * a * 0.25 / 0.75 + a * 0.5;
  EXPECT_NEAR(at(2, 1), std::log(a21 / 0.75), 1e-12);
  EXPECT_NEAR(at(2, 2), std::log(a22 / 1.0), 1e-12);
  // Row 3 has no lower neighbour: the mean rise to its neighbours, here
  // (1 / 10 + 1 / (10 sqrt 2) + 0) / 3 for a corner.
  const double a31 = a + a21 * 0.5 / 0.75 + a22 * 0.25;
  const double rise = (0.1 + 0.1 / std::sqrt(2.0) + 0.0) / 3.0;
  EXPECT_NEAR(at(3, 1), std::log(a31 / (2.0 * 10.0 * rise)), 1e-12);

  ASSERT_TRUE(produce_upslope_area(elev.data(), cells, out.data(), 3, 3, 10.0));
  EXPECT_NEAR(at(2, 1), a21, 1e-12);
  EXPECT_NEAR(at(2, 2), a22, 1e-12);
  EXPECT_NEAR(at(3, 1), a31, 1e-12);
  // All of the plane drains to its lowest row.
  EXPECT_NEAR(at(3, 1) + at(3, 2) + at(3, 3), 9.0 * a, 1e-9);
}

TEST_F(topography_test, a_flat_grid_takes_the_flat_index) {
  make_grid(2, 2, [](int, int) { return 5.0; });
  ASSERT_TRUE(topodex(elev.data(), cells, out.data(), 2, 2, 10.0));
  for (int c = 1; c <= 4; ++c) EXPECT_DOUBLE_EQ(out[static_cast<std::size_t>(c)], 0.333);
}

TEST_F(topography_test, bad_terrain_is_refused) {
  struct bad_case {
    const char *name;
    int cols;
    double drop;
    const char *message;
  };
  const bad_case cases[] = {
      // 1 m cells falling 10 m: a / sum(L tan b) < 1.
      {"negative index", 2, 10.0, "Warning: topodex routine has computed a negative topodex value"},
      // Flow against the scan order needs a pass per column.
      {"too many passes", 1002, -0.01, "After 1000 iterative passes through the DEM to calculate"},
  };
  for (const bad_case &b : cases) {
    SCOPED_TRACE(b.name);
    global_error = error_record{};
    free_matrix(&cells);
    make_grid(1, b.cols, [&](int, int c) { return 100.0 - b.drop * c; });
    testing::internal::CaptureStderr();
    EXPECT_FALSE(topodex(elev.data(), cells, out.data(), 1, b.cols, 1.0));
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find(b.message), std::string::npos) << err;
    EXPECT_EQ(global_error.error_flag, 1);
  }
}

TEST_F(topography_test, upslope_file_goes_to_the_output_folder_with_the_run_prefix) {
  std::filesystem::create_directories("out");
  ASSERT_TRUE(set_output_directory("out"));
  numbered_output = 1;
  output_run_number = 3;
  make_grid(2, 3, [](int r, int) { return 4.0 - r; });
  ASSERT_TRUE(produce_upslope_area(elev.data(), cells, out.data(), 2, 3, 10.0));
  EXPECT_FALSE(std::filesystem::exists("upslope.out"));
  EXPECT_EQ(tolva_test::read_file("out/0003_upslope.out"),
            "north: 1000020.000000\nsouth: 1000000.000000\neast:  100030.000000\n"
            "west:  100000.000000\nrows:  2\ncols:  3\n\n\n");
}

}  // namespace
