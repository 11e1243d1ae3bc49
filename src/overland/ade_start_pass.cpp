// The pass over the cells at the start of an ADE step, ade_start_pass: the
// depth check, 1 / n where the faces need it and the stability test of both
// directions, block by block, so each block's depths are read from memory
// once. The counts go in several cells per instruction, in AVX2 or AVX-512
// where the processor has them (wide_instructions).
#include <omp.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>

#include "overland/overland_schemes.h"

namespace {

constexpr double test_min_depth = 0.01;   // m: shallower cells are left out of the test
constexpr double test_min_substep = 0.1;  // s: shorter sub-steps never count as too large
constexpr double stability_share = 0.25;  // of c h: the largest change the test accepts
// A change below this share of the largest ratio times the allowed change
// cannot beat the largest, whatever the rounding of the division.
constexpr double near_share = 1.0 - 1e-12;

inline ade_ratio_at larger_ratio(const ade_ratio_at &a, const ade_ratio_at &b) {
  if (b.ratio > a.ratio) return b;
  if (b.ratio == a.ratio && b.cell != 0 && (a.cell == 0 || b.cell < a.cell)) return b;
  return a;
}

// clang-format off
#pragma omp declare reduction(first_max : ade_ratio_at : omp_out = larger_ratio(omp_out, omp_in)) \
    initializer(omp_priv = ade_ratio_at{0.0, 0})
// clang-format on

// What the stability test for a trial sub-step t reads.
struct stability_test {
  ov_cell_kinds kinds;
  const double *h;
  const int *left;
  const int *above;
  const double *qx;
  const double *qy;
  double ratio;                    // t / cell area
  double limit;                    // the change per metre of depth the test accepts (0.25 c)
  bool long_enough;                // t is long enough for a change to flag
  int cols = 0;                    // cells a row where they are numbered row by row, else 0
  const int *row_faces = nullptr;  // with cols: the faces each row has in full
};

// The change ratio |dh| / (0.25 c h) of a cell of depth `depth` between the
// face that feeds it (q_in) and its own (q_out), 0 where the cell is left
// out (0.01 m or less; a grid with lakes or boundary cells takes
// test_block); `flags` is set when the change is too large.
[[gnu::always_inline]] inline double change_ratio(double depth, double q_in, double q_out,
                                                  double ratio, double limit, bool long_enough,
                                                  std::int64_t &flags) {
  const double allowed = limit * depth;
  const double dh = std::fabs(ratio * (q_in - q_out));
  const double change = dh / allowed;
  const bool tested = (depth > test_min_depth) & (change == change);
  flags = (tested & long_enough & (dh > allowed)) ? 1 : 0;
  return tested ? change : 0.0;  // a ratio that is not a number never wins
}
inline double change_ratio(const stability_test &st, const double *q, const int *from, int i) {
  std::int64_t flags;
  return change_ratio(st.h[i], q[from[i]], q[i], st.ratio, st.limit, st.long_enough, flags);
}

// The largest change ratios, as the bits of doubles that are not negative
// (which order as the numbers do), and the cells flagged, of each direction.
struct test_sums {
  std::int64_t largest_x = 0;
  std::int64_t largest_y = 0;
  std::int64_t flagged_x = 0;
  std::int64_t flagged_y = 0;
};

// The test over cells first..last into t. A cell is fed by the face of the
// cell before it (x) and above it (y): from the neighbour tables, or, with
// `shift_x` or `shift_y`, from the cell i - 1 or i - cols that the tables
// name there, read without them. The largest is an integer maximum and the
// flags are counted in integers, so the loop takes several cells at once.
template <bool shift_x, bool shift_y>
[[gnu::always_inline]] inline void test_cells(const stability_test &st, int first, int last,
                                              test_sums &t) {
  const double *__restrict__ const h = st.h;
  const double *__restrict__ const qx = st.qx;
  const double *__restrict__ const qy = st.qy;
  const int *__restrict__ const left = st.left;
  const int *__restrict__ const above = st.above;
  const int cols = st.cols;
  const double ratio = st.ratio;
  const double limit = st.limit;
  const bool long_enough = st.long_enough;
  std::int64_t largest_x = t.largest_x;
  std::int64_t largest_y = t.largest_y;
  std::int64_t flagged_x = t.flagged_x;
  std::int64_t flagged_y = t.flagged_y;
  for (int i = first; i <= last; ++i) {
    std::int64_t flags_x;
    std::int64_t flags_y;
    const double in_x = shift_x ? qx[i - 1] : qx[left[i]];
    const double in_y = shift_y ? qy[i - cols] : qy[above[i]];
    const auto bits_x = std::bit_cast<std::int64_t>(
        change_ratio(h[i], in_x, qx[i], ratio, limit, long_enough, flags_x));
    const auto bits_y = std::bit_cast<std::int64_t>(
        change_ratio(h[i], in_y, qy[i], ratio, limit, long_enough, flags_y));
    largest_x = bits_x > largest_x ? bits_x : largest_x;
    largest_y = bits_y > largest_y ? bits_y : largest_y;
    flagged_x += flags_x;
    flagged_y += flags_y;
  }
  t = {largest_x, largest_y, flagged_x, flagged_y};
}

// test_cells over first..last of a grid numbered row by row, one row at a
// time: a row with every face on a side is read without that side's table.
[[gnu::always_inline]] inline void test_rows(const stability_test &st, int first, int last,
                                             test_sums &t) {
  const int cols = st.cols;
  for (int a = first; a <= last;) {
    const int row = (a - 1) / cols;
    const int end = std::min(last, (row + 1) * cols);
    const bool shift_x = (st.row_faces[row] & ade_every_right_face) != 0;
    const bool shift_y = row > 0 && (st.row_faces[row - 1] & ade_every_lower_face) != 0;
    // The first cell of a row is fed by no x face.
    if (shift_x && a == row * cols + 1) {
      test_cells<false, false>(st, a, a, t);
      ++a;
    }
    if (shift_x && shift_y)
      test_cells<true, true>(st, a, end, t);
    else if (shift_x)
      test_cells<true, false>(st, a, end, t);
    else if (shift_y)
      test_cells<false, true>(st, a, end, t);
    else
      test_cells<false, false>(st, a, end, t);
    a = end + 1;
  }
}

// What start_copy_body finds in a block: the cells whose depth is not a
// number or negative and those whose roughness depends on the depth; with
// the test, the largest change ratio of each direction and the changes too
// large.
struct start_counts {
  double bad = 0.0;
  double exponent = 0.0;
  double largest_x = 0.0;
  double largest_y = 0.0;
  double flagged_x = 0.0;
  double flagged_y = 0.0;
};

// Over cells first..last: 1 / n for the sweeps (when `fill_inv`), the
// counts and, with `test`, the stability test of a grid without lakes or
// boundary cells.
[[gnu::always_inline]] inline start_counts start_copy_body(const model_state &s, bool fill_inv,
                                                           const stability_test *test, int first,
                                                           int last) {
  const double *__restrict__ const h = s.ov_depth;
  const double *__restrict__ const rough = s.dist_rough;
  const double *__restrict__ const k = s.roughness_exp;
  double *__restrict__ const inv = s.ade_inv_rough;
  start_counts c;
  if (fill_inv)
    for (int i = first; i <= last; ++i) inv[i] = 1.0 / rough[i];
  // Counted in integers: a sum of doubles goes one cell after the other.
  std::int64_t bad = 0;
  std::int64_t exponent = 0;
  for (int i = first; i <= last; ++i) {
    bad += h[i] >= 0.0 ? 0 : 1;
    exponent += k[i] != 0.0 ? 1 : 0;
  }
  c.bad = static_cast<double>(bad);
  c.exponent = static_cast<double>(exponent);
  if (test == nullptr) return c;
  test_sums t;
  if (test->cols > 0)
    test_rows(*test, first, last, t);
  else
    test_cells<false, false>(*test, first, last, t);
  c.largest_x = std::bit_cast<double>(t.largest_x);
  c.largest_y = std::bit_cast<double>(t.largest_y);
  c.flagged_x = static_cast<double>(t.flagged_x);
  c.flagged_y = static_cast<double>(t.flagged_y);
  return c;
}

start_counts start_copy_base(const model_state &s, bool fill_inv, const stability_test *test,
                             int first, int last) {
  return start_copy_body(s, fill_inv, test, first, last);
}
#if defined(__x86_64__) && !defined(__AVX2__)
[[gnu::target("avx2")]] start_counts start_copy_avx2(const model_state &s, bool fill_inv,
                                                     const stability_test *test, int first,
                                                     int last) {
  return start_copy_body(s, fill_inv, test, first, last);
}
#endif
#if defined(__x86_64__) && !defined(__AVX512F__)
[[gnu::target("avx512f,avx512dq,avx512vl")]] start_counts start_copy_avx512(
    const model_state &s, bool fill_inv, const stability_test *test, int first, int last) {
  return start_copy_body(s, fill_inv, test, first, last);
}
#endif

using start_copy_fn = start_counts (*)(const model_state &, bool, const stability_test *, int, int);

// The widest form of start_copy_body the processor and the build allow.
start_copy_fn start_copy_kernel() {
  return widest_form(start_copy_base, TOLVA_AVX2_FORM(start_copy_avx2),
                     TOLVA_AVX512_FORM(start_copy_avx512));
}

// The first cell of first..last whose change ratio is `largest` (> 0).
int first_reaching(const stability_test &st, const double *q, const int *from, int first, int last,
                   double largest) {
  for (int i = first; i <= last; ++i)
    if (change_ratio(st, q, from, i) == largest) return i;
  return 0;
}

// The block's largest ratio and its first cell replace the thread's when
// larger: a thread takes its blocks in order, so an equal ratio keeps the
// earlier cell.
void take_largest(const stability_test &st, const double *q, const int *from, int first, int last,
                  double block_largest, ade_ratio_at &largest) {
  if (block_largest > largest.ratio)
    largest = ade_ratio_at{block_largest, first_reaching(st, q, from, first, last, block_largest)};
}

// The test over cells first..last: leaves out lake cells, cells of boundary
// types 2 to 5 and 9 and cells of 0.01 m or less; a change ratio is
// |dh| / (0.25 c h).
void test_block(const stability_test &st, int first, int last, ade_ratio_at &largest_x,
                ade_ratio_at &largest_y, int &flagged_x, int &flagged_y) {
  const ov_cell_kinds &kinds = st.kinds;
  for (int i = first; i <= last; ++i) {
    const double depth = st.h[i];
    if (kinds.lake(i) || !(depth > test_min_depth)) continue;
    if (kinds.boundary != nullptr && kinds.boundary[i] >= 2 &&
        (kinds.boundary[i] <= 5 || kinds.boundary[i] == 9))
      continue;
    const double allowed = st.limit * depth;
    const double dh_x = std::fabs(st.ratio * (st.qx[st.left[i]] - st.qx[i]));
    const double dh_y = std::fabs(st.ratio * (st.qy[st.above[i]] - st.qy[i]));
    // The ratio is only worked out where it may beat the largest so far.
    if (dh_x >= near_share * (largest_x.ratio * allowed)) {
      const double change = dh_x / allowed;
      if (change > largest_x.ratio) largest_x = ade_ratio_at{change, i};
    }
    if (dh_y >= near_share * (largest_y.ratio * allowed)) {
      const double change = dh_y / allowed;
      if (change > largest_y.ratio) largest_y = ade_ratio_at{change, i};
    }
    if (st.long_enough && dh_x > allowed) flagged_x = 1;
    if (st.long_enough && dh_y > allowed) flagged_y = 1;
  }
}

}  // namespace

ade_start_result ade_start_pass(model_state &s, double t, bool fill_inv) {
  ade_start_result r;
  const start_copy_fn copy = start_copy_kernel();
  const model_state &cs = s;
  const int n = s.num_cells;
  const int blocks = ov_block_count(n);
  const bool test = t > 0.0;
  stability_test st;
  st.kinds = cell_kinds(s);
  st.h = s.ov_depth;
  st.left = s.leftcon;
  st.above = s.abovecon;
  st.qx = s.ov_qx;
  st.qy = s.ov_qy;
  st.ratio = t / s.ade_cell_area;
  st.limit = stability_share * s.ade_stability_coef;
  st.long_enough = t > test_min_substep;
  if (s.ade_grid_cols > 0 && s.ade_row_faces != nullptr) {
    st.cols = s.ade_grid_cols;
    st.row_faces = s.ade_row_faces;
  }
  // Without lakes or boundary cells every cell deeper than 0.01 m is tested.
  const bool lanes = test && st.kinds.lake_mask == nullptr && st.kinds.olake == nullptr &&
                     st.kinds.boundary == nullptr;
  double bad = 0.0;
  double exponent_cells = 0.0;
  ade_ratio_at largest_x{0.0, 0};
  ade_ratio_at largest_y{0.0, 0};
  int flagged_x = 0;
  int flagged_y = 0;
  // clang-format off
#pragma omp parallel for schedule(static) default(none) shared(cs, copy, st)        \
    firstprivate(n, blocks, fill_inv, test, lanes) reduction(+ : bad, exponent_cells)     \
    reduction(max : flagged_x, flagged_y) reduction(first_max : largest_x, largest_y) \
    num_threads(ov_threads(n))
  // clang-format on
  for (int b = 0; b < blocks; ++b) {
    const int first = b * ov_block_cells + 1;
    const int last = std::min(n, first + ov_block_cells - 1);
    const start_counts c = copy(cs, fill_inv, lanes ? &st : nullptr, first, last);
    bad += c.bad;
    exponent_cells += c.exponent;
    if (lanes) {
      take_largest(st, st.qx, st.left, first, last, c.largest_x, largest_x);
      take_largest(st, st.qy, st.above, first, last, c.largest_y, largest_y);
      flagged_x = std::max(flagged_x, static_cast<int>(c.flagged_x > 0.0));
      flagged_y = std::max(flagged_y, static_cast<int>(c.flagged_y > 0.0));
    } else if (test) {
      test_block(st, first, last, largest_x, largest_y, flagged_x, flagged_y);
    }
  }
  for (int i = 1; bad > 0.0 && i <= n; ++i)
    if (!(s.ov_depth[i] >= 0.0)) {
      r.first_bad = i;
      break;
    }
  r.exponent = exponent_cells > 0.0;
  if (r.exponent && !fill_inv) {
    double *inv = s.ade_inv_rough;
    const double *rough = s.dist_rough;
    // clang-format off
#pragma omp parallel for schedule(static) default(none) shared(inv, rough) firstprivate(n) \
    num_threads(ov_threads(n))
    // clang-format on
    for (int i = 1; i <= n; ++i) inv[i] = 1.0 / rough[i];
  }
  if (!test) return r;
  r.x.flagged = flagged_x != 0;
  r.x.largest = largest_x;
  r.y.flagged = flagged_y != 0;
  r.y.largest = largest_y;
  return r;
}
