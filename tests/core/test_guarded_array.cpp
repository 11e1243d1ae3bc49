// Tests of the guarded arrays: 1-D growth, fill, fixed-step pointer lists,
// guard refusal, checked access, record and file elements; 2-D rows, resize,
// guard refusal and object rows; 3-D planes.
#include "core/core.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "test_support.h"

using testing::internal::CaptureStdout;
using testing::internal::GetCapturedStdout;

namespace {

const std::string bad_1d = "\n\nError!! Bad pointers found in array pts.\n\n";
const std::string bad_2d = "\n\nError!! Bad pointers found in 2D array.\n\n";
const std::string bad_3d = "\n\nError!!!  Bad pointers found in 3D array.\n\n";

TEST(guarded_array, growth_keeps_slots_and_fill_sets_only_new_ones) {
  guarded_array<double> a;
  EXPECT_EQ(a.data, nullptr);
  // The argument is the number of elements to add and the result is the new highest index. Storage
  // also has a slot 0, so five elements mean indices 0 to 5 and the loops run up to and including
  // the count.
  EXPECT_EQ(a.grow(5), 5);
  for (int i = 0; i <= 5; ++i) a[i] = i + 0.5;
  EXPECT_EQ(a.grow(3), 8);
  for (int i = 0; i <= 5; ++i) EXPECT_EQ(a[i], i + 0.5);
  // The guard fields duplicate the pointer and the count; growth and destruction compare them
  // first, so both copies must change together.
  EXPECT_EQ(a.guard_data, a.data);
  EXPECT_EQ(a.guard_count, 8);

  guarded_array<int> b;
  b.grow(2);
  for (int i = 0; i <= 2; ++i) b[i] = 10 + i;
  // Slots 0 to 2 existed before and keep 10 to 12; only the new slots 3 to 6 receive the 7.
  EXPECT_EQ(b.grow_fill(4, 7), 6);
  const std::vector<int> want = {10, 11, 12, 7, 7, 7, 7};
  for (int i = 0; i <= 6; ++i) EXPECT_EQ(b[i], want[i]) << i;
  EXPECT_FALSE(b.range_error);
}

TEST(guarded_array, pointer_lists_grow_by_fixed_steps_whatever_is_asked) {
  guarded_array<int *> by10;
  // The argument has no effect on the step: asking for 3 gives 10 and asking for 50 adds just 10
  // more. New entries are null.
  EXPECT_EQ(by10.grow_ptr_by10(3), 10);
  EXPECT_EQ(by10.grow_ptr_by10(50), 20);
  EXPECT_EQ(by10[20], nullptr);
  guarded_array<double *> by13;
  EXPECT_EQ(by13.grow_ptr_by13(), 13);
  EXPECT_EQ(by13.grow_ptr_by13(), 26);
}

TEST(guarded_array, forged_bookkeeping_refuses_growth_and_free) {
  guarded_array<double> a;
  a.set_name("pts");
  a.grow(3);
  a[3] = 2.5;
  double *const real = a.data;
  double other[8] = {};

  // Each forgery breaks one half of the bookkeeping: a wrong count with the right pointer, then
  // the right count with a wrong pointer.
  struct forgery {
    int count;
    double *data;
  };
  for (const forgery f : {forgery{5, real}, forgery{3, other}}) {
    a.count = f.count;
    a.data = f.data;
    CaptureStdout();
    EXPECT_EQ(a.grow(4), f.count);
    a.grow_fill(2, 1.0);
    // One message from grow and one from grow_fill; the guard copies checked next stay as they
    // were, so restoring the fields makes the array usable again.
    EXPECT_EQ(GetCapturedStdout(), bad_1d + bad_1d);
    EXPECT_EQ(a.guard_data, real);
    EXPECT_EQ(a.guard_count, 3);
  }
  // A forged data pointer is never freed; the real storage is, once restored.
  CaptureStdout();
  // data still points at the stack array here, and freeing that would corrupt the heap.
  a.destroy();
  EXPECT_EQ(GetCapturedStdout(), bad_1d);
  a.data = real;
  a.count = 3;
  EXPECT_EQ(a[3], 2.5);
  a.destroy();
  EXPECT_EQ(a.data, nullptr);
}

TEST(guarded_array, out_of_range_access_stays_inside_and_is_reported_once) {
  // Capture starts outside the inner block so that output from the destructor is included. One
  // line in total is expected despite several bad accesses and two destroy calls.
  CaptureStdout();
  {
    guarded_array<int> a;
    a.set_name("xy_input::ovpts");
    // With zero_based set, index k uses slot k + 1, so grow(4) makes indices -1 to 3 valid and
    // they land in slots 0 to 4.
    a.zero_based = 1;
    a.grow(4);
    for (int k = -1; k <= 3; ++k) a[k] = 100 + k;
    EXPECT_FALSE(a.range_error);
    EXPECT_EQ(a.data[0], 99);
    EXPECT_EQ(a.data[4], 103);

    a[4] = 55;   // slot 5: outside
    a[-2] = 66;  // slot -1: outside
    EXPECT_TRUE(a.range_error);
    // The 55 written to this index a moment ago is gone: stray writes reach no real slot and are
    // not handed back by a later read.
    EXPECT_EQ(a[4], 0);  // a read outside gives an empty element
    for (int k = -1; k <= 3; ++k) EXPECT_EQ(a[k], 100 + k);

    a.destroy();
    a.destroy();
    EXPECT_EQ(a.data, nullptr);
    // The count survives destruction, so it says nothing about whether storage exists; data does.
    EXPECT_EQ(a.count, 4);
    EXPECT_EQ(a[0], 0);  // destroyed: no slot is reachable any more
  }
  EXPECT_EQ(GetCapturedStdout(), "Error: bad range addressed in array xy_input::ovpts\n");

  // An array its owner never destroys reports and frees in its destructor.
  const std::string name = "a name far longer than the forty-nine characters that fit";
  CaptureStdout();
  {
    guarded_array<char> c;
    c.set_name(name.c_str());
    c.grow(2);
    // grow(2) gives slots 0 to 2, so this is the first index outside. It is only recorded here and
    // printed when the block ends, with the name cut to 49 characters.
    c[3] = 'x';
  }
  EXPECT_EQ(GetCapturedStdout(),
            "Error: bad range addressed in array " + name.substr(0, 49) + "\n");
}

TEST(guarded_array, copy_from_copies_the_shared_elements_only) {
  guarded_array<double> five, three;
  five.grow(5);
  three.grow(3);
  for (int i = 0; i <= 5; ++i) five[i] = i;
  for (int i = 0; i <= 3; ++i) three[i] = -1;
  three.copy_from(five);
  // Elements 1 to 3 are shared. Slot 0 is not copied in either direction, and element 4 of the
  // longer array keeps its value.
  const std::vector<double> want = {-1, 1, 2, 3};
  for (int i = 0; i <= 3; ++i) EXPECT_EQ(three[i], want[i]);
  five.copy_from(three);
  EXPECT_EQ(five[4], 4);
  EXPECT_EQ(five[0], 0);
  EXPECT_FALSE(three.range_error || five.range_error);
}

// A record with inner arrays, like the interpolation points.
struct point_record {
  int cell = 0;
  guarded_array<int> ids;
  guarded_array<double> weights;
};

TEST(guarded_array, record_growth_keeps_the_inner_arrays) {
  guarded_array<point_record> pts;
  pts.grow(2);
  pts[2].cell = 42;
  pts[2].ids.grow_fill(3, 9);
  pts[2].weights.set_name("weights");
  pts[2].weights.grow(1);
  // Only slots 0 and 1 exist here. The record of the bad index must move along with the element
  // when pts grows, and it is printed once, on destruction.
  pts[2].weights[5] = 1.0;  // recorded, reported when the element goes
  pts.grow(3);
  EXPECT_EQ(pts.count, 5);
  EXPECT_EQ(pts[2].cell, 42);
  ASSERT_EQ(pts[2].ids.count, 3);
  EXPECT_EQ(pts[2].ids[3], 9);
  EXPECT_EQ(pts[5].ids.data, nullptr);
  EXPECT_EQ(pts[5].cell, 0);
  CaptureStdout();
  pts.destroy();
  EXPECT_EQ(GetCapturedStdout(), "Error: bad range addressed in array weights\n");
}

class guarded_file_array : public tolva_test::temp_dir_test {};

TEST_F(guarded_file_array, copy_files_hands_streams_over_and_destroy_closes_them) {
  guarded_array<guarded_file> from, to;
  from.grow(3);
  to.grow(2);
  const char *names[4] = {"", "f1", "f2", "f3"};
  for (int i = 1; i <= 3; ++i) ASSERT_TRUE(from[i].open(names[i], "w"));
  std::FILE *second = from[2].file;
  // The streams must stay open while the slots move, so the old slots may not close what they gave
  // away.
  from.grow(1);  // growth hands the open streams to the new slots
  EXPECT_EQ(from[2].file, second);

  // Only the two elements that fit change hands. Streams 1 and 2 now belong to the target, and the
  // third stays with the source, so each stream has a single owner to close it.
  to.copy_files(from);
  EXPECT_EQ(to[2].file, second);
  EXPECT_STREQ(to[2].mode, "w");
  EXPECT_FALSE(from[1].is_open() || from[2].is_open());
  EXPECT_TRUE(from[3].is_open());
  std::fputs("two", to[2].file);
  to.destroy_files();
  from.destroy_files();
  // The text is on disk because destroy_files closed the stream and thereby flushed it.
  EXPECT_EQ(tolva_test::read_file("f2"), "two");

  guarded_array<guarded_file> empty;
  empty.set_name("sed_files");
  // Set by hand to show that destroy_files reports a recorded range error even when no storage was
  // ever allocated.
  empty.range_error = 1;
  CaptureStdout();
  empty.destroy_files();
  EXPECT_EQ(GetCapturedStdout(), "Error: bad range addressed in array sed_files\n");
}

TEST(guarded_array2d, rows_grow_with_width_and_row_bounds) {
  guarded_array2d<double> a;
  // The first argument adds rows and the second sets the width, which counts only the first time;
  // the later 9 is ignored.
  EXPECT_TRUE(a.grow_rows(2, 4));
  EXPECT_TRUE(a.grow_rows(0, 9));  // width already set: kept
  EXPECT_EQ(a.width, 4);
  EXPECT_EQ(a.row_count, 2);
  // Asking for 0 rows still adds one, so the count goes from 2 to 3.
  EXPECT_TRUE(a.grow_fill(0, 2.5));  // at least one row
  EXPECT_EQ(a.row_count, 3);
  for (int j = 1; j <= 4; ++j) EXPECT_EQ(a.row(3)[j], 2.5);
  // Rows are numbered from 1, and row gives null for 0 and for numbers past the count.
  EXPECT_EQ(a.row(0), nullptr);
  EXPECT_EQ(a.row(a.row_count + 1), nullptr);
  EXPECT_EQ(a.access_rows, a.rows);

  guarded_array2d<char> c;
  EXPECT_TRUE(c.grow_zero(2));
  // Without a width given, a new table becomes one element wide.
  EXPECT_EQ(c.width, 1);
  EXPECT_EQ(c.row(2)[1], '\0');
  EXPECT_TRUE(a.destroy());
  EXPECT_EQ(a.rows, nullptr);
}

TEST(guarded_array2d, resize_keep_widens_and_lengthens_with_fill) {
  guarded_array2d<double> a;
  a.grow_rows(2, 2);
  for (int i = 1; i <= 2; ++i)
    for (int j = 1; j <= 2; ++j) a.row(i)[j] = 10 * i + j;
  // These are the wanted totals, not additions: 2 by 2 becomes 3 by 4. Old values keep their row
  // and column, and both the widened part and the new row get the -1.
  ASSERT_TRUE(a.resize_keep(3, 4, -1.0));
  EXPECT_EQ(a.row_count, 3);
  EXPECT_EQ(a.width, 4);
  const double want[4][5] = {{}, {0, 11, 12, -1, -1}, {0, 21, 22, -1, -1}, {0, -1, -1, -1, -1}};
  for (int i = 1; i <= 3; ++i)
    for (int j = 1; j <= 4; ++j) EXPECT_EQ(a.row(i)[j], want[i][j]) << i << "," << j;
  EXPECT_TRUE(a.check_guard());
  // Smaller totals leave the table as it is and still count as success.
  EXPECT_TRUE(a.resize_keep(1, 1, 5.0));  // never shrinks
  EXPECT_EQ(a.row_count, 3);
}

TEST(guarded_array2d, handed_in_rows_stay_with_their_owner) {
  // Slot 0 of a row and of the row table is unused, so width 2 needs three ints.
  int r1[3] = {0, 1, 2}, r2[3] = {0, 3, 4};
  int *mine[3] = {nullptr, r1, r2};
  guarded_array2d<int> a;
  ASSERT_TRUE(a.append_rows(2, mine, 2));
  EXPECT_EQ(a.row(2), r2);
  // Zero marks a row the table must not free; these rows live on the stack.
  EXPECT_EQ(a.owned[2], 0);
  // Widening needs new storage, so the rows are copied and become the table's own, while r2 keeps
  // its contents.
  ASSERT_TRUE(a.resize_keep(2, 3, 9));  // rows replaced by owned copies
  EXPECT_EQ(a.row(2)[2], 4);
  EXPECT_EQ(a.row(2)[3], 9);
  EXPECT_EQ(a.owned[1], 1);
  EXPECT_EQ(r2[2], 4);
}

TEST(guarded_array2d, broken_guard_refuses_growth_and_destroy) {
  guarded_array2d<double> a;
  a.grow_rows(2, 3);
  double **real = a.rows;
  // The copied table holds the right row pointers and differs only in its own address, which is
  // enough for all three operations to refuse.
  double *fake[3] = {nullptr, real[1], real[2]};

  a.rows = fake;
  CaptureStdout();
  EXPECT_FALSE(a.grow_rows(1));
  EXPECT_FALSE(a.resize_keep(5, 5, 0.0));
  EXPECT_FALSE(a.destroy());
  EXPECT_EQ(GetCapturedStdout(), bad_2d + bad_2d + bad_2d);
  EXPECT_EQ(a.row_count, 2);

  a.rows = real;
  a.guard_rows[1] = nullptr;  // a changed copy is as bad as a changed table
  CaptureStdout();
  EXPECT_FALSE(a.check_guard());
  EXPECT_EQ(GetCapturedStdout(), bad_2d);
  // Both changes have to be undone before destroy, which would otherwise refuse again and leave
  // the storage allocated.
  a.guard_rows[1] = real[1];
  EXPECT_TRUE(a.destroy());
}

// Counts constructions and records destruction order.
struct counted {
  static int built;
  static std::vector<int> gone;
  int id;
  // Ids follow the order of construction, so they tell which row and slot an object came from.
  counted() : id(built++) {}
  ~counted() { gone.push_back(id); }
};
int counted::built = 0;
std::vector<int> counted::gone;

TEST(guarded_array2d, object_rows_built_and_destroyed_once_last_first) {
  counted::built = 0;
  counted::gone.clear();
  {
    guarded_array2d<counted> w;
    ASSERT_TRUE(w.grow_objects(3));
    EXPECT_EQ(w.width, 2);
    // The default width is 2, and with slot 0 each row holds three objects: 3 * 3 = 9.
    EXPECT_EQ(counted::built, 9);
    counted *first = w.row(1);
    ASSERT_TRUE(w.grow_objects(-4));  // tables rebuilt, no rows
    // A width of 0 keeps the present one. Two more rows bring the ids up to 14, found in the last
    // slot of row 5.
    ASSERT_TRUE(w.grow_objects(2, 0));
    EXPECT_EQ(w.row_count, 5);
    // Growth moves row pointers only. The objects stay at their address and none is destroyed on
    // the way.
    EXPECT_EQ(w.row(1), first);
    EXPECT_EQ(w.row(5)[2].id, 14);
    EXPECT_TRUE(w.check_guard());
    EXPECT_TRUE(counted::gone.empty());
    EXPECT_TRUE(w.destroy_objects());
  }
  // Counted after the block has ended, so a second destruction by the table's destructor would
  // show up as more than 15.
  ASSERT_EQ(counted::gone.size(), 15u);
  EXPECT_EQ(counted::gone[0], 2);  // row 1: writers 2, 1, 0
  EXPECT_EQ(counted::gone[1], 1);
  EXPECT_EQ(counted::gone[2], 0);
  // Sorting brings the ids into order, and matching 0 to 14 then shows that each object went
  // exactly once.
  std::vector<int> sorted = counted::gone;
  std::sort(sorted.begin(), sorted.end());
  for (int i = 0; i < 15; ++i) EXPECT_EQ(sorted[i], i);
}

TEST(guarded_array3d, owned_planes_filled_and_handed_in_planes_not_freed) {
  guarded_array3d a;
  // Adds two planes of 3 rows by 4 columns filled with 1.5; planes, rows and columns are all
  // numbered from 1.
  ASSERT_TRUE(a.grow_fill(2, 1.5, 3, 4));
  EXPECT_EQ(a.plane_count, 2);
  EXPECT_EQ(a.planes[2][3][4], 1.5);
  double **mine = new_filled_matrix(3, 4, 7.0);
  double **handed[2] = {nullptr, mine};
  ASSERT_TRUE(a.append_planes(1, handed));
  EXPECT_EQ(a.planes[3], mine);
  EXPECT_EQ(a.owned[3], 0);
  CaptureStdout();
  // All planes share one size, so 5 by 4 is refused with a message and the existing planes stay
  // intact.
  EXPECT_FALSE(a.grow_fill(1, 0.0, 5, 4));  // other plane size refused
  EXPECT_FALSE(GetCapturedStdout().empty());
  EXPECT_TRUE(a.check_guard(false));

  // The rows of a handed-in plane are checked only when all planes are.
  double *old_row = mine[1];
  mine[1] = nullptr;
  // With true, the rows of handed-in planes are left out of the check, so the null row in plane 3
  // passes; with false it is found.
  EXPECT_TRUE(a.check_guard(true));
  CaptureStdout();
  EXPECT_FALSE(a.check_guard(false));
  EXPECT_EQ(GetCapturedStdout(), bad_3d);
  mine[1] = old_row;
  a.planes[1][2] = nullptr;  // an owned plane's rows are
  CaptureStdout();
  EXPECT_FALSE(a.destroy());
  EXPECT_EQ(GetCapturedStdout(), bad_3d);
  // The guard keeps its own copy of the row pointers of an owned plane, and here it serves to
  // repair the table so that destroy can succeed.
  a.planes[1][2] = a.guard_plane_rows[1][2];
  EXPECT_TRUE(a.destroy());
  EXPECT_EQ(mine[3][4], 7.0);  // still ours
  free_filled_matrix(&mine, 3);
  EXPECT_EQ(mine, nullptr);

  guarded_array3d all_handed;
  double **p = new_filled_matrix(1, 1, 0.0);
  double **list[2] = {nullptr, p};
  // The first planes of this array are handed in, so their size has to be given along with them.
  ASSERT_TRUE(all_handed.append_planes(1, list, 1, 1));
  EXPECT_TRUE(all_handed.destroy());
  // Writing after destroy would touch freed memory if the array had released the plane.
  p[1][1] = 3.0;  // still allocated
  free_filled_matrix(&p, 1);
}

TEST(guarded_array3d, new_filled_matrix_leaves_entry_and_column_zero) {
  double **m = new_filled_matrix(2, 3, -2.0);
  ASSERT_NE(m, nullptr);
  // Entry 0 of the row table is null and column 0 stays 0; the fill value starts at row 1, column
  // 1.
  EXPECT_EQ(m[0], nullptr);
  EXPECT_EQ(m[2][0], 0.0);
  EXPECT_EQ(m[2][3], -2.0);
  free_filled_matrix(&m, 2);
  // A negative row count gives null and not an allocation of a wrapped size.
  EXPECT_EQ(new_filled_matrix(-1, 2, 0.0), nullptr);
}

}  // namespace
