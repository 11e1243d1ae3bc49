// Line relaxation of the five-point groundwater equations: gw_lsor_sweeps,
// and lsor_layout, which puts the cells in line order once per run. The lines
// (grid rows or columns) are relaxed in zebra order: every other line at once,
// then the lines between them with the new heads, so that the lines of one
// colour are solved side by side and no line's result depends on how the
// lines are shared out. Passes go in groups: each thread carries the passes
// of a group down a tile of lines together while its lines stay in the
// cache, the tiles side by side. A line's equations are formed, its
// tridiagonal eliminated, where the group first reaches it, into a ring of
// lines that the thread keeps while the group's wavefront holds the line, so
// that the memory carries only the transmissivities, storage terms and heads
// of the cells. The groups of a call, and the Picard iterations it may take
// in turn, run in one parallel region.
#include "soil/groundwater_solver.h"

#include <omp.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <thread>
#include <utility>
#include <vector>

namespace gw_detail {

namespace {

constexpr int max_group = 8;  // passes a group takes at most
constexpr int max_half_passes = 2 * max_group;
// Lines a thread holds at once: 2H - 1 in a tile's wavefront.
constexpr int ring_lines = 2 * max_half_passes;
// Lines of heads a thread keeps to undo what it relaxed ahead of the decision
// on the next group: at most 3H - 6 with H half-passes.
constexpr int undo_lines = 3 * max_half_passes;
constexpr int scratch_lines = 4 + undo_lines;  // per thread: two right-hand sides, two face rows
constexpr int no_line = 1 << 30;
constexpr unsigned char has_prev = 1;  // the previous slot of the line is the cell's neighbour
constexpr unsigned char has_next = 2;  // the next slot of the line is the cell's neighbour

struct line_store;

// What the relaxation of one call reads and writes; slots are in line order.
struct lsor_view {
  const int *first;  // first slot of each line
  const int *cell;   // cell of each slot
  const lsor_link *link;
  const lsor_link *step;  // per line: slots to the neighbours, lo -1 where they differ
  const unsigned char *sides;
  int lines;
  int stride;  // cells of the longest line
  bool rows;
  bool in_place;  // slots are the cells in their own order
  // The equations of the sub-step, by cell.
  const int *code;
  double *tx;  // transmissivity, formed from the heads by the first group of the call
  const double *poro, *sink, *start, *dx, *dy;
  // The first group forms the transmissivities from the heads and these, line
  // by line.
  const double *bottom, *ksat;
  // Heads the iterate began from, null where they are the sub-step's start
  // heads (`start`), which the first iterate of a sub-step then reads for them.
  double *iter_head;
  double *iterate_heads;  // where the later iterates keep them
  bool transmissivities;
  // Where a thread forms the next iterate's first lines ahead of the decision
  // on it, their transmissivities and start heads, by cell.
  double *tx_ahead, *iter_head_ahead;
  double along, across;  // cell length along the lines and across them, m, when uniform
  double per_d;          // 1 / sub-step, 1/s
  void (*form)(const lsor_view &, line_store &, int);     // lines taken in ascending order
  void (*form_up)(const lsor_view &, line_store &, int);  // lines taken in descending order
  // The relaxation.
  double *head;
  double relax;
  int first_colour;  // parity of the lines the first half-pass takes
  int half_passes;   // half-passes of the group, two per pass
  lsor_factors *rings;
  lsor_back *rings_back;
  double *scratch;
  double *pace;  // per thread: seconds a unit of tile work took in the groups before
};

// A thread's ring of line equations and its scratch lines.
struct line_store {
  lsor_factors *ring;
  lsor_back *ring_back;
  int stride;
  double *y1, *y2;  // eliminated right-hand sides of two lines
  // Faces with the line formed next, by slot of that line: lo_faces holds
  // line faces_for's faces with the line before it (lines taken in ascending
  // order), or line faces_up_for's with the line after it (descending).
  double *lo_faces, *hi_faces;
  int faces_for = 0;
  int faces_up_for = 0;
  double *undo;                  // heads of the lines relaxed ahead, in the order taken
  int held[ring_lines];          // line whose equations each place of the ring holds
  long formed = 0, relaxed = 0;  // lines formed and relaxed
  line_store(const lsor_view &v, int thread) {
    const std::size_t line = static_cast<std::size_t>(v.stride);
    ring = v.rings + static_cast<std::size_t>(thread) * ring_lines * line;
    ring_back = v.rings_back + static_cast<std::size_t>(thread) * ring_lines * line;
    stride = v.stride;
    double *const w = v.scratch + static_cast<std::size_t>(thread) * scratch_lines * line;
    y1 = w;
    y2 = w + line;
    lo_faces = w + 2 * line;
    hi_faces = w + 3 * line;
    undo = w + 4 * line;
    std::fill(held, held + ring_lines, no_line);
  }
  lsor_factors *row(int k) const {
    return ring + static_cast<std::size_t>(k % ring_lines) * stride;
  }
  lsor_back *back(int k) const {
    return ring_back + static_cast<std::size_t>(k % ring_lines) * stride;
  }
};

// Largest change and the first line that gave a head that is not a number,
// per pass of a group.
struct group_record {
  double largest[max_group];
  int bad_line[max_group];
  double moved;  // largest change of a head over the group's passes and those before it in the call
  void clear() {
    moved = 0.0;
    for (int q = 0; q < max_group; ++q) {
      largest[q] = 1e-20;
      bad_line[q] = no_line;
    }
  }
  void note(int q, int line, double change) {
    if (std::isnan(change))
      bad_line[q] = std::min(bad_line[q], line);
    else if (change > largest[q])
      largest[q] = change;
  }
  void add(const group_record &o) {
    moved = std::max(moved, o.moved);
    for (int q = 0; q < max_group; ++q) {
      largest[q] = std::max(largest[q], o.largest[q]);
      bad_line[q] = std::min(bad_line[q], o.bad_line[q]);
    }
  }
};

// The five-point equations of the cells of line k over a sub-step, the
// storage term from the head at the sub-step start, with the line's
// tridiagonal eliminated, into the thread's ring. Where every cell has the
// same lengths a face is the same from both its cells, so each is worked out
// once: the one with the next cell of the line for both, the one with the
// next line kept for that line when it is formed next.
template <bool in_place, bool uniform, bool stepped, bool descending>
void form_line_as(const lsor_view &v, line_store &w, int k) {
  const int a = v.first[k], z = v.first[k + 1] - 1;
  const lsor_link st = v.step[k];
  // First slot of the line whose faces with this one are kept for it.
  const int kept_first = descending ? (k > 1 ? v.first[k - 1] : a) : z + 1;
  lsor_factors *const f = w.row(k);
  lsor_back *const fb = w.back(k);
  const bool known = uniform && (descending ? w.faces_up_for == k : w.faces_for == k);
  const double *const lo_faces = w.lo_faces;
  double *const hi_faces = w.hi_faces;
  const auto cell_of = [&v](int j) { return in_place ? j : v.cell[j]; };
  double inv_prev = 0.0, sup_prev = 0.0;
  double face_prev = 0.0;  // face with the previous cell of the line
  for (int j = a; j <= z; ++j) {
    const int c = cell_of(j);
    const lsor_link l = stepped ? lsor_link{j - st.lo, j + st.hi} : v.link[j];
    const unsigned char sd = v.sides[j];
    const double t = v.tx[c];
    double prev = 0.0, next = 0.0, lo = 0.0, hi = 0.0;
    if constexpr (uniform) {
      prev = face_prev;
      next = (sd & has_next) ? face(t, v.tx[cell_of(j + 1)], v.along, v.along) : 0.0;
      face_prev = next;
      if constexpr (descending) {
        if (l.hi != j)
          hi = known ? lo_faces[j - a] : face(t, v.tx[cell_of(l.hi)], v.across, v.across);
        if (l.lo != j) {
          lo = face(t, v.tx[cell_of(l.lo)], v.across, v.across);
          hi_faces[l.lo - kept_first] = lo;
        }
      } else {
        if (l.lo != j)
          lo = known ? lo_faces[j - a] : face(t, v.tx[cell_of(l.lo)], v.across, v.across);
        if (l.hi != j) {
          hi = face(t, v.tx[cell_of(l.hi)], v.across, v.across);
          hi_faces[l.hi - kept_first] = hi;
        }
      }
    } else if (!fixed_head(v.code[c])) {
      // Above, below, left and right as the grid has them.
      const int pc = (sd & has_prev) ? cell_of(j - 1) : 0,
                nc = (sd & has_next) ? cell_of(j + 1) : 0;
      const int lc = l.lo != j ? cell_of(l.lo) : 0, hc = l.hi != j ? cell_of(l.hi) : 0;
      const int up = v.rows ? lc : pc, dn = v.rows ? hc : nc;
      const int le = v.rows ? pc : lc, ri = v.rows ? nc : hc;
      const double fa = up > 0 ? face(t, v.tx[up], v.dy[c], v.dy[up]) : 0.0;
      const double fb = dn > 0 ? face(t, v.tx[dn], v.dy[c], v.dy[dn]) : 0.0;
      const double fl = le > 0 ? face(t, v.tx[le], v.dx[c], v.dx[le]) : 0.0;
      const double fr = ri > 0 ? face(t, v.tx[ri], v.dx[c], v.dx[ri]) : 0.0;
      prev = v.rows ? fl : fa;
      next = v.rows ? fr : fb;
      lo = v.rows ? fa : fl;
      hi = v.rows ? fb : fr;
    }
    double diag = 1.0, rhs = v.start[c], sub = 0.0, sup = 0.0, lo_coef = 0.0, hi_coef = 0.0;
    if (!fixed_head(v.code[c])) {
      const double store = v.poro[c] * v.per_d;
      // Summed above, below, left, right, as the grid has them.
      diag = v.rows ? -(lo + hi + prev + next + store) : -(prev + next + lo + hi + store);
      rhs = v.sink[c] - store * v.start[c];
      sub = prev;
      sup = next;
      lo_coef = lo;
      hi_coef = hi;
    }
    const double m = sub * inv_prev;
    const double i_pivot = 1.0 / (diag - m * sup_prev);
    f[j - a] = lsor_factors{m, rhs, lo_coef, hi_coef};
    fb[j - a] = lsor_back{i_pivot, j == z ? 0.0 : sup * i_pivot};
    inv_prev = i_pivot;
    sup_prev = sup;
  }
  if constexpr (uniform) {
    std::swap(w.lo_faces, w.hi_faces);
    w.faces_for = descending ? no_line : k + 1;
    w.faces_up_for = descending ? k - 1 : no_line;
  }
}

// A line whose cells all have their neighbours the same number of slots away
// reads no slot's neighbours.
template <bool in_place, bool uniform, bool up>
void form_line(const lsor_view &v, line_store &w, int k) {
  if (v.step[k].lo >= 0)
    form_line_as<in_place, uniform, true, up>(v, w, k);
  else
    form_line_as<in_place, uniform, false, up>(v, w, k);
}

// Forms line k unless the ring still holds its equations from an earlier
// group of the call (they do not change within a call).
void form_once(const lsor_view &v, line_store &w, int k, bool up) {
  int &held = w.held[k % ring_lines];
  if (held == k) return;
  (up ? v.form_up : v.form)(v, w, k);
  held = k;
  ++w.formed;
}

// Transmissivity of the cells of line k from their heads, which are kept as
// the start of the iterate; the heads must not have moved in the iterate yet.
template <bool in_place>
void line_transmissivity_as(const lsor_view &v, int k) {
  for (int j = v.first[k]; j < v.first[k + 1]; ++j) {
    const int c = in_place ? j : v.cell[j];
    const double h = v.head[j];
    if (v.iter_head != nullptr) v.iter_head[c] = h;
    const double b = h - v.bottom[c];
    const double thick = b > head_floor ? b : head_floor;  // a head that is not a number too
    v.tx[c] = thick * v.ksat[c];  // one conductivity along and across the rows
  }
}

// Largest change of the heads of line k since the iterate began.
template <bool in_place>
double line_moved_as(const lsor_view &v, int k) {
  const double *const began = v.iter_head != nullptr ? v.iter_head : v.start;
  double largest = 0.0;
  for (int j = v.first[k]; j < v.first[k + 1]; ++j)
    largest = std::max(largest, std::fabs(v.head[j] - began[in_place ? j : v.cell[j]]));
  return largest;
}

// Cells numbered in line order read no slot's cell.
void line_transmissivity(const lsor_view &v, int k) {
  if (v.in_place)
    line_transmissivity_as<true>(v, k);
  else
    line_transmissivity_as<false>(v, k);
}
double line_moved(const lsor_view &v, int k) {
  return v.in_place ? line_moved_as<true>(v, k) : line_moved_as<false>(v, k);
}

// Solves line k with the heads of its neighbouring lines as they stand and
// over-relaxes its heads; gives the largest change, not a number when the
// solution is not one.
template <bool stepped>
double relax_line_as(const lsor_view &v, const line_store &w, int k, double *y) {
  const int first = v.first[k], n = v.first[k + 1] - first;
  if (n <= 0) return 0.0;
  const lsor_factors *const f = w.row(k);
  const lsor_back *const fb = w.back(k);
  const lsor_link *const l = v.link + first;
  double *const h = v.head;
  const double *const h_lo = stepped ? h + first - v.step[k].lo : h;
  const double *const h_hi = stepped ? h + first + v.step[k].hi : h;
  double carried = 0.0;
  for (int p = 0; p < n; ++p) {
    const lsor_factors &e = f[p];
    const double lo = stepped ? h_lo[p] : h[l[p].lo], hi = stepped ? h_hi[p] : h[l[p].hi];
    carried = e.rhs - lo * e.lo_coef - hi * e.hi_coef - e.mult * carried;
    y[p] = carried;
  }
  double *const hl = h + first;
  double largest = 0.0;
  double x_next = 0.0;
  for (int p = n - 1; p >= 0; --p) {
    const double x = y[p] * fb[p].inv - fb[p].next * x_next;
    x_next = x;
    const double old = hl[p];
    hl[p] = old + v.relax * (x - old);
    largest = std::max(largest, std::fabs(x - old));
  }
  // A value that is not a number reaches the line's first solution.
  return std::isnan(x_next) ? x_next : largest;
}

double relax_line(const lsor_view &v, const line_store &w, int k, double *y) {
  return v.step[k].lo >= 0 ? relax_line_as<true>(v, w, k, y) : relax_line_as<false>(v, w, k, y);
}

// Two lines of one colour at once, so that their recurrences overlap; lines
// of different lengths go one after the other.
template <bool stepped>
void relax_two_as(const lsor_view &v, const line_store &w, int k1, int k2, double &change1,
                  double &change2) {
  const int a1 = v.first[k1], a2 = v.first[k2];
  const int n = v.first[k1 + 1] - a1;
  const lsor_factors *const f1 = w.row(k1), *const f2 = w.row(k2);
  const lsor_back *const b1 = w.back(k1), *const b2 = w.back(k2);
  const lsor_link *const l1 = v.link + a1, *const l2 = v.link + a2;
  double *const h = v.head;
  const double *const lo1 = stepped ? h + a1 - v.step[k1].lo : h;
  const double *const hi1 = stepped ? h + a1 + v.step[k1].hi : h;
  const double *const lo2 = stepped ? h + a2 - v.step[k2].lo : h;
  const double *const hi2 = stepped ? h + a2 + v.step[k2].hi : h;
  double *const y1 = w.y1, *const y2 = w.y2;
  double carried1 = 0.0, carried2 = 0.0;
  for (int p = 0; p < n; ++p) {
    const lsor_factors &e1 = f1[p], &e2 = f2[p];
    const double lo_1 = stepped ? lo1[p] : h[l1[p].lo], hi_1 = stepped ? hi1[p] : h[l1[p].hi];
    const double lo_2 = stepped ? lo2[p] : h[l2[p].lo], hi_2 = stepped ? hi2[p] : h[l2[p].hi];
    carried1 = e1.rhs - lo_1 * e1.lo_coef - hi_1 * e1.hi_coef - e1.mult * carried1;
    carried2 = e2.rhs - lo_2 * e2.lo_coef - hi_2 * e2.hi_coef - e2.mult * carried2;
    y1[p] = carried1;
    y2[p] = carried2;
  }
  double *const h1 = h + a1, *const h2 = h + a2;
  double largest1 = 0.0, largest2 = 0.0;
  double x1 = 0.0, x2 = 0.0;
  for (int p = n - 1; p >= 0; --p) {
    x1 = y1[p] * b1[p].inv - b1[p].next * x1;
    x2 = y2[p] * b2[p].inv - b2[p].next * x2;
    const double old1 = h1[p], old2 = h2[p];
    h1[p] = old1 + v.relax * (x1 - old1);
    h2[p] = old2 + v.relax * (x2 - old2);
    largest1 = std::max(largest1, std::fabs(x1 - old1));
    largest2 = std::max(largest2, std::fabs(x2 - old2));
  }
  change1 = std::isnan(x1) ? x1 : largest1;
  change2 = std::isnan(x2) ? x2 : largest2;
}

void relax_two(const lsor_view &v, const line_store &w, int k1, int k2, double &change1,
               double &change2) {
  const int n = v.first[k1 + 1] - v.first[k1];
  if (n != v.first[k2 + 1] - v.first[k2] || n == 0) {
    change1 = relax_line(v, w, k1, w.y1);
    change2 = relax_line(v, w, k2, w.y1);
  } else if (v.step[k1].lo >= 0 && v.step[k2].lo >= 0) {
    relax_two_as<true>(v, w, k1, k2, change1, change2);
  } else {
    relax_two_as<false>(v, w, k1, k2, change1, change2);
  }
}

inline bool takes(const lsor_view &v, int k, int h) {
  return (k & 1) == (v.first_colour ^ (h & 1));
}

// Lines that may be relaxed side by side, with the half-pass of each; taken
// two at a time.
struct line_batch {
  int line[max_half_passes];
  int half[max_half_passes];
  int count = 0;
  void push(int k, int h) {
    line[count] = k;
    half[count] = h;
    ++count;
  }
  // H: half-passes of the group.
  void relax(const lsor_view &v, line_store &w, group_record &rec, int H) {
    w.relaxed += count;
    int j = 0;
    for (; j + 1 < count; j += 2) {
      double c1, c2;
      relax_two(v, w, line[j], line[j + 1], c1, c2);
      rec.note(half[j] / 2, line[j], c1);
      rec.note(half[j + 1] / 2, line[j + 1], c2);
    }
    if (j < count) rec.note(half[j] / 2, line[j], relax_line(v, w, line[j], w.y1));
    // A line's last half-pass of the group gives its change over the call.
    for (int q = 0; q < count; ++q)
      if (half[q] >= H - 2 && (half[q] == H - 1 || !takes(v, line[q], half[q] + 1)))
        rec.moved = std::max(rec.moved, line_moved(v, line[q]));
    count = 0;
  }
};

// A group's passes are shared into tiles of lines, one per thread. Tile b
// holds lines first[b]..first[b + 1] - 1 at half-pass 0 and every line one
// further down at each half-pass after (the first tile from the first line
// on, the last to the last line). Line k at half-pass h needs lines k - 1 and
// k + 1 at half-pass h - 1 and its own head of half-pass h - 2, so the lines
// with the same k + 2h need none of each other and a tile takes them
// together, in a wavefront that reuses its lines while they are in the
// cache. Across its lower edge a tile reads heads that the tile below wrote
// at a smaller k + 2h and overwrites heads that the tile below read at a
// smaller k + 2h, and the tile below needs nothing of the tile above: so a
// tile takes step t = k + 2h once the tile below has finished t - 1, and the
// tiles run side by side, one waiting for the other only where that one has
// fallen a tile's length behind.

// How far each tile's wavefront has come: the last t it finished, stamped
// with the group of the call it belongs to (later groups stamp higher).
struct alignas(64) tile_progress {
  std::atomic<long long> done;
};
inline long long stamp(int group, int t) {
  return (static_cast<long long>(group) << 32) + t + 1;
}
constexpr long long not_begun = std::numeric_limits<long long>::min();

inline void spin_pause() {
#if defined(__x86_64__) || defined(__i386__)
  __builtin_ia32_pause();
#endif
}

// Waits until the tile has finished the step stamped `need`; adds the seconds
// it waited to `waited`.
inline void wait_for(const tile_progress &p, long long need, double &waited) {
  if (p.done.load(std::memory_order_acquire) >= need) return;
  const double from = omp_get_wtime();
  for (int spins = 0; p.done.load(std::memory_order_acquire) < need; ++spins) {
    if (spins < 4096)
      spin_pause();
    else
      std::this_thread::yield();
  }
  waited += omp_get_wtime() - from;
}

// A tile of one group in the group's own order of lines: wavefront
// coordinate q is line q when the group takes the lines in ascending order,
// line lines + 1 - q when descending. The tile holds q = A..Z at half-pass 0
// (the first tile from q = 1 on, the last to q = lines) and one q further at
// each half-pass; it waits for `next`, the tile that follows it.
struct tile_shape {
  int A, Z;
  bool first, last;
  bool up;
  int group;  // of the call
  const tile_progress *next;
  tile_progress *mine;
};

inline int line_of(const lsor_view &v, const tile_shape &ts, int q) {
  return ts.up ? v.lines + 1 - q : q;
}

// Last wavefront step of the tile in a group of H half-passes.
inline int last_step(const lsor_view &v, const tile_shape &ts, int H) {
  return (ts.last ? v.lines : ts.Z + H - 1) + 2 * (H - 1);
}

// The highest half-pass the tile takes at step t, whatever the group's length.
inline int top_half(const tile_shape &ts, int t) {
  return ts.first ? (t - 1) / 2 : (t - ts.A) / 3;
}

// Wavefront step t of tile `ts` in a group of H half-passes: lines with the
// same q + 2h, which need none of each other. The first group of a call also
// forms the transmissivities of the line after the one whose equations it
// forms, up to the line above the next tile's first (its lines ascending).
void tile_step(const lsor_view &v, line_store &w, const tile_shape &ts, int H, int t,
               bool transmissivities, line_batch &batch, group_record &rec, double &waited) {
  const int L = v.lines;
  const int A = ts.A, Z = ts.Z;
  // From the line before the next tile's first on, the next tile's values.
  if (!ts.last && t >= Z - 1) wait_for(*ts.next, stamp(ts.group, std::max(t - 1, Z)), waited);
  if (transmissivities && t + 1 > A && t + 1 <= (ts.last ? L : Z - 1))
    line_transmissivity(v, line_of(v, ts, t + 1));
  if (t <= Z || ts.last) {
    if (t <= L) form_once(v, w, line_of(v, ts, t), ts.up);
  } else if ((t - Z) % 3 == 0 && (t - Z) / 3 < H) {
    // The line the tile takes over at that half-pass.
    form_once(v, w, line_of(v, ts, Z + (t - Z) / 3), ts.up);
  }
  for (int h = 0; h < H; ++h) {
    const int q = t - 2 * h;
    if (q < (ts.first ? 1 : A + h) || q > (ts.last ? L : Z + h)) continue;
    const int k = line_of(v, ts, q);
    if (takes(v, k, h)) batch.push(k, h);
  }
  batch.relax(v, w, rec, H);
}

// The passes of a group of H half-passes over tile `ts`. In the first group
// of a call a tile forms the transmissivities of the line above its first
// (which the tile above reads at its end) and of its first line before it
// starts.
void tile_passes(const lsor_view &v, line_store &w, const tile_shape &ts, int H,
                 bool transmissivities, group_record &rec, double &waited) {
  if (transmissivities) {
    if (ts.A > 1) line_transmissivity(v, ts.A - 1);
    line_transmissivity(v, ts.A);
  }
  ts.mine->done.store(stamp(ts.group, ts.A - 1), std::memory_order_release);
  line_batch batch;
  w.faces_for = w.faces_up_for = 0;
  for (int t = ts.A; t <= last_step(v, ts, H); ++t) {
    tile_step(v, w, ts, H, t, transmissivities, batch, rec, waited);
    ts.mine->done.store(stamp(ts.group, t), std::memory_order_release);
  }
}

// Tile b of a plan in a group taking the lines in ascending order.
tile_shape plan_shape(const tile_plan &p, int b, tile_progress *progress) {
  tile_shape ts{};
  ts.A = p.first[b];
  ts.Z = p.first[b + 1] - 1;
  ts.first = b == 0;
  ts.last = b == p.tiles - 1;
  ts.next = ts.last ? nullptr : &progress[b + 1];
  ts.mine = &progress[b];
  return ts;
}

// One group of passes over every line, each thread taking one tile. A thread
// given more than one (when the runtime gives fewer threads) takes its last
// first: a tile waits only for the tiles after it. Where each thread took
// one tile, its pace over the tile (the time it did not wait) sizes the
// tiles of the next group, so that a thread that other work slows takes a
// smaller one; the heads do not depend on how the lines are shared.
group_record relax_group(const lsor_view &v, int threads) {
  const tile_plan plan = plan_tiles(v.lines, v.half_passes, threads, v.pace);
  group_record recs[max_tiles];
  tile_progress progress[max_tiles];
  double took[max_tiles];  // seconds a unit of work took each tile's thread
  for (int b = 0; b < plan.tiles; ++b) progress[b].done.store(not_begun, std::memory_order_relaxed);
  const lsor_view *const vp = &v;
  const tile_plan *const pp = &plan;
  const int tiles = plan.tiles;
  int team = 0;
#pragma omp parallel default(none) shared(vp, pp, recs, progress, took, team) firstprivate(tiles) \
    num_threads(tiles)
  {
    const int me = omp_get_thread_num();
#pragma omp single nowait
    team = omp_get_num_threads();
    const int size = omp_get_num_threads();
    line_store w(*vp, me);
    for (int b = me + (tiles - 1 - me) / size * size; me < tiles && b >= 0; b -= size) {
      group_record rec;  // the thread's own, not beside another thread's
      rec.clear();
      double waited = 0.0;
      const double from = omp_get_wtime();
      tile_passes(*vp, w, plan_shape(*pp, b, progress), vp->half_passes, vp->transmissivities, rec,
                  waited);
      took[b] = (omp_get_wtime() - from - waited) / pp->work[b];
      recs[b] = rec;
    }
  }
  if (team == tiles && tiles > 1)
    for (int b = 0; b < tiles; ++b)
      v.pace[b] = v.pace[b] > 0.0 ? 0.5 * (v.pace[b] + took[b]) : took[b];
  group_record all;
  all.clear();
  for (int b = 0; b < tiles; ++b) all.add(recs[b]);
  return all;
}

// Heads between the cells and the slots, where the slots are not the cells
// in their own order.
void heads_to_slots(model_state &s, bool back) {
  const int n = s.num_cells;
  const int *const cell = s.gw.slot_cell;
  double *const slot_head = s.gw.slot_head;
  double *const head = s.elevgw;
#pragma omp parallel for schedule(static) default(none) shared(cell, slot_head, head) \
    firstprivate(n, back) num_threads(soil_threads(n))
  for (int j = 1; j <= n; ++j) {
    if (back)
      head[cell[j]] = slot_head[j];
    else
      slot_head[j] = head[cell[j]];
  }
}

// Passes of the next group: as many as the fall of the last group's largest
// changes says are still needed, at least one.
int next_group(const group_record &rec, int passes, double tolerance) {
  if (passes < 2) return max_group;
  const double first = rec.largest[0], last = rec.largest[passes - 1];
  if (!(last < first) || !(last > 0.0)) return max_group;
  const double rate = std::log(last / first) / (passes - 1);  // per pass, < 0
  const double need = std::ceil(std::log(tolerance / last) / rate);
  return need >= max_group ? max_group : need < 1.0 ? 1 : static_cast<int>(need);
}

// Every cell has the lengths of the first, and its neighbours in the lines
// before and after are each other's, one line away: then each face is worked
// out once.
bool faces_shared(const model_state &s) {
  const groundwater_state &g = s.gw;
  const int n = s.num_cells, lines = g.lsor_lines;
  const double *const dx = s.gw_dx, *const dy = s.gw_dy;
  const int *const first = g.line_first;
  const lsor_link *const link = g.slot_link;
  bool shared = true;
#pragma omp parallel for schedule(static) default(none) shared(dx, dy, first, link) \
    firstprivate(n, lines) reduction(&& : shared) num_threads(soil_threads(n))
  for (int k = 1; k <= lines; ++k)
    for (int j = first[k]; j < first[k + 1]; ++j) {
      const lsor_link l = link[j];
      const bool hi_ok = l.hi == j || (link[l.hi].lo == j && l.hi >= first[k + 1] &&
                                       (k == lines || l.hi < first[k + 2]));
      const bool lo_ok =
          l.lo == j || (link[l.lo].hi == j && l.lo < first[k] && (k == 1 || l.lo >= first[k - 1]));
      shared = shared && hi_ok && lo_ok && dx[j] == dx[1] && dy[j] == dy[1];
    }
  return shared;
}

// The slots from each cell of a line to its neighbours before and after
// where every cell of the line has the same, into step[k]; lo -1 otherwise.
void line_steps(const int *first, const lsor_link *link, lsor_link *step, int lines, int threads) {
  step[0] = lsor_link{-1, -1};
#pragma omp parallel for schedule(static) default(none) shared(first, link, step) \
    firstprivate(lines) num_threads(threads)
  for (int k = 1; k <= lines; ++k) {
    const int a = first[k];
    lsor_link s{-1, -1};
    if (first[k + 1] > a) {
      s = lsor_link{a - link[a].lo, link[a].hi - a};
      for (int j = a; j < first[k + 1]; ++j)
        if (j - link[j].lo != s.lo || link[j].hi - j != s.hi) s = lsor_link{-1, -1};
    }
    step[k] = s;
  }
}

// Puts the cells in the order of the lines (grid rows when `rows`, else
// columns) with the slots of their neighbours in the lines before and after
// and which neighbours of the line they have; false when the mask does not
// hold each cell once, a neighbour along the line is not the next cell of
// the line, or memory runs out. The lines are laid out side by side.
bool lsor_layout(model_state &s, bool rows) {
  groundwater_state &g = s.gw;
  const int n = s.num_cells;
  const int lines = rows ? s.grid_rows : s.grid_cols;
  const int length = rows ? s.grid_cols : s.grid_rows;
  free_vector(&g.line_first);
  free_vector(&g.slot_cell);
  std::free(g.slot_link);
  std::free(g.line_step);
  std::free(g.slot_sides);
  const std::size_t slots = static_cast<std::size_t>(n) + 1;
  alloc_ivector_named(&g.line_first, lines + 1, "line_first");
  alloc_ivector_named(&g.slot_cell, n, "slot_cell");
  g.slot_link = static_cast<lsor_link *>(std::malloc(slots * sizeof(lsor_link)));
  g.line_step = static_cast<lsor_link *>(
      std::malloc((static_cast<std::size_t>(lines) + 1) * sizeof(lsor_link)));
  g.slot_sides = static_cast<unsigned char *>(std::malloc(slots));
  int *const slot_of = static_cast<int *>(std::calloc(slots, sizeof(int)));
  bool ok = g.line_first != nullptr && g.slot_cell != nullptr && g.slot_link != nullptr &&
            g.line_step != nullptr && g.slot_sides != nullptr && slot_of != nullptr;
  int *const first = g.line_first;
  int *const cell_of = g.slot_cell;
  int **const mask = s.mask;
  const int threads = soil_threads(n);
  // Cells of each line, then the first slot of each line.
  if (ok) {
#pragma omp parallel for schedule(static) default(none) shared(first, mask) \
    firstprivate(lines, length, rows) num_threads(threads)
    for (int k = 1; k <= lines; ++k) {
      int count = 0;
      for (int p = 1; p <= length; ++p) count += (rows ? mask[k][p] : mask[p][k]) != 0;
      first[k] = count;
    }
    long used = 0;
    for (int k = 1; k <= lines; ++k) {
      const int count = first[k];
      first[k] = static_cast<int>(std::min<long>(used, n)) + 1;
      used += count;
    }
    ok = used == n;
  }
  int stride = 1;
  if (ok) {
    first[lines + 1] = n + 1;
#pragma omp parallel for schedule(static) default(none) shared(first, mask, cell_of, slot_of) \
    firstprivate(lines, length, rows, n) reduction(&& : ok) reduction(max : stride) \
    num_threads(threads)
    for (int k = 1; k <= lines; ++k) {
      int j = first[k];
      for (int p = 1; p <= length; ++p) {
        const int cell = rows ? mask[k][p] : mask[p][k];
        if (cell == 0) continue;
        if (cell < 0 || cell > n) {
          ok = false;
          continue;
        }
        cell_of[j] = cell;
#pragma omp atomic write
        slot_of[cell] = j;
        ++j;
      }
      stride = std::max(stride, first[k + 1] - first[k]);
    }
  }
  const int *const lo = rows ? s.abovecon : s.leftcon;
  const int *const hi = rows ? s.belowcon : s.rightcon;
  const int *const prev = rows ? s.leftcon : s.abovecon;
  const int *const next = rows ? s.rightcon : s.belowcon;
  lsor_link *const link = g.slot_link;
  unsigned char *const sides = g.slot_sides;
  bool in_place = true;
  if (ok) {
    link[0] = lsor_link{0, 0};
    sides[0] = 0;
    // A cell the mask holds twice leaves another slot of it behind; a
    // missing neighbour reads the cell's own head, with a coefficient of 0.
#pragma omp parallel for schedule(static) default(none) \
    shared(cell_of, slot_of, lo, hi, prev, next, link, sides) firstprivate(n) \
    reduction(&& : ok, in_place) num_threads(threads)
    for (int j = 1; j <= n; ++j) {
      const int c = cell_of[j];
      link[j].lo = lo[c] > 0 ? slot_of[lo[c]] : j;
      link[j].hi = hi[c] > 0 ? slot_of[hi[c]] : j;
      sides[j] =
          static_cast<unsigned char>((prev[c] > 0 ? has_prev : 0) | (next[c] > 0 ? has_next : 0));
      ok = ok && slot_of[c] == j && (prev[c] <= 0 || slot_of[prev[c]] == j - 1) &&
           (next[c] <= 0 || slot_of[next[c]] == j + 1);
      in_place = in_place && c == j;
    }
  }
  std::free(slot_of);
  if (!ok) return false;
  line_steps(g.line_first, link, g.line_step, lines, threads);
  g.lsor_lines = lines;
  g.lsor_stride = stride;
  g.lsor_in_place = in_place ? 1 : 0;
  g.lsor_uniform = faces_shared(s) ? 1 : 0;
  g.lsor_threads = 0;
  return true;
}

// The rings and scratch lines of `threads` threads, and after them the
// transmissivities and start heads of `cells` cells that the tiles form ahead
// of the decision on an iterate; false when memory runs out.
bool make_rings(groundwater_state &g, int threads, int cells) {
  if (g.lsor_threads >= threads) return true;
  std::free(g.lsor_rings);
  std::free(g.lsor_rings_back);
  std::free(g.lsor_scratch);
  const std::size_t line = static_cast<std::size_t>(g.lsor_stride);
  const std::size_t t = static_cast<std::size_t>(threads);
  g.lsor_rings =
      static_cast<lsor_factors *>(std::malloc(t * ring_lines * line * sizeof(lsor_factors)));
  g.lsor_rings_back =
      static_cast<lsor_back *>(std::malloc(t * ring_lines * line * sizeof(lsor_back)));
  const std::size_t ahead = 2 * (static_cast<std::size_t>(cells) + 1);
  g.lsor_scratch =
      static_cast<double *>(std::malloc((t * scratch_lines * line + ahead) * sizeof(double)));
  std::free(g.lsor_pace);
  g.lsor_pace = static_cast<double *>(std::malloc(t * sizeof(double)));
  if (g.lsor_pace != nullptr) std::fill(g.lsor_pace, g.lsor_pace + t, 0.0);
  g.lsor_threads = g.lsor_rings != nullptr && g.lsor_rings_back != nullptr &&
                           g.lsor_scratch != nullptr && g.lsor_pace != nullptr
                       ? threads
                       : 0;
  return g.lsor_threads > 0;
}

using form_fn = void (*)(const lsor_view &, line_store &, int);

template <bool up>
form_fn form_for(const groundwater_state &g) {
  if (g.lsor_in_place)
    return g.lsor_uniform ? form_line<true, true, up> : form_line<true, false, up>;
  return g.lsor_uniform ? form_line<false, true, up> : form_line<false, false, up>;
}

}  // namespace

// Relaxations a tile takes count once, the forming of a line's equations
// about as much as this many relaxations of it.
constexpr double form_weight = 2.8;
// A tile gets at most this much more or less than an even share of the work.
constexpr double share_high = 1.6, share_low = 0.6;

// Tiles whose work is shared by the threads' paces in the groups before
// (`pace`, seconds a unit of work took each thread, 0 where not yet known),
// evenly when none is known: the first tile relaxes more lines than it holds
// at half-pass 0, the last fewer, the others form the lines they take over
// from the tile below once more.
tile_plan plan_tiles(int lines, int half_passes, int threads, const double *pace) {
  tile_plan p{};
  const int H = half_passes;
  p.tiles = std::max(1, std::min({threads, max_tiles, lines / (2 * H)}));
  const int T = p.tiles;
  p.first[0] = 1;
  p.first[T] = lines + 1;
  const double alpha = H / 2.0 + form_weight;
  const double tail = H * (H - 1) / 4.0;  // relaxations the shift adds or takes
  const double beta_first = tail + form_weight * (H - 1), beta_mid = form_weight * (H - 1),
               beta_last = -tail;
  const auto beta = [&](int b) { return b == 0 ? beta_first : b == T - 1 ? beta_last : beta_mid; };
  if (T > 1) {
    double share[max_tiles];
    bool known = pace != nullptr;
    for (int b = 0; b < T; ++b) known = known && pace[b] > 0.0;
    double sum = 0.0;
    for (int b = 0; b < T; ++b) sum += share[b] = known ? 1.0 / pace[b] : 1.0;
    double kept = 0.0;
    for (int b = 0; b < T; ++b)
      kept += share[b] = std::clamp(share[b] / sum * T, share_low, share_high);
    const double total = alpha * lines + beta_first + (T - 2) * beta_mid + beta_last;
    double at = 0.0;
    for (int b = 0; b + 1 < T; ++b) {
      at += (share[b] / kept * total - beta(b)) / alpha;
      p.first[b + 1] = 1 + static_cast<int>(std::lround(at));
    }
    // Every tile holds more lines than the tile above takes over from it, so
    // that a tile reads across its edges only the tiles beside it; otherwise
    // the tiles are made equal (at least 2H lines each).
    bool fits = true;
    for (int b = 0; b < T; ++b) fits = fits && p.first[b + 1] - p.first[b] > H;
    if (!fits)
      for (int b = 1; b < T; ++b)
        p.first[b] = 1 + static_cast<int>(static_cast<long>(b) * lines / T);
  }
  for (int b = 0; b < T; ++b)
    p.work[b] = std::max(1.0, alpha * (p.first[b + 1] - p.first[b]) + (T > 1 ? beta(b) : 0.0));
  return p;
}

namespace {

// What a group's record says of the relaxation; `passes` gets the group's.
// `iterate`: the iterate converged and the next one follows in the region.
enum class verdict { more, converged, bad_head, too_many, iterate };
verdict judge(const group_record &rec, int group, double tolerance, int &passes) {
  bool converged = false;
  for (int q = 0; q < group; ++q) {
    if (rec.bad_line[q] != no_line) return verdict::bad_head;
    if (rec.largest[q] < tolerance) converged = true;
  }
  passes += group;
  if (converged) return verdict::converged;
  return passes >= lsor_pass_limit ? verdict::too_many : verdict::more;
}

// What the groups of a call taken in one parallel region share. Tile b holds
// lines edge[b]..edge[b + 1] - 1 at a group's first half-pass. The groups
// take the lines in ascending and descending order by turns, and each tile
// starts a group with the lines it ended the last with, where its lines are
// still in the cache and its ring still holds their equations; so a tile
// needs of the tiles beside it only what they did early in their last group,
// not that they have finished it. The next group's length and whether there
// is one need every tile's record: a tile that finished its group relaxes
// its first lines of the next ahead of that decision, as far as the records
// known so far say the next group reaches at least, and undoes them if it
// does not come, or is shorter than that.
struct call_shared {
  tile_progress progress[max_tiles];
  group_record recs[max_tiles];  // each tile's record of the group it finished last
  struct alignas(64) partial {
    std::atomic<double> last;   // largest change of the group's last pass so far
    std::atomic<double> first;  // largest change of the group's first pass, once done
    std::atomic<int> first_of;  // group whose first pass that is
  } part[max_tiles];
  std::atomic<int> finished{0};  // group ends of all tiles so far
  std::atomic<int> decided{-1};  // last group decided
  std::atomic<int> stalled{0};   // tests: group ends after which a tile could go no further ahead
  std::atomic<long> kept{0}, undone{0};
  bool hold = false;          // tests: the decision waits for every other tile to stall
  bool hold_iterate = false;  // tests: and the tiles start the next iterate ahead, not the group
  int iterates = 1;           // iterates the region may take
  // The decision on the last group decided.
  verdict said = verdict::more;
  int next = 0;              // passes of the next group
  int passes = 0;            // passes of the iterate so far
  int passes_before = 0;     // passes of the iterates before it in the region
  int done = 0;              // iterates converged in the region
  bool likely_last = false;  // the next group is likely the last of an iterate that another follows
  int last_group = 0;
  group_record all;
  double took[max_tiles];  // seconds a unit of work took each tile's thread
};

// Tile b's shape in group `group` of the call, taking the lines descending
// when `up`.
tile_shape edge_shape(const int *edge, int tiles, int lines, int b, int group, bool up,
                      call_shared &sh) {
  tile_shape ts{};
  ts.up = up;
  ts.group = group;
  ts.A = up ? lines + 2 - edge[b + 1] : edge[b];
  ts.Z = up ? lines + 1 - edge[b] : edge[b + 1] - 1;
  ts.first = up ? b == tiles - 1 : b == 0;
  ts.last = up ? b == 0 : b == tiles - 1;
  ts.next = ts.last ? nullptr : &sh.progress[up ? b - 1 : b + 1];
  ts.mine = &sh.progress[b];
  return ts;
}

// Half-passes the next group takes at least by the records published so far
// (0 when not known): the largest change of the first pass is known once
// every tile finished it, and that of the last pass only grows.
int halves_ahead(const call_shared &sh, int tiles, int group, int H, double tolerance) {
  const int P = H / 2;
  group_record lower;
  lower.clear();
  double first = 0.0, last = 0.0;
  for (int b = 0; b < tiles; ++b) {
    if (sh.part[b].first_of.load(std::memory_order_acquire) != group) return 0;
    first = std::max(first, sh.part[b].first.load(std::memory_order_relaxed));
    last = std::max(last, sh.part[b].last.load(std::memory_order_relaxed));
  }
  lower.largest[0] = first;
  lower.largest[P - 1] = P > 1 ? last : first;
  return 2 * next_group(lower, P, tolerance);
}

// A thread's ring no longer holds the equations of the iterate it works on.
void forget_ring(line_store &w) {
  std::fill(w.held, w.held + ring_lines, no_line);
  w.faces_for = w.faces_up_for = 0;
}

// Lines q = from..to of tile `ts` take the transmissivities and start heads
// formed ahead of the decision on their iterate.
void keep_ahead_transmissivities(const lsor_view &v, const tile_shape &ts, int from, int to) {
  for (int q = from; q <= to; ++q) {
    const int k = line_of(v, ts, q);
    for (int j = v.first[k]; j < v.first[k + 1]; ++j) {
      const int c = v.in_place ? j : v.cell[j];
      v.tx[c] = v.tx_ahead[c];
      v.iter_head[c] = v.iter_head_ahead[c];
    }
  }
}

// The decision on a group, by the last tile to finish it: whether another
// group of the iterate follows, and how long, or the next iterate.
void decide(call_shared &sh, int tiles, int H, double tolerance) {
  group_record all;
  all.clear();
  for (int b = 0; b < tiles; ++b) all.add(sh.recs[b]);
  sh.all = all;
  sh.last_group = H / 2;
  verdict said = judge(all, H / 2, tolerance, sh.passes);
  if (said == verdict::converged) {
    ++sh.done;
    sh.passes_before += sh.passes;
    sh.passes = 0;
    if (sh.done < sh.iterates && all.moved > picard_tolerance) said = verdict::iterate;
  }
  sh.said = said;
  sh.next = said == verdict::more      ? next_group(all, H / 2, tolerance)
            : said == verdict::iterate ? max_group
                                       : 0;
  // A group sized to converge within its passes, in an iterate that has moved
  // a head by more than the Picard tolerance, is likely followed by the next
  // iterate.
  sh.likely_last = said == verdict::more && sh.next < max_group && all.moved > picard_tolerance &&
                   sh.done + 1 < sh.iterates;
}

// The groups of one call in one parallel region, a tile a thread, from the
// first group (with the transmissivities) on, and the iterates that follow
// while the region may take them. Gives false where the runtime gave fewer
// threads, and nothing was done; otherwise sh says how the call stands:
// done, failed, or to go on in groups of their own (sh.next passes) where the
// tiles would become too short for the next group. A tile that finished what
// is likely an iterate's last group forms the next iterate's first lines
// ahead of the decision, their transmissivities and start heads apart from
// those the other tiles still read, and puts them in their place where the
// iterate comes.
bool relax_call(const lsor_view &view, const tile_plan &plan, double tolerance,
                call_shared &shared_state) {
  const int tiles = plan.tiles;
  for (int b = 0; b < tiles; ++b) {
    call_shared::partial &part = shared_state.part[b];
    shared_state.progress[b].done.store(not_begun, std::memory_order_relaxed);
    part.first_of.store(-1, std::memory_order_relaxed);
    part.first.store(0.0, std::memory_order_relaxed);
    part.last.store(0.0, std::memory_order_relaxed);
  }
  bool ran = true;
  const lsor_view *const vp = &view;
  const tile_plan *const pp = &plan;
  call_shared *const shp = &shared_state;
#pragma omp parallel default(none) shared(vp, pp, shp, ran) firstprivate(tiles, tolerance) \
    num_threads(tiles)
  {
    lsor_view v = *vp;  // its own: where the transmissivities it forms go
    call_shared &sh = *shp;
    const int me = omp_get_thread_num();
    const int L = v.lines;
    if (omp_get_num_threads() != tiles) {
#pragma omp single
      ran = false;
    } else {
      line_store w(v, me);
      line_batch batch;
      int edge[max_tiles + 1], next_edge[max_tiles + 1];
      std::copy(pp->first, pp->first + tiles + 1, edge);
      int g = 0, H = 2 * max_group, t = 0;
      int iterate_from = 0;  // first group of the iterate
      bool up = false, begun = false;
      group_record rec, ahead;
      rec.clear();
      double waited = 0.0;
      const double from = omp_get_wtime();
      for (;;) {
        const tile_shape ts = edge_shape(edge, tiles, L, me, g, up, sh);
        const bool tx = g == iterate_from && v.transmissivities;
        if (!begun) {
          if (tx) {
            if (ts.A > 1) line_transmissivity(v, line_of(v, ts, ts.A - 1));
            line_transmissivity(v, line_of(v, ts, ts.A));
          }
          ts.mine->done.store(stamp(g, ts.A - 1), std::memory_order_release);
          t = ts.A;
        }
        // Every line of the tile has had the group's first pass after this step.
        const int first_done_at = (ts.last ? L : ts.Z + 1) + 2;
        bool first_told = false;
        for (const int end = last_step(v, ts, H); t <= end; ++t) {
          tile_step(v, w, ts, H, t, tx, batch, rec, waited);
          ts.mine->done.store(stamp(g, t), std::memory_order_release);
          sh.part[me].last.store(rec.largest[H / 2 - 1], std::memory_order_relaxed);
          if (!first_told && t >= first_done_at) {
            sh.part[me].first.store(rec.largest[0], std::memory_order_relaxed);
            sh.part[me].first_of.store(g, std::memory_order_release);
            first_told = true;
          }
        }
        if (!first_told) {
          sh.part[me].first.store(rec.largest[0], std::memory_order_relaxed);
          sh.part[me].first_of.store(g, std::memory_order_release);
        }
        sh.recs[me] = rec;
        // Read before the decision that rewrites it.
        const bool iterate_ahead = sh.hold ? sh.hold_iterate : sh.likely_last;
        if (sh.finished.fetch_add(1, std::memory_order_acq_rel) + 1 == tiles * (g + 1)) {
          // The last tile to finish decides.
          decide(sh, tiles, H, tolerance);
          while (sh.hold && sh.stalled.load(std::memory_order_acquire) < (tiles - 1) * (g + 1))
            std::this_thread::yield();
          sh.decided.store(g, std::memory_order_release);
        }
        // The next group starts with the lines this one ended with.
        std::copy(edge, edge + tiles + 1, next_edge);
        for (int b = 1; b < tiles; ++b) next_edge[b] += up ? -(H - 1) : H - 1;
        const tile_shape nx = edge_shape(next_edge, tiles, L, me, g + 1, !up, sh);
        // It may start once the tile that followed this one has passed the
        // lines it shares with this tile's next group.
        long long need = not_begun;
        const tile_progress *follower = ts.next;
        if (!ts.last) {
          const tile_shape f = edge_shape(edge, tiles, L, up ? me - 1 : me + 1, g, up, sh);
          need = stamp(g, f.A + 3 * (H - 1));
        }
        ahead.clear();
        int t_ahead = nx.A, saved = 0, top = -1;
        double *iter_head_now = v.iter_head;  // of the iterate this tile is in
        bool told_stalled = false;
        const double wait_from = omp_get_wtime();
        double ahead_time = 0.0;
        for (int idle = 0; sh.decided.load(std::memory_order_acquire) < g;) {
          // The next iterate's first group has the most passes a group takes.
          const int guess =
              sh.hold || iterate_ahead ? max_half_passes : halves_ahead(sh, tiles, g, H, tolerance);
          if (t_ahead > nx.Z - 2 || saved >= undo_lines || top_half(nx, t_ahead) > guess - 3 ||
              (follower != nullptr && follower->done.load(std::memory_order_acquire) < need)) {
            if (sh.hold && !told_stalled &&
                sh.finished.load(std::memory_order_acquire) >= tiles * (g + 1) &&
                (follower == nullptr || follower->done.load(std::memory_order_acquire) >= need)) {
              sh.stalled.fetch_add(1, std::memory_order_acq_rel);
              told_stalled = true;
            }
            // Where other work holds the cores, the tiles still to finish get them.
            if (++idle < 4096)
              spin_pause();
            else
              std::this_thread::yield();
            continue;
          }
          const double at = omp_get_wtime();
          if (iterate_ahead && saved == 0) {
            iter_head_now = v.iter_head;
            v.tx = v.tx_ahead;
            v.iter_head = v.iter_head_ahead;
            forget_ring(w);
            if (nx.A > 1) line_transmissivity(v, line_of(v, nx, nx.A - 1));
            line_transmissivity(v, line_of(v, nx, nx.A));
          }
          const int k = line_of(v, nx, t_ahead);
          const int k0 = v.first[k], n = v.first[k + 1] - k0;
          std::copy(v.head + k0, v.head + k0 + n,
                    w.undo + static_cast<std::size_t>(saved) * w.stride);
          ++saved;
          double not_waited = 0.0;
          tile_step(v, w, nx, guess, t_ahead, iterate_ahead, batch, ahead, not_waited);
          top = std::max(top, top_half(nx, t_ahead));
          ++t_ahead;
          ahead_time += omp_get_wtime() - at;
        }
        const verdict said = sh.said;
        const int H2 = 2 * sh.next;
        const bool iterate = said == verdict::iterate;
        bool go = said == verdict::more || iterate;
        for (int b = 0; go && b < tiles; ++b) go = next_edge[b + 1] - next_edge[b] > H2;
        const bool keep = go && iterate == iterate_ahead && top + 3 <= H2;
        if (top >= 0) (keep ? sh.kept : sh.undone).fetch_add(1);
        if (!keep) {
          // Undo what was relaxed ahead, in the order taken.
          for (int j = 0; j < saved; ++j) {
            const int k = line_of(v, nx, nx.A + j);
            std::copy(w.undo + static_cast<std::size_t>(j) * w.stride,
                      w.undo + static_cast<std::size_t>(j) * w.stride + v.first[k + 1] - v.first[k],
                      v.head + v.first[k]);
          }
          ahead.clear();
          t_ahead = nx.A;
        }
        if (iterate_ahead && saved > 0) {
          v.tx = vp->tx;
          v.iter_head = keep ? vp->iterate_heads : iter_head_now;
          // No other tile reads these lines before this one tells its first step.
          if (keep)
            keep_ahead_transmissivities(v, nx, nx.A > 1 ? nx.A - 1 : nx.A, t_ahead);
          else
            forget_ring(w);
        }
        double not_counted = 0.0;
        if (follower != nullptr) wait_for(*follower, need, not_counted);
        waited += omp_get_wtime() - wait_from - ahead_time;
        if (!go) break;
        std::copy(next_edge, next_edge + tiles + 1, edge);
        ++g;
        H = H2;
        up = !up;
        t = t_ahead;
        if (iterate) {
          iterate_from = g;
          v.iter_head = vp->iterate_heads;
          if (!keep || saved == 0) forget_ring(w);
        }
        rec = ahead;
        // An iterate begun afresh forms its first transmissivities first.
        begun = !(iterate && t_ahead == nx.A);
        if (begun) nx.mine->done.store(stamp(g, t - 1), std::memory_order_release);
      }
      sh.took[me] = (omp_get_wtime() - from - waited) /
                    std::max(1.0, static_cast<double>(w.relaxed) +
                                      form_weight * static_cast<double>(w.formed));
    }
  }
  return ran;
}

}  // namespace

bool gw_lsor_sweeps(model_state &s, double d, bool from_start, int iterates, double &moved,
                    int &taken) {
  groundwater_state &g = s.gw;
  const bool rows = g.sweep_rows != 0;
  const int threads = soil_threads(s.num_cells);
  // The neighbour tables are built after the set-up.
  if ((g.lsor_lines == 0 && !lsor_layout(s, rows)) || !make_rings(g, threads, s.num_cells)) {
    raise_explained(
        "Error: the line relaxation of the groundwater step found no place in the grid's lines "
        "for some of its %d cells, or no memory for them.\n",
        s.num_cells);
    return false;
  }
  const int lines = g.lsor_lines;
  // Cells numbered in line order are relaxed where they stand; the heads
  // start where the last iterate left them.
  if (!g.lsor_in_place) heads_to_slots(s, false);
  double *const head = g.lsor_in_place ? s.elevgw : g.slot_head;
  lsor_view v{};
  v.first = g.line_first;
  v.cell = g.slot_cell;
  v.link = g.slot_link;
  v.step = g.line_step;
  v.sides = g.slot_sides;
  v.lines = lines;
  v.stride = g.lsor_stride;
  v.rows = rows;
  v.code = s.gwbound;
  v.tx = g.gw_tx;
  v.poro = s.gw_porosity;
  v.sink = g.gw_sink;
  v.start = g.substep_start_head;
  v.dx = s.gw_dx;
  v.dy = s.gw_dy;
  v.along = rows ? s.gw_dx[1] : s.gw_dy[1];
  v.across = rows ? s.gw_dy[1] : s.gw_dx[1];
  v.per_d = 1.0 / d;
  v.form = form_for<false>(g);
  v.form_up = form_for<true>(g);
  v.in_place = g.lsor_in_place != 0;
  v.bottom = s.bottom_elev;
  v.ksat = s.gw_ksat;
  v.iterate_heads = g.iter_head;
  v.iter_head = from_start ? nullptr : g.iter_head;
  v.transmissivities = true;
  v.head = head;
  v.relax = g.relax;
  v.rings = g.lsor_rings;
  v.rings_back = g.lsor_rings_back;
  v.scratch = g.lsor_scratch;
  v.tx_ahead = g.lsor_scratch + static_cast<std::size_t>(g.lsor_threads) * scratch_lines *
                                    static_cast<std::size_t>(g.lsor_stride);
  v.iter_head_ahead = v.tx_ahead + s.num_cells + 1;
  v.pace = g.lsor_pace;
  // Forward the first line's colour goes first, backward the last line's.
  v.first_colour = g.lsor_order == 1 ? 1 : (lines & 1);
  int passes = 0;
  int group = max_group;
  group_record rec;
  verdict said = verdict::more;
  // The groups in one parallel region while the tiles stay long enough,
  // then each group in one of its own.
  const tile_plan plan = plan_tiles(lines, 2 * max_group, threads, v.pace);
  call_shared shared_state;
  shared_state.hold = g.lsor_ahead_test != 0;
  shared_state.hold_iterate = g.lsor_ahead_test == 2;
  shared_state.iterates = std::max(1, iterates);
  taken = 0;
  bool open = true;  // an iterate the region left unfinished, or none begun
  if (relax_call(v, plan, g.tolerance, shared_state)) {
    g.lsor_ahead_kept += shared_state.kept.load();
    g.lsor_ahead_undone += shared_state.undone.load();
    if (plan.tiles > 1)
      for (int b = 0; b < plan.tiles; ++b)
        v.pace[b] =
            v.pace[b] > 0.0 ? 0.5 * (v.pace[b] + shared_state.took[b]) : shared_state.took[b];
    rec = shared_state.all;
    said = shared_state.said;
    // Tiles too short for the next iterate's first group leave it to the next call.
    if (said == verdict::iterate) said = verdict::converged;
    passes = shared_state.passes;
    taken = shared_state.done;
    open = said != verdict::converged;
    group = said == verdict::more ? shared_state.next : shared_state.last_group;
    // A group that gave a bad head does not count.
    g.lsor_passes += shared_state.passes_before + passes;
    v.transmissivities = false;
    if (shared_state.done > 0) v.iter_head = g.iter_head;
    moved = rec.moved;
  }
  while (said == verdict::more) {
    v.half_passes = 2 * group;
    rec = relax_group(v, threads);
    v.transmissivities = false;
    moved = rec.moved;
    said = judge(rec, group, g.tolerance, passes);
    if (said != verdict::bad_head) g.lsor_passes += group;
    if (said == verdict::more) group = next_group(rec, group, g.tolerance);
  }
  if (said == verdict::bad_head) {
    int q = 0;
    while (q + 1 < group && rec.bad_line[q] == no_line) ++q;
    raise_explained(
        "Error: the line relaxation of the groundwater step gave a head that is not a number "
        "in grid %s %d at time %.6f.\n",
        rows ? "row" : "column", rec.bad_line[q], s.sim_time);
    return false;
  }
  if (said == verdict::too_many) {
    raise_explained(
        "Error: the line relaxation of the groundwater step did not converge in %d passes at "
        "time %.6f (largest head change %g m, convergence value \"gw_lsor_con\" %g m, "
        "relaxation coefficient \"gw_relax_coeff\" %g).\n",
        passes, s.sim_time, rec.largest[group - 1], g.tolerance, g.relax);
    return false;
  }
  if (open) ++taken;
  if (!g.lsor_in_place) heads_to_slots(s, true);
  return true;
}

}  // namespace gw_detail
