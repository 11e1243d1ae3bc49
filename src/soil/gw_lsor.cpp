// Lines of the relaxation of the five-point groundwater equations: their
// forming and relaxing, and lsor_layout, which puts the cells in line order
// once per run; gw_lsor_groups.cpp drives them (gw_lsor_sweeps). The lines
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
#include "soil/gw_lsor_lines.h"

#include <omp.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <utility>

namespace gw_detail {

namespace {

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

template <bool in_place>
double line_moved_as(const lsor_view &v, int k) {
  const double *const began = v.iter_head != nullptr ? v.iter_head : v.start;
  double largest = 0.0;
  for (int j = v.first[k]; j < v.first[k + 1]; ++j)
    largest = std::max(largest, std::fabs(v.head[j] - began[in_place ? j : v.cell[j]]));
  return largest;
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

}  // namespace

void form_once(const lsor_view &v, line_store &w, int k, bool up) {
  int &held = w.held[k % ring_lines];
  if (held == k) return;
  (up ? v.form_up : v.form)(v, w, k);
  held = k;
  ++w.formed;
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

// Relaxes the lines in hand, two at a time; H: half-passes of the group.
void line_batch::relax(const lsor_view &v, line_store &w, group_record &rec, int H) {
  w.relaxed += count;
  int j = 0;
  for (; j + 1 < count; j += 2) {
    double c1, c2;
    relax_two(v, w, line[j], line[j + 1], c1, c2);
    rec.note(half[j] / 2, line[j], c1);
    rec.note(half[j + 1] / 2, line[j + 1], c2);
  }
  if (j < count) rec.note(half[j] / 2, line[j], relax_line(v, w, line[j], w.y1));
  // A line's last half-pass of the group gives its change over the iterate.
  for (int q = 0; q < count; ++q)
    if (half[q] >= H - 2 && (half[q] == H - 1 || !takes(v, line[q], half[q] + 1)))
      rec.moved = std::max(rec.moved, line_moved(v, line[q]));
  count = 0;
}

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

int next_group(const group_record &rec, int passes, double tolerance) {
  if (passes < 2) return max_group;
  const double first = rec.largest[0], last = rec.largest[passes - 1];
  if (!(last < first) || !(last > 0.0)) return max_group;
  const double rate = std::log(last / first) / (passes - 1);  // per pass, < 0
  const double need = std::ceil(std::log(tolerance / last) / rate);
  return need >= max_group ? max_group : need < 1.0 ? 1 : static_cast<int>(need);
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

form_fn form_for(const groundwater_state &g, bool up) {
  if (up) {
    if (g.lsor_in_place)
      return g.lsor_uniform ? form_line<true, true, true> : form_line<true, false, true>;
    return g.lsor_uniform ? form_line<false, true, true> : form_line<false, false, true>;
  }
  if (g.lsor_in_place)
    return g.lsor_uniform ? form_line<true, true, false> : form_line<true, false, false>;
  return g.lsor_uniform ? form_line<false, true, false> : form_line<false, false, false>;
}

}  // namespace gw_detail
