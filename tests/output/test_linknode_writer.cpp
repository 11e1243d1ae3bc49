// The writer of one link/node quantity: its fixed header, the copy of a flat
// or [node][link] source with the limit clearing, and a file that is not open.
#include <climits>
#include <string>
#include <vector>

#include "output_fixture.h"

namespace {

using output_test::output_test_base;
using tolva_test::read_file;

// Drives linknode_writer through its sequence of setup, open and write_step, with sources small
// enough to follow by hand. The fixture supplies the per-link limits, entry counts and types, plus
// a flat source. The file tests compare the text written, and the failure tests check the messages
// and the state left in the writer.
class linknode_writer_test : public output_test_base {
 protected:
  // One channel link with 5 entries of which 3 lie below the limit, then a
  // structure link; flat source value of node j of link 1 = j, stride 6.
  int limit[3] = {0, 3, 2};
  // Index 0 is unused in these arrays, as links count from 1.
  int entries[3] = {0, 5, 2};
  int ltype[3] = {0, link_trapezoid, link_structure};
  std::vector<double> flat = std::vector<double>(3 * 6, 0.0);
  void SetUp() override {
    output_test_base::SetUp();
    // Node j of link i sits at j + i * 6, so link 1 occupies slots 7 to 11 with the values 2, 4,
    // 6, 8, 10.
    for (int j = 1; j <= 5; ++j) flat[j + 1 * 6] = 2.0 * j;
  }
};

TEST_F(linknode_writer_test, ValuesAtOrAboveTheLimitAreCleared) {
  linknode_writer w;
  w.setup_1d(linknode_kind::concentration, flat.data(), limit, entries, ltype, nullptr, nullptr, 0,
             2, 6);
  w.open("con01", ".chan", ".conc", 2.0);
  w.write_step();
  w.write_step();
  w.file.close();
  // With 2.0 given to open, the stored 2 and 4 are written as 1 and 2. Entry 3 has reached the
  // limit and becomes 0, entries 4 and 5 carry the no-value mark, and the structure link shows its
  // single value after -2.
  const std::string body =
      "1  1.00000   1  2.00000   1  0.00000   0  -999.999   0  -999.999   \n"
      "-2  0.00000   \n\n";
  // The header appears once, and the blocks count from 0.
  EXPECT_EQ(read_file("con01.chan.conc"),
            "TOLVA_LINKNODE_CONCENTRATION\nNUM_LINKS     2\nTIME_STEP     15\nNUM_TS        15\n"
            "START_TIME     0  0    0  0  0  0\nTS    0\n5   " +
                body + "TS    1\n5   " + body);
}

TEST_F(linknode_writer_test, TwoDimensionalSourceIsScaled) {
  double **grid = nullptr;
  alloc_matrix_named(5, 2, &grid, "grid");
  // Here the stored 1 and 2 come out as 10 and 20 with the 10.0 given to open.
  for (int j = 1; j <= 5; ++j) grid[j][1] = j;
  linknode_writer w;
  w.setup_2d(linknode_kind::mass, grid, limit, entries, ltype, nullptr, nullptr, 0, 2, 6);
  w.open("mass", "", ".txt", 10.0);
  w.write_step();
  w.file.close();
  EXPECT_NE(read_file("mass.txt").find("5   1  10.00000   1  20.00000   1  0.00000   "),
            std::string::npos);
  // The matrix belongs to the test, which allocated it and frees it here.
  free_matrix(&grid);
}

TEST_F(linknode_writer_test, FileThatWillNotOpenCountsOn) {
  linknode_writer w;
  w.setup_1d(linknode_kind::mass, flat.data(), limit, entries, ltype, nullptr, nullptr, 0, 2, 6);
  // Capture starts before open, because the first of the expected messages comes from there.
  testing::internal::CaptureStdout();
  w.open("no_such_dir/", "x", ".mass", 1.0);
  w.write_step();
  w.write_step();
  const std::string out = testing::internal::GetCapturedStdout();
  EXPECT_NE(out.find("Error: unable to open file no_such_dir/x.mass\n"
                     "Error writing to link/node file...\nError writing to link/node file...\n"),
            std::string::npos);
  // The counter moves even though nothing could be written.
  EXPECT_EQ(w.step_counter, 2);
}

TEST_F(linknode_writer_test, OutputArrayThatCannotBeMadeStopsTheRun) {
  linknode_writer w;
  testing::internal::CaptureStdout();
  // The two extents multiply to about 4.6e18 entries, more than any memory holds, so the
  // allocation is bound to fail.
  w.setup_1d(linknode_kind::mass, flat.data(), limit, entries, ltype, nullptr, nullptr, 0,
             INT_MAX - 1, INT_MAX - 1);
  EXPECT_EQ(testing::internal::GetCapturedStdout(),
            "Error allocating memory for variable linknode_writer::out\n");
  EXPECT_EQ(global_error.code, error_explained);
  // Setup gives up before it records a source, so the writer still has no source form and no
  // array.
  EXPECT_EQ(w.source_form, -1);
  EXPECT_EQ(w.out, nullptr);
}

}  // namespace
