// Tests of the one-based allocators: block layout, the rows on cache lines,
// cleared named variants, zero-size messages, the stream matrices and release.
#include <gtest/gtest.h>

#include <climits>
#include <cstdint>
#include <string>

#include "core/core.h"

namespace {

// Calls the allocators with small, large, zero, negative and overflowing sizes and compares the
// pointers, slot contents and printed text with exact expectations. The size arguments are highest
// indices, so a bound of n means slots 0..n and the tests read and write index n itself. Expected
// error text is put together from the constant and the helper below, and stdout is captured around
// the calls so that a missing or extra message shows. Blocks are handed back through the address
// of their pointer, which the free functions set to null.
const std::string size_zero = "Error: Attempting to allocate array of size 0\n";

// Kept apart from the zero-size text because a case may expect either message alone or both in
// sequence, as in size_zero + named("depth").
std::string named(const char *name) {
  return std::string("Error allocating memory for variable ") + name + "\n";
}

TEST(Allocators, MatrixIsOneBlockOfRows) {
  double **m = alloc_matrix(3, 2);
  ASSERT_NE(m, nullptr);
  // Columns 0..2 make a row of 3 slots, so row 3 starts at slot 9 and m[3][2] is slot 11, the last
  // of 12.
  for (int i = 0; i <= 3; i++) EXPECT_EQ(m[i], m[0] + i * 3) << "row " << i;
  EXPECT_EQ(&m[1][0], &m[0][2] + 1);
  fill_matrix(m, 3, 2, 7.5);
  EXPECT_EQ(m[3][2], 7.5);
  free_matrix(&m);
  EXPECT_EQ(m, nullptr);
  // The first release left m null, so this call receives a null matrix and must return without
  // freeing anything.
  free_matrix(&m);  // a second release does nothing

  int **im = alloc_int_matrix(2, 4);
  char **cm = alloc_char_matrix(1, 1);
  ASSERT_NE(im, nullptr);
  ASSERT_NE(cm, nullptr);
  // A row of columns 0..4 has 5 slots: im[1][4] is slot 9 and row 2 begins at slot 10.
  EXPECT_EQ(&im[2][0], &im[1][4] + 1);
  free_matrix(&im);
  free_matrix(&cm);
  EXPECT_EQ(im, nullptr);
  EXPECT_EQ(cm, nullptr);
}

TEST(Allocators, CubeIsOneBlockOfRows) {
  double ***c = alloc_cube(2, 3, 4);
  ASSERT_NE(c, nullptr);
  // A plane holds 4 rows of 5 slots. For i = 2, j = 3 the row starts at (2 * 4 + 3) * 5 = 55,
  // which puts c[2][3][4] at slot 59, the last of 60.
  for (int i = 0; i <= 2; i++)
    for (int j = 0; j <= 3; j++) EXPECT_EQ(c[i][j], c[0][0] + (i * 4 + j) * 5);
  fill_cube(c, 2, 3, 4, -1.0);
  EXPECT_EQ(c[2][3][4], -1.0);
  free_cube(&c);
  EXPECT_EQ(c, nullptr);
}

// Tests the address itself for a multiple of 64 bytes, the line size assumed throughout; one line
// holds 8 doubles.
bool on_line(const void *p) {
  return reinterpret_cast<std::uintptr_t>(p) % 64 == 0;
}

// Rows 0..n of columns 0..m: every row starts a 64-byte line and the rows
// follow one another in one block at a stride of whole lines that holds
// the row, so writing a row's slots never touches another row; the padding
// starts and stays zero, and free_matrix releases the block (the sanitizer
// build finds a wrong release).
TEST(Allocators, LineMatrixRowsStartOnCacheLines) {
  struct row {
    int n, m;
    // The m + 1 slots rounded up to a multiple of 8: m = 7 fills one line exactly and gives 8, m =
    // 8 needs 9 slots and gives 16, m = 467 needs 468 and gives 472.
    long stride;  // slots from one row to the next
  };
  const row rows[] = {{1, 1, 8}, {3, 6, 8}, {3, 7, 8}, {2, 8, 16}, {4, 467, 472}, {1, 1000, 1008}};
  for (const row &r : rows) {
    SCOPED_TRACE(testing::Message() << r.n << " x " << r.m);
    double **a = nullptr;
    testing::internal::CaptureStdout();
    alloc_line_matrix_named(r.n, r.m, &a, "a");
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    // An ASSERT leaves the test at once, so the row reads below never go through a null pointer.
    ASSERT_NE(a, nullptr);
    for (int i = 0; i <= r.n; i++) {
      EXPECT_TRUE(on_line(a[i])) << "row " << i;
      EXPECT_EQ(a[i] - a[0], i * r.stride) << "row " << i;
    }
    // Runs over the block as one flat array, padding included, and must come before the fill
    // because it checks the state straight after allocation.
    for (long s = 0; s < (r.n + 1) * r.stride; s++) ASSERT_EQ(a[0][s], 0.0) << "slot " << s;
    fill_matrix(a, r.n, r.m, 2.5);
    for (int i = 0; i <= r.n; i++) {
      for (int j = 0; j <= r.m; j++) ASSERT_EQ(a[i][j], 2.5);
      // The fill covers columns 0..m, so anything nonzero here was written past a row's end. With
      // m = 8 this looks at slots 9 to 15; with m = 7 there is no padding and the loop does not
      // run.
      for (long j = r.m + 1; j < r.stride; j++) ASSERT_EQ(a[i][j], 0.0) << "padding of row " << i;
    }
    free_matrix(&a);
    EXPECT_EQ(a, nullptr);
  }
}

TEST(Allocators, LineVectorStartsOnACacheLine) {
  // The lengths straddle a line: n = 7 takes 8 slots, exactly one line, while n = 8 takes 9 and
  // spills into a second.
  for (const int n : {1, 7, 8, 467}) {
    double *v = nullptr;
    alloc_line_vector_named(&v, n, "v");
    ASSERT_NE(v, nullptr) << n;
    EXPECT_TRUE(on_line(v)) << n;
    for (int i = 0; i <= n; i++) EXPECT_EQ(v[i], 0.0) << n;
    v[n] = 1.0;
    free_vector(&v);
    EXPECT_EQ(v, nullptr);
  }
}

TEST(Allocators, NamedVariantsAreCleared) {
  testing::internal::CaptureStdout();
  double *v = nullptr;
  int *iv = nullptr;
  double **m = nullptr;
  int **im = nullptr;
  char **cm = nullptr;
  double ***c = nullptr;
  // The lake search array is an int cube, released further down by the same free_cube as the
  // double one.
  int ***lake = nullptr;
  alloc_vector_named(&v, 5, "v");
  alloc_ivector_named(&iv, 5, "iv");
  alloc_matrix_named(3, 2, &m, "m");
  alloc_int_matrix_named(&im, 3, 2, "im");
  alloc_char_matrix_named(3, 2, &cm, "cm");
  alloc_cube_named(2, 2, 2, &c, "c");
  alloc_lake_search(4, 3, 5, &lake);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
  ASSERT_TRUE(v && iv && m && im && cm && c && lake);
  for (int i = 0; i <= 5; i++) EXPECT_TRUE(v[i] == 0.0 && iv[i] == 0);
  for (int i = 0; i <= 3; i++)
    for (int j = 0; j <= 2; j++) EXPECT_TRUE(m[i][j] == 0.0 && im[i][j] == 0 && cm[i][j] == 0);
  for (int i = 0; i <= 2; i++)
    for (int j = 0; j <= 2; j++)
      for (int k = 0; k <= 2; k++) EXPECT_EQ(c[i][j][k], 0.0);
  for (int i = 0; i <= 4; i++)
    for (int j = 0; j <= 3; j++)
      for (int k = 0; k <= 5; k++) EXPECT_EQ(lake[i][j][k], 0);
  free_vector(&v);
  free_vector(&iv);
  free_matrix(&m);
  free_matrix(&im);
  free_matrix(&cm);
  free_cube(&c);
  free_cube(&lake);
  EXPECT_TRUE(!v && !iv && !m && !im && !cm && !c && !lake);
}

// Blocks of large pages: the named variants come back cleared every time,
// also where the memory of an earlier block of the same size was written
// and freed (as batch runs do), and the line layouts keep their lines.
TEST(Allocators, LargeBlocksAreClearedEveryTime) {
  constexpr int n = 400000;               // 3.2 MB of doubles
  constexpr int rows = 300, cols = 1300;  // about 3.1 MB of line rows
  // Round 0 leaves -1 in its blocks before freeing them, so round 1 would count leftovers if
  // reused memory came back uncleared.
  for (int round = 0; round < 2; round++) {
    SCOPED_TRACE(testing::Message() << "round " << round);
    double *v = nullptr;
    int *iv = nullptr;
    double *lv = nullptr;
    double **lm = nullptr;
    double **m = nullptr;
    testing::internal::CaptureStdout();
    alloc_vector_named(&v, n, "v");
    // Twice the count of 4-byte ints gives about the same number of bytes as the vectors of
    // doubles.
    alloc_ivector_named(&iv, 2 * n, "iv");
    alloc_line_vector_named(&lv, n, "lv");
    alloc_line_matrix_named(rows, cols, &lm, "lm");
    alloc_matrix_named(rows, cols, &m, "m");
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    ASSERT_TRUE(v && iv && lv && lm && m);
    EXPECT_TRUE(on_line(lv));
    // Nonzero slots are counted and checked once, instead of one expectation for each of about 2.4
    // million slots.
    long nonzero = 0;
    for (int i = 0; i <= n; i++) nonzero += (v[i] != 0.0) + (lv[i] != 0.0);
    for (int i = 0; i <= 2 * n; i++) nonzero += iv[i] != 0;
    for (int i = 0; i <= rows; i++) {
      EXPECT_TRUE(on_line(lm[i])) << "row " << i;
      for (int j = 0; j <= cols; j++) nonzero += (lm[i][j] != 0.0) + (m[i][j] != 0.0);
    }
    EXPECT_EQ(nonzero, 0);
    // Written all over before they go back.
    for (int i = 0; i <= n; i++) v[i] = lv[i] = -1.0;
    for (int i = 0; i <= 2 * n; i++) iv[i] = -1;
    fill_matrix(lm, rows, cols, -1.0);
    fill_matrix(m, rows, cols, -1.0);
    free_vector(&v);
    free_vector(&iv);
    free_vector(&lv);
    free_matrix(&lm);
    free_matrix(&m);
    EXPECT_TRUE(!v && !iv && !lv && !lm && !m);
  }
}

// Each case allocates with a zero (or -1) size and must leave null behind.
TEST(Allocators, ZeroSizesPrintTheirMessagesAndGiveNull) {
  struct row {
    const char *what;
    // Captureless lambdas convert to this plain function pointer, and returning void * lets
    // vectors, matrices and cubes of different element types share one table.
    void *(*allocate)();
    std::string expected;
  };
  const row rows[] = {
      {"vector 0",
       [] {
         // The pointer starts at a real object, so a null result proves that the call itself
         // cleared it. The object is static so that the address would still be valid after the
         // lambda returns.
         static double d = 1.0;
         double *v = &d;
         alloc_vector_named(&v, 0, "v");
         return static_cast<void *>(v);
       },
       ""},
      {"vector -1",
       [] {
         // A highest index of -1 means zero slots. This prints the size message without a variable
         // name, whereas a highest index of 0 gives null silently.
         double *v = nullptr;
         alloc_vector_named(&v, -1, "v");
         return static_cast<void *>(v);
       },
       size_zero},
      {"matrix", [] { return static_cast<void *>(alloc_matrix(0, 3)); }, size_zero},
      {"int matrix", [] { return static_cast<void *>(alloc_int_matrix(3, 0)); }, size_zero},
      {"cube", [] { return static_cast<void *>(alloc_cube(2, 0, 2)); }, size_zero},
      {"int cube", [] { return static_cast<void *>(alloc_int_cube4(0, 3, 2)); }, size_zero},
      {"named matrix",
       [] {
         // The named matrix variants print two lines on a zero size, the general one first and
         // then the one with the variable's name.
         double **m = nullptr;
         alloc_matrix_named(0, 4, &m, "depth");
         return static_cast<void *>(m);
       },
       size_zero + named("depth")},
      {"named int matrix",
       [] {
         int **m = nullptr;
         alloc_int_matrix_named(&m, 2, 0, "ids");
         return static_cast<void *>(m);
       },
       size_zero + named("ids")},
      {"named cube",
       [] {
         double ***c = nullptr;
         alloc_cube_named(0, 1, 1, &c, "mass");
         return static_cast<void *>(c);
       },
       size_zero + named("mass")},
      {"lake search",
       [] {
         int ***c = nullptr;
         alloc_lake_search(0, 3, 4, &c);
         return static_cast<void *>(c);
       },
       size_zero + named("lake_search")},
      {"overflowing size",
       [] {
         // INT_MAX - 1 still leaves room for the extra slot at index 0. INT_MAX squared is about
         // 4.6e18 slots, or 3.7e19 bytes, beyond the 1.8e19 a 64-bit size can express; only the
         // named message is expected, as no size is zero.
         double **m = nullptr;
         alloc_matrix_named(INT_MAX - 1, INT_MAX - 1, &m, "huge");
         return static_cast<void *>(m);
       },
       named("huge")},
      {"named line matrix",
       [] {
         double **m = nullptr;
         alloc_line_matrix_named(3, 0, &m, "qp");
         return static_cast<void *>(m);
       },
       size_zero + named("qp")},
      {"overflowing line matrix",
       [] {
         // Rounding INT_MAX slots up to whole lines gives 2^31, one more than an int holds, so
         // here the row stride is already out of int range before the rows are multiplied in.
         double **m = nullptr;
         alloc_line_matrix_named(INT_MAX - 1, INT_MAX - 1, &m, "huge");
         return static_cast<void *>(m);
       },
       named("huge")},
      {"line vector 0",
       [] {
         static double d = 1.0;
         double *v = &d;
         alloc_line_vector_named(&v, 0, "v");
         return static_cast<void *>(v);
       },
       ""},
      {"line vector -1",
       [] {
         double *v = nullptr;
         alloc_line_vector_named(&v, -1, "v");
         return static_cast<void *>(v);
       },
       size_zero},
      {"pumps",
       [] {
         // Zero rows give null here, unlike alloc_stream_pointsource, which still returns a matrix
         // for the same sizes.
         double **m = nullptr;
         alloc_stream_pumps(&m, 0, 3);
         return static_cast<void *>(m);
       },
       size_zero + named("stream_pumps")},
  };
  for (const row &r : rows) {
    testing::internal::CaptureStdout();
    // Runs inside the capture, so whatever the allocator prints is collected and then compared as
    // a whole, including the empty text of the silent cases.
    void *result = r.allocate();
    EXPECT_EQ(testing::internal::GetCapturedStdout(), r.expected) << r.what;
    EXPECT_EQ(result, nullptr) << r.what;
  }
}

TEST(Allocators, StreamPointsourceHasOneRowMore) {
  double **m = nullptr;
  testing::internal::CaptureStdout();
  alloc_stream_pointsource(&m, 2, 3);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
  ASSERT_NE(m, nullptr);
  // Asking for 2 gives rows up to index 3. Row 3 must follow directly on m[2][3], which shows the
  // extra row belongs to the same block.
  EXPECT_EQ(&m[3][0], &m[2][3] + 1);  // rows 0..3 in one block
  for (int i = 0; i <= 3; i++)
    for (int j = 0; j <= 3; j++) EXPECT_EQ(m[i][j], 0.0);
  free_matrix(&m);

  testing::internal::CaptureStdout();
  // With 0 the zero-size message is printed and yet a usable matrix comes back, so callers cannot
  // take that message as a sign of a null pointer.
  alloc_stream_pointsource(&m, 0, 3);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), size_zero + named("stream_pointsource"));
  ASSERT_NE(m, nullptr);  // rows 0..1 all the same
  // The last slot of the extra row, which must be allocated and cleared even though the requested
  // row bound was 0.
  EXPECT_EQ(m[1][3], 0.0);
  free_matrix(&m);
}

TEST(Allocators, StreamPumpsAreCleared) {
  double **m = nullptr;
  alloc_stream_pumps(&m, 2, 3);
  ASSERT_NE(m, nullptr);
  for (int i = 0; i <= 2; i++)
    for (int j = 0; j <= 3; j++) EXPECT_EQ(m[i][j], 0.0);
  free_matrix(&m);
  EXPECT_EQ(m, nullptr);
}

}  // namespace
