// Both sweeps of a sub-step of the adaptive ADE scheme in one pass over the
// rows, for grids whose cells are numbered row by row (ade_grid_columns) and
// whose faces are all plain: ade_row_substep. The depths between the two
// sweeps live only in a few rows kept by each thread, so a cell's depths,
// ground, roughness and neighbours come from memory once per sub-step
// instead of twice. Each thread takes runs of rows and works out again the
// rows just outside its run that the second sweep needs, so the values do
// not depend on how the rows are split; they are those of two fused sweeps
// (ade_fused_sweep) to the last bit. What a swept row books into the grid
// is stored in the face loop of a later row, where the stores go on while
// the faces are worked out; on a large grid on many threads it is written
// past the caches instead, in loops of its own.
#include <omp.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#if defined(__x86_64__)
#include <immintrin.h>
#endif

#include "overland/ade_faces.h"

namespace {

constexpr double negative_depth_stop = -1e-5;   // m: below it a depth is a failure
constexpr double small_negative_depth = -1e-8;  // m: below it a clipped depth shortens the step
constexpr double test_min_depth = 0.01;         // m: shallower cells are left out of the test

// Longest row the one-pass sub-steps take: their work rows stay in cache.
constexpr int ade_max_row_cells = 1 << 16;

enum status_code { status_ok = 0, status_large = 1, status_failed = 2 };

// The rows of the sub-step: the first cell of row r is r * cols + 1.
struct row_grid {
  const double *h_old;
  double *h_new;
  const double *z;
  const double *r;
  const double *rough;
  const int *right;
  const int *below;
  const int *row_faces;  // per row: ade_every_right_face, ade_every_lower_face
  double *vol_x;
  double *vol_y;
  double *q_x;
  double *q_y;
  double *dh;
  int n;
  int cols;
  int rows;
  double t;
  double ratio;
  double limit;  // infinite when the sub-step is too short for a change to count
  double root_dx;
  bool first_substep;
  bool write_q;
  bool write_dh;
  bool stream;  // the arrays of the grid are written past the caches
  int outlet;
  double outlet_sweep_depth;

  int first(int row) const { return row * cols + 1; }
  int length(int row) const { return std::min(cols, n - row * cols); }
  // The tables of the row's faces for plain_face_run: null where the row
  // has every face.
  const int *right_of(int row) const {
    return (row_faces[row] & ade_every_right_face) != 0 ? nullptr : right + first(row);
  }
  const int *below_of(int row) const {
    return (row_faces[row] & ade_every_lower_face) != 0 ? nullptr : below + first(row);
  }
};

// Cells that failed or counted as too large in the rows a thread did; in
// integers, so that the sums of a row go on several cells at once (a sum of
// doubles goes one cell after the other).
struct row_counts {
  std::int64_t failed = 0;
  std::int64_t large = 0;
};

// How a pass books: `carried` when the booking of a swept row goes into the
// face loop of a later row with plain stores, else in loops of its own past
// the caches (book_row); `first` and `last` say which sub-step it is.
template <bool carried_, bool first_, bool last_>
struct pass_kind {
  static constexpr bool carried = carried_;
  static constexpr bool first = first_;
  static constexpr bool last = last_;
};
using streamed_pass = pass_kind<false, false, false>;  // first and last read from the grid

// The booking of one swept row that a later face loop stores: the face
// volumes, on the last sub-step the faces, and for the second sweep of the
// sub-step the depth changes (on the last) and the new depths. Written in
// the loop that works out other faces, the stores go on while it computes;
// after a loop of their own they would wait for memory. len 0: none.
struct row_carry {
  const double *q_in = nullptr;
  const double *q_out = nullptr;
  const double *depths = nullptr;
  double *vol = nullptr;
  double *q = nullptr;
  double *dh = nullptr;
  double *h_new = nullptr;
  int len = 0;
};

// The carry of the sweep of row `row` with faces q_in and q_out (and, for
// the second sweep, its new depths).
inline row_carry carry_of(const row_grid &g, int row, const double *q_in, const double *q_out,
                          double *vol, double *q, const double *depths) {
  const int a = g.first(row);
  return {q_in, q_out, depths, vol + a, q + a, g.dh + a, g.h_new + a, g.length(row)};
}

// Cell k of a carry. The pointers are those of the calling loop, whose own
// promise that they do not overlap holds here.
template <class K, bool second>
[[gnu::always_inline]] inline void carry_cell(int k, double t, double ratio, const double *q_in,
                                              const double *q_out, const double *depths,
                                              double *vol, double *q, double *dh, double *h_new) {
  if constexpr (K::first)
    vol[k] = q_out[k] * t;
  else
    vol[k] = vol[k] + q_out[k] * t;
  if constexpr (K::last) q[k] = q_out[k];
  if constexpr (K::last && second) dh[k] = (q_in[k] - q_out[k]) * ratio;
  if constexpr (second) h_new[k] = depths[k];
}

// Cells from..len-1 of a carry, every array its own.
template <class K, bool second>
[[gnu::always_inline]] inline void carry_run(int from, int len, double t, double ratio,
                                             const double *__restrict__ q_in,
                                             const double *__restrict__ q_out,
                                             const double *__restrict__ depths,
                                             double *__restrict__ vol, double *__restrict__ q,
                                             double *__restrict__ dh, double *__restrict__ h_new) {
  for (int k = from; k < len; ++k)
    carry_cell<K, second>(k, t, ratio, q_in, q_out, depths, vol, q, dh, h_new);
}

// Cells from..len-1 of a carry on their own.
template <class K, bool second>
[[gnu::always_inline]] inline void store_carry(const row_grid &g, const row_carry &c, int from) {
  carry_run<K, second>(from, c.len, g.t, g.ratio, c.q_in, c.q_out, c.depths, c.vol, c.q, c.dh,
                       c.h_new);
}

// The loop of face_run_carrying, every array its own; `every` when the run
// has every face, and its table is not read.
template <class K, bool second, bool every>
[[gnu::always_inline]] inline void faces_and_carry(
    int both, double root_dx, double t, double ratio, const double *__restrict__ hi_row,
    const double *__restrict__ zi_row, const double *__restrict__ ri_row,
    const double *__restrict__ ni_row, const double *__restrict__ hj_row,
    const double *__restrict__ zj_row, const double *__restrict__ rj_row,
    const double *__restrict__ nj_row, const int *__restrict__ to, double *__restrict__ out,
    const double *__restrict__ q_in, const double *__restrict__ q_out,
    const double *__restrict__ depths, double *__restrict__ vol, double *__restrict__ q,
    double *__restrict__ dh, double *__restrict__ h_new) {
  for (int k = 0; k < both; ++k) {
    out[k] =
        ade_detail::plain_face_lane(hi_row[k], zi_row[k], ri_row[k], ni_row[k], hj_row[k],
                                    zj_row[k], rj_row[k], nj_row[k], every || to[k] != 0, root_dx);
    carry_cell<K, second>(k, t, ratio, q_in, q_out, depths, vol, q, dh, h_new);
  }
}

// plain_face_run with a carry stored in the same loop over the cells both
// share, each on its own past them.
template <class K, bool second>
[[gnu::always_inline]] inline void face_run_carrying(const row_grid &g, const double *hi_row,
                                                     const double *zi_row, const double *ri_row,
                                                     const double *ni_row, const double *hj_row,
                                                     const double *zj_row, const double *rj_row,
                                                     const double *nj_row, const int *to, int len,
                                                     double *out, const row_carry &c) {
  const int both = std::min(len, c.len);
  if (to == nullptr)
    faces_and_carry<K, second, true>(both, g.root_dx, g.t, g.ratio, hi_row, zi_row, ri_row, ni_row,
                                     hj_row, zj_row, rj_row, nj_row, to, out, c.q_in, c.q_out,
                                     c.depths, c.vol, c.q, c.dh, c.h_new);
  else
    faces_and_carry<K, second, false>(both, g.root_dx, g.t, g.ratio, hi_row, zi_row, ri_row, ni_row,
                                      hj_row, zj_row, rj_row, nj_row, to, out, c.q_in, c.q_out,
                                      c.depths, c.vol, c.q, c.dh, c.h_new);
  if (both < len)
    ade_detail::plain_face_run(hi_row + both, zi_row + both, ri_row + both, ni_row + both,
                               hj_row + both, zj_row + both, rj_row + both, nj_row + both,
                               to == nullptr ? nullptr : to + both, len - both, g.root_dx,
                               out + both);
  store_carry<K, second>(g, c, both);
}

// The right faces of row `row` from its depths h (h[k] the k-th cell),
// storing the carry c on a carried pass.
template <class K = streamed_pass, bool second = false>
[[gnu::always_inline]] inline void x_faces(const row_grid &g, int row, const double *h, double *out,
                                           const row_carry &c = {}) {
  const int a = g.first(row);
  const int len = g.length(row);
  // The last cell of a row has no right neighbour.
  if constexpr (K::carried)
    face_run_carrying<K, second>(g, h, g.z + a, g.r + a, g.rough + a, h + 1, g.z + a + 1,
                                 g.r + a + 1, g.rough + a + 1, g.right_of(row), len - 1, out, c);
  else
    ade_detail::plain_face_run(h, g.z + a, g.r + a, g.rough + a, h + 1, g.z + a + 1, g.r + a + 1,
                               g.rough + a + 1, g.right_of(row), len - 1, g.root_dx, out);
  out[len - 1] = 0.0;
}

// The lower faces of row `row` from its depths h and those of the next row
// below (h_below, k-th cell under the k-th), storing the carry c on a
// carried pass.
template <class K = streamed_pass, bool second = false>
[[gnu::always_inline]] inline void y_faces(const row_grid &g, int row, const double *h,
                                           const double *h_below, double *out,
                                           const row_carry &c = {}) {
  const int a = g.first(row);
  const int len = g.length(row);
  const int b = a + g.cols;  // read only where the row below exists
  // Cells without a row below have no lower neighbour.
  const int lanes = row + 1 < g.rows ? std::min(len, g.length(row + 1)) : 0;
  if constexpr (K::carried) {
    if (lanes > 0)
      face_run_carrying<K, second>(g, h, g.z + a, g.r + a, g.rough + a, h_below, g.z + b, g.r + b,
                                   g.rough + b, g.below_of(row), lanes, out, c);
    else
      store_carry<K, second>(g, c, 0);
  } else if (lanes > 0) {
    ade_detail::plain_face_run(h, g.z + a, g.r + a, g.rough + a, h_below, g.z + b, g.r + b,
                               g.rough + b, g.below_of(row), lanes, g.root_dx, out);
  }
  for (int k = lanes; k < len; ++k) out[k] = 0.0;
}

// The depths after one sweep of the cells of row `row` (start depths h,
// faces feeding them q_in, faces out q_out) into h_out. With `counts` the
// changes are tested and counted; the outlet is tested against its depth
// after the last accepted sweep when `outlet_test`.
[[gnu::always_inline]] inline void update_row(const row_grid &g, int row, const double *h,
                                              const double *q_in, const double *q_out,
                                              double *h_out, row_counts *counts, bool outlet_test) {
  const int len = g.length(row);
  const double ratio = g.ratio;
  const double limit = g.limit;
  std::int64_t failed = 0;
  std::int64_t large = 0;
  for (int k = 0; k < len; ++k) {
    const double hi = h[k];
    const double dh = (q_in[k] - q_out[k]) * ratio;
    const double depth = hi + dh;
    failed += ((depth != depth) | (depth < negative_depth_stop)) ? 1 : 0;
    const double tested = hi > test_min_depth ? hi : std::numeric_limits<double>::infinity();
    large += ((depth < small_negative_depth) | (std::fabs(dh) > limit * tested)) ? 1 : 0;
    h_out[k] = depth < 0.0 ? 0.0 : depth;
  }
  if (counts == nullptr) return;
  const int o = g.outlet - g.first(row);
  if (outlet_test && o >= 0 && o < len) {
    const double dh = (q_in[o] - q_out[o]) * ratio;
    const auto too_large = [&](double accepted) {
      return accepted > test_min_depth && std::fabs(dh) > limit * accepted;
    };
    large += (too_large(g.outlet_sweep_depth) ? 1 : 0) - (too_large(h[o]) ? 1 : 0);
  }
  counts->failed += failed;
  counts->large += large;
}

// Writes a row of values into an array of the grid: value k is one(k), and
// pair(k) gives values k and k + 1 at once. On a large grid with `stream`,
// past the caches: a line the sub-step writes whole is not read first, and
// the depths and faces a sub-step leaves would not stay in cache for the
// next one anyway.
template <class pair_of, class one_of>
[[gnu::always_inline]] inline void put_values(int len, double *__restrict__ to, bool stream,
                                              pair_of pair, one_of one) {
#if defined(__x86_64__)
  if (stream) {
    int k = 0;
    if (len > 0 && (reinterpret_cast<std::uintptr_t>(to) & 15) != 0) {
      to[0] = one(0);
      k = 1;
    }
    // Four pairs at a time: the stores are the loop's work, not its count.
    for (; k + 7 < len; k += 8) {
      _mm_stream_pd(to + k, pair(k));
      _mm_stream_pd(to + k + 2, pair(k + 2));
      _mm_stream_pd(to + k + 4, pair(k + 4));
      _mm_stream_pd(to + k + 6, pair(k + 6));
    }
    for (; k + 1 < len; k += 2) _mm_stream_pd(to + k, pair(k));
    if (k < len) to[k] = one(k);
    return;
  }
#else
  (void)pair;
#endif
  for (int k = 0; k < len; ++k) to[k] = one(k);
}

// The pair of put_values from an expression in k; without x86 there is none.
#if defined(__x86_64__)
#define TOLVA_PAIR(expr) [&](int k) { return expr; }
#else
#define TOLVA_PAIR(expr) 0
#endif

// Copies a row into an array of the grid.
[[gnu::always_inline]] inline void put_row(const double *__restrict__ from, int len,
                                           double *__restrict__ to, bool stream) {
  put_values(len, to, stream, TOLVA_PAIR(_mm_loadu_pd(from + k)), [&](int k) { return from[k]; });
}

// Makes the rows put past the caches visible before other threads read them.
inline void finish_rows(bool stream) {
#if defined(__x86_64__)
  if (stream) _mm_sfence();
#endif
  (void)stream;
}

// The face volumes, the kept faces and the depth changes of a sweep of one
// row that the thread owns, each written straight from the faces.
[[gnu::always_inline]] inline void book_row(const row_grid &g, int row,
                                            const double *__restrict__ q_in,
                                            const double *__restrict__ q_out, double *vol,
                                            double *q, bool write_dh) {
  const int a = g.first(row);
  const int len = g.length(row);
  double *__restrict__ const v = vol + a;
  const double t = g.t;
  if (g.first_substep) {
#if defined(__x86_64__)
    const __m128d tt = _mm_set1_pd(t);
#endif
    put_values(len, v, g.stream, TOLVA_PAIR(_mm_mul_pd(_mm_loadu_pd(q_out + k), tt)),
               [&](int k) { return q_out[k] * t; });
  } else {
    for (int k = 0; k < len; ++k) v[k] = v[k] + q_out[k] * t;
  }
  if (g.write_q) put_row(q_out, len, q + a, g.stream);
  if (write_dh) {
    const double ratio = g.ratio;
#if defined(__x86_64__)
    const __m128d rr = _mm_set1_pd(ratio);
#endif
    put_values(
        len, g.dh + a, g.stream,
        TOLVA_PAIR(_mm_mul_pd(_mm_sub_pd(_mm_loadu_pd(q_in + k), _mm_loadu_pd(q_out + k)), rr)),
        [&](int k) { return (q_in[k] - q_out[k]) * ratio; });
  }
}

// Work rows of a thread: three rows of depths between the sweeps, the lower
// faces of the row above (those that feed the current row) and of the
// current row, and the right faces after a 0 that feeds the first cell.
// A face the grid does not have is 0 (ade_grid_columns asks each cell's
// tables to agree with its neighbours'), so a cell is fed by the face of
// the cell before or above it without looking at its own table.
struct row_work {
  double *mid[3];
  double *qy_above;
  double *qy;
  double *qx;
  double *depths;  // the new depths of a row, on their way
  explicit row_work(double *w, int cols) {
    for (double *&m : mid) {
      m = w;
      w += cols;
    }
    qy_above = w;
    qy = w + cols;
    qx = w + 2 * cols;
    depths = w + 3 * cols + 1;
  }
};

// The x sweep of row `row` from the start depths into `h_out`, storing the
// carry c on a carried pass; counted when the thread owns the row, and then
// booked unless the pass carries its booking into a later face loop.
template <class K, bool counted, bool second = false>
[[gnu::always_inline]] inline void x_sweep_row(const row_grid &g, int row, const double *h,
                                               double *h_out, row_work &w, row_counts &c,
                                               bool first_sweep, const row_carry &carry = {}) {
  double *const qx = w.qx + 1;  // qx[-1] = 0 feeds the first cell
  x_faces<K, second>(g, row, h, qx, carry);
  update_row(g, row, h, qx - 1, qx, h_out, counted ? &c : nullptr, first_sweep);
  if (counted && !K::carried)
    book_row(g, row, qx - 1, qx, g.vol_x, g.q_x, g.write_dh && !first_sweep);
}

// The booking of the x sweep of row `row` just done, to carry.
inline row_carry x_carry(const row_grid &g, int row, const row_work &w, const double *depths) {
  return carry_of(g, row, w.qx, w.qx + 1, g.vol_x, g.q_x, depths);
}

// The y sweep of row `row` from the depths h_mid (this row) and h_below,
// with the lower faces of the row above in w.qy_above; leaves the row's own
// lower faces in w.qy.
template <class K, bool second = false>
[[gnu::always_inline]] inline void y_sweep_row(const row_grid &g, int row, const double *h,
                                               const double *h_below, double *h_out, row_work &w,
                                               row_counts &c, bool first_sweep,
                                               const row_carry &carry = {}) {
  y_faces<K, second>(g, row, h, h_below, w.qy, carry);
  update_row(g, row, h, w.qy_above, w.qy, h_out, &c, first_sweep);
  if (!K::carried) book_row(g, row, w.qy_above, w.qy, g.vol_y, g.q_y, g.write_dh && !first_sweep);
}

// The booking of the y sweep of row `row` just done, to carry.
inline row_carry y_carry(const row_grid &g, int row, const row_work &w, const double *depths) {
  return carry_of(g, row, w.qy_above, w.qy, g.vol_y, g.q_y, depths);
}

// Rows r0..r1, x sweep first: the x sweep runs a row ahead of the y sweep,
// which needs the depths of the rows above and below. On a carried pass the
// x booking of a row goes into the y faces of the row above, and the y
// booking with the new depths into the x faces two rows on: each is stored
// before the work rows it reads are used again.
template <class K>
[[gnu::always_inline]] inline row_counts x_first_rows(const row_grid &g, int r0, int r1,
                                                      row_work &w) {
  row_counts c;
  const auto mid = [&](int row) { return w.mid[row % 3]; };
  if (r0 > 0) x_sweep_row<K, false>(g, r0 - 1, g.h_old + g.first(r0 - 1), mid(r0 - 1), w, c, true);
  x_sweep_row<K, true>(g, r0, g.h_old + g.first(r0), mid(r0), w, c, true);
  if constexpr (K::carried) store_carry<K, false>(g, x_carry(g, r0, w, nullptr), 0);
  if (r0 > 0)
    y_faces(g, r0 - 1, mid(r0 - 1), mid(r0), w.qy_above);
  else
    std::fill(w.qy_above, w.qy_above + g.cols, 0.0);  // the first row is fed by no face
  row_carry y_pending;                                // the y booking of the row before
  for (int row = r0; row <= r1; ++row) {
    row_carry x_pending;
    if (row + 1 < g.rows) {
      const double *h = g.h_old + g.first(row + 1);
      if (row + 1 <= r1) {
        x_sweep_row<K, true, true>(g, row + 1, h, mid(row + 1), w, c, true, y_pending);
        if constexpr (K::carried) x_pending = x_carry(g, row + 1, w, nullptr);
      } else {
        x_sweep_row<K, false, true>(g, row + 1, h, mid(row + 1), w, c, true, y_pending);
      }
    } else if constexpr (K::carried) {
      store_carry<K, true>(g, y_pending, 0);
    }
    y_sweep_row<K, false>(g, row, mid(row), mid(row + 1), w.depths, w, c, false, x_pending);
    if constexpr (K::carried)
      y_pending = y_carry(g, row, w, w.depths);
    else
      put_row(w.depths, g.length(row), g.h_new + g.first(row), g.stream);
    std::swap(w.qy_above, w.qy);
  }
  if constexpr (K::carried) store_carry<K, true>(g, y_pending, 0);
  return c;
}

// Rows r0..r1, y sweep first: each row's y sweep from the start depths, then
// its x sweep from the row just swept. On a carried pass the y booking of a
// row goes into its x faces, and the x booking with the new depths into the
// y faces of the next row.
template <class K>
[[gnu::always_inline]] inline row_counts y_first_rows(const row_grid &g, int r0, int r1,
                                                      row_work &w) {
  row_counts c;
  if (r0 > 0)
    y_faces(g, r0 - 1, g.h_old + g.first(r0 - 1), g.h_old + g.first(r0), w.qy_above);
  else
    std::fill(w.qy_above, w.qy_above + g.cols, 0.0);
  row_carry x_pending;  // the x booking of the row before
  for (int row = r0; row <= r1; ++row) {
    const double *h = g.h_old + g.first(row);
    const double *h_below = row + 1 < g.rows ? g.h_old + g.first(row + 1) : h;
    y_sweep_row<K, true>(g, row, h, h_below, w.mid[0], w, c, true, x_pending);
    row_carry y_booking;
    if constexpr (K::carried) y_booking = y_carry(g, row, w, nullptr);
    x_sweep_row<K, true, false>(g, row, w.mid[0], w.depths, w, c, false, y_booking);
    if constexpr (K::carried)
      x_pending = x_carry(g, row, w, w.depths);
    else
      put_row(w.depths, g.length(row), g.h_new + g.first(row), g.stream);
    std::swap(w.qy_above, w.qy);
  }
  if constexpr (K::carried) store_carry<K, true>(g, x_pending, 0);
  return c;
}

template <class K>
[[gnu::always_inline]] inline row_counts rows_of(const row_grid &g, bool x_first, int r0, int r1,
                                                 row_work &w) {
  return x_first ? x_first_rows<K>(g, r0, r1, w) : y_first_rows<K>(g, r0, r1, w);
}

[[gnu::always_inline]] inline int rows_body(const row_grid &g, bool x_first, int r0, int r1,
                                            double *work) {
  row_work w(work, g.cols);
  w.qx[0] = 0.0;
  row_counts c;
  // A carried pass books the faces and the depth changes together on the
  // last sub-step, as the adaptive step asks.
  if (g.stream || g.write_q != g.write_dh)
    c = rows_of<streamed_pass>(g, x_first, r0, r1, w);
  else if (g.first_substep)
    c = g.write_q ? rows_of<pass_kind<true, true, true>>(g, x_first, r0, r1, w)
                  : rows_of<pass_kind<true, true, false>>(g, x_first, r0, r1, w);
  else
    c = g.write_q ? rows_of<pass_kind<true, false, true>>(g, x_first, r0, r1, w)
                  : rows_of<pass_kind<true, false, false>>(g, x_first, r0, r1, w);
  finish_rows(g.stream);
  if (c.failed > 0) return status_failed;
  return c.large > 0 ? status_large : status_ok;
}

// rows_body for the base instructions, AVX2 and AVX-512: the same operations
// in the same order, so the same values (the build turns contraction off).
int rows_base(const row_grid &g, bool x_first, int r0, int r1, double *work) {
  return rows_body(g, x_first, r0, r1, work);
}
#if defined(__x86_64__) && !defined(__AVX2__)
[[gnu::target("avx2")]] int rows_avx2(const row_grid &g, bool x_first, int r0, int r1,
                                      double *work) {
  return rows_body(g, x_first, r0, r1, work);
}
#endif
#if defined(__x86_64__) && !defined(__AVX512F__)
[[gnu::target("avx512f,avx512dq,avx512vl")]] int rows_avx512(const row_grid &g, bool x_first,
                                                             int r0, int r1, double *work) {
  return rows_body(g, x_first, r0, r1, work);
}
#endif

using rows_fn = int (*)(const row_grid &, bool, int, int, double *);

rows_fn rows_kernel() {
  return widest_form(rows_base, TOLVA_AVX2_FORM(rows_avx2), TOLVA_AVX512_FORM(rows_avx512));
}

}  // namespace

int ade_grid_columns(const model_state &s) {
  const int n = s.num_cells;
  int cols = n;
  for (int i = 1; i <= n; ++i)
    if (s.belowcon[i] != 0) {
      cols = s.belowcon[i] - i;
      break;
    }
  if (cols < 1 || cols > ade_max_row_cells) return -1;
  bool rows = true;
  for (int i = 1; i <= n && rows; ++i) {
    const bool row_end = i % cols == 0;
    const bool row_start = (i - 1) % cols == 0;
    const int right = s.rightcon[i];
    const int left = s.leftcon[i];
    const int below = s.belowcon[i];
    const int above = s.abovecon[i];
    // Each face is named from both sides or from neither.
    rows = (right == 0 || (right == i + 1 && !row_end && right <= n)) &&
           (left == 0 || (left == i - 1 && !row_start)) &&
           (below == 0 || (below == i + cols && below <= n)) &&
           (above == 0 || (above == i - cols && above >= 1)) &&
           (left == 0) == (i == 1 || s.rightcon[i - 1] != i) &&
           (above == 0) == (i <= cols || s.belowcon[i - cols] != i);
  }
  return rows ? cols : -1;
}

void ade_row_face_flags(const model_state &s, int cols, int *flags) {
  const int n = s.num_cells;
  const int rows = (n + cols - 1) / cols;
  for (int row = 0; row < rows; ++row) {
    const int a = row * cols + 1;
    const int len = std::min(cols, n - row * cols);
    // The last cell of a row has no right face; cells past the end of the
    // row below have no lower one.
    const int lanes = row + 1 < rows ? std::min(len, n - (row + 1) * cols) : 0;
    bool right = true;
    bool below = true;
    for (int k = 0; k + 1 < len; ++k) right = right && s.rightcon[a + k] != 0;
    for (int k = 0; k < lanes; ++k) below = below && s.belowcon[a + k] != 0;
    flags[row] = (right ? ade_every_right_face : 0) | (below ? ade_every_lower_face : 0);
  }
}

int ade_row_substep(model_state &s, const ade_sweep_plan &plan, bool x_first) {
  row_grid g;
  g.h_old = plan.h_old;
  g.h_new = plan.h_new;
  g.z = s.ground_elev;
  g.r = s.retent_dep;
  g.rough = s.dist_rough;
  g.right = s.rightcon;
  g.below = s.belowcon;
  g.row_faces = s.ade_row_faces;
  g.vol_x = s.ov_flow_vol_x;
  g.vol_y = s.ov_flow_vol_y;
  g.q_x = s.ov_qx;
  g.q_y = s.ov_qy;
  g.dh = s.ov_dh;
  g.n = s.num_cells;
  g.cols = s.ade_grid_cols;
  g.rows = (g.n + g.cols - 1) / g.cols;
  g.t = plan.t;
  g.ratio = plan.ratio;
  g.limit = plan.long_enough ? plan.limit : std::numeric_limits<double>::infinity();
  g.root_dx = std::sqrt(s.cell_size);
  g.first_substep = plan.first_substep;
  g.write_q = plan.write_q;
  g.write_dh = plan.write_dh;
  g.outlet = plan.outlet;
  g.outlet_sweep_depth = plan.outlet_sweep_depth;

  const rows_fn body = rows_kernel();
  const int threads = std::min(ov_threads(g.n), s.ade_row_threads);
  g.stream = g.n >= ade_stream_min_cells && threads >= ade_stream_min_threads;
  // Runs of rows: one per thread would leave a slow thread's rows to the
  // end, so several; on one thread one run, with no rows worked out twice.
  const int runs = ov_cursor::ov_blocks_alone
                       ? g.rows
                       : std::min(g.rows, threads == 1 ? 1 : threads * ov_runs_per_thread);
  const int rows = g.rows;
  double *const work = s.ade_row_work;
  const long slots = ade_row_slots(g.cols);
  int status = status_ok;
  // clang-format off
#pragma omp parallel num_threads(threads) default(none) shared(g, body) \
    firstprivate(runs, rows, work, slots, x_first) reduction(max : status)
  // clang-format on
  {
    double *const own = work + omp_get_thread_num() * slots;
#pragma omp for schedule(dynamic, 1) nowait
    for (int run = 0; run < runs; ++run) {
      const int r0 = static_cast<int>(static_cast<long>(rows) * run / runs);
      const int r1 = static_cast<int>(static_cast<long>(rows) * (run + 1) / runs) - 1;
      if (r1 >= r0) status = std::max(status, body(g, x_first, r0, r1, own));
    }
  }
  return status;
}
