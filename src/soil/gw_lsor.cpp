// Line relaxation of the five-point groundwater equations: gw_lsor_sweeps,
// and lsor_layout, which puts the cells in line order once per run. The lines
// (grid rows or columns) are relaxed in zebra order: every other line at once,
// then the lines between them with the new heads, so that the lines of one
// colour are solved side by side and no line's result depends on how the
// lines are shared out. Passes go in groups: each band of lines carries the
// passes of a group down the band together while its lines stay in the
// cache, and the seams between the bands are finished after.
#include "soil/groundwater_solver.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <vector>

namespace gw_detail {

namespace {

constexpr int max_group = 8;    // passes a group takes at most
constexpr int max_bands = 256;  // bands a group is shared into at most
constexpr int no_line = 1 << 30;

// What the relaxation of one call reads and writes, in slot order.
struct lsor_view {
  const int *first;  // first slot of each line
  const lsor_slot *slot;
  double *head, *work;
  double relax;
  int lines;
  int first_colour;  // parity of the lines the first half-pass takes
  int half_passes;   // half-passes of the group, two per pass
};

// Largest change and the first line that gave a head that is not a number,
// per pass of a group.
struct group_record {
  double largest[max_group];
  int bad_line[max_group];
  void clear() {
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
    for (int q = 0; q < max_group; ++q) {
      largest[q] = std::max(largest[q], o.largest[q]);
      bad_line[q] = std::min(bad_line[q], o.bad_line[q]);
    }
  }
};

// Solves line k with the heads of its neighbouring lines as they stand and
// over-relaxes its heads; gives the largest change, not a number when the
// solution is not one.
double relax_line(const lsor_view &v, int k) {
  const int first = v.first[k], last = v.first[k + 1] - 1;
  if (last < first) return 0.0;
  double *const h = v.head;
  double *const y = v.work;
  double carried = 0.0;
  for (int s = first; s <= last; ++s) {
    const lsor_slot &e = v.slot[s];
    carried = e.rhs - h[e.lo] * e.lo_coef - h[e.hi] * e.hi_coef - e.mult * carried;
    y[s] = carried;
  }
  double largest = 0.0;
  double x_next = 0.0;
  for (int s = last; s >= first; --s) {
    const double x = y[s] * v.slot[s].inv - v.slot[s].next * x_next;
    x_next = x;
    const double old = h[s];
    h[s] = old + v.relax * (x - old);
    largest = std::max(largest, std::fabs(x - old));
  }
  // A value that is not a number reaches the line's first solution.
  return std::isnan(x_next) ? x_next : largest;
}

// Two lines of one colour at once, so that their recurrences overlap; lines
// of different lengths go one after the other.
void relax_two(const lsor_view &v, int k1, int k2, double &change1, double &change2) {
  const int a1 = v.first[k1], a2 = v.first[k2];
  const int n = v.first[k1 + 1] - a1;
  if (n != v.first[k2 + 1] - a2 || n == 0) {
    change1 = relax_line(v, k1);
    change2 = relax_line(v, k2);
    return;
  }
  double *const h = v.head;
  double *const y = v.work;
  double carried1 = 0.0, carried2 = 0.0;
  for (int j = 0; j < n; ++j) {
    const int s1 = a1 + j, s2 = a2 + j;
    const lsor_slot &e1 = v.slot[s1], &e2 = v.slot[s2];
    carried1 = e1.rhs - h[e1.lo] * e1.lo_coef - h[e1.hi] * e1.hi_coef - e1.mult * carried1;
    carried2 = e2.rhs - h[e2.lo] * e2.lo_coef - h[e2.hi] * e2.hi_coef - e2.mult * carried2;
    y[s1] = carried1;
    y[s2] = carried2;
  }
  double largest1 = 0.0, largest2 = 0.0;
  double x1 = 0.0, x2 = 0.0;
  for (int j = n - 1; j >= 0; --j) {
    const int s1 = a1 + j, s2 = a2 + j;
    x1 = y[s1] * v.slot[s1].inv - v.slot[s1].next * x1;
    x2 = y[s2] * v.slot[s2].inv - v.slot[s2].next * x2;
    const double old1 = h[s1], old2 = h[s2];
    h[s1] = old1 + v.relax * (x1 - old1);
    h[s2] = old2 + v.relax * (x2 - old2);
    largest1 = std::max(largest1, std::fabs(x1 - old1));
    largest2 = std::max(largest2, std::fabs(x2 - old2));
  }
  change1 = std::isnan(x1) ? x1 : largest1;
  change2 = std::isnan(x2) ? x2 : largest2;
}

// Lines that may be relaxed side by side, with the half-pass of each; taken
// two at a time.
struct line_batch {
  int line[2 * max_group];
  int half[2 * max_group];
  int count = 0;
  void push(int k, int h) {
    line[count] = k;
    half[count] = h;
    ++count;
  }
  void relax(const lsor_view &v, group_record &rec) {
    int j = 0;
    for (; j + 1 < count; j += 2) {
      double c1, c2;
      relax_two(v, line[j], line[j + 1], c1, c2);
      rec.note(half[j] / 2, line[j], c1);
      rec.note(half[j + 1] / 2, line[j + 1], c2);
    }
    if (j < count) rec.note(half[j] / 2, line[j], relax_line(v, line[j]));
    count = 0;
  }
};

inline bool takes(const lsor_view &v, int k, int h) {
  return (k & 1) == (v.first_colour ^ (h & 1));
}

// The passes of a group over lines a..z of a band, as far as they need no
// line outside the band: half-pass h leaves h lines at each inner end of the
// band. Line k at half-pass h needs lines k - 1 and k + 1 at half-pass h - 1,
// so the lines with the same k + 2h need none of each other: they go
// together, in a wavefront that reuses a band's lines while in the cache.
void band_passes(const lsor_view &v, int a, int z, group_record &rec) {
  const int H = v.half_passes;
  const bool open_lo = a > 1, open_hi = z < v.lines;
  line_batch batch;
  for (int t = a; t <= z + 2 * (H - 1); ++t) {
    for (int h = 0; h < H; ++h) {
      const int k = t - 2 * h;
      if (k < (open_lo ? a + h : 1) || k > (open_hi ? z - h : v.lines)) continue;
      if (takes(v, k, h)) batch.push(k, h);
    }
    batch.relax(v, rec);
  }
}

// What band_passes left at the seam after line z: half-pass h takes lines
// z - h + 1 .. z + h.
void seam_passes(const lsor_view &v, int z, group_record &rec) {
  line_batch batch;
  for (int h = 1; h < v.half_passes; ++h) {
    for (int k = z - h + 1; k <= z + h; ++k) {
      if (!takes(v, k, h)) continue;
      batch.push(k, h);
      if (batch.count == 2) batch.relax(v, rec);
    }
    batch.relax(v, rec);
  }
}

inline int band_first(int b, int bands, int lines) {
  return 1 + static_cast<int>(static_cast<long>(b) * lines / bands);
}

// One group of `passes` passes over every line.
group_record relax_group(const lsor_view &v, int bands, int threads) {
  group_record recs[max_bands];
  const lsor_view *const vp = &v;
  const int lines = v.lines;
#pragma omp parallel for schedule(dynamic, 1) default(none) shared(vp, recs) \
    firstprivate(bands, lines) num_threads(std::min(bands, threads))
  for (int b = 0; b < bands; ++b) {
    recs[b].clear();
    band_passes(*vp, band_first(b, bands, lines), band_first(b + 1, bands, lines) - 1, recs[b]);
  }
  if (bands > 1) {
#pragma omp parallel for schedule(dynamic, 1) default(none) shared(vp, recs) \
    firstprivate(bands, lines) num_threads(std::min(bands - 1, threads))
    for (int b = 0; b < bands - 1; ++b)
      seam_passes(*vp, band_first(b + 1, bands, lines) - 1, recs[b]);
  }
  group_record all;
  all.clear();
  for (int b = 0; b < bands; ++b) all.add(recs[b]);
  return all;
}

// The five-point equations of every cell over a sub-step of d seconds, the
// storage term from the head at the sub-step start: cell by cell into the
// coefficient arrays, and line by line into slot order with each line's
// tridiagonal eliminated once for all the passes of the call. The heads
// start where the last iterate left them.
void gw_coefficients(model_state &s, double d, bool rows) {
  groundwater_state &g = s.gw;
  const int *const code = s.gwbound;
  const int *const above = s.abovecon, *const below = s.belowcon, *const left = s.leftcon,
                   *const right = s.rightcon;
  const double *const dx = s.gw_dx, *const dy = s.gw_dy, *const tx = g.gw_tx;
  const double *const poro = s.gw_porosity, *const sink = g.gw_sink,
                      *const start = g.substep_start_head, *const head = s.elevgw;
  const int *const first = g.line_first;
  lsor_slot *const slot = g.slots;
  double *const s_head = g.lsor_in_place ? nullptr : g.slot_head;
  const int lines = g.lsor_lines;
  const double per_d = 1.0 / d;
#pragma omp parallel for schedule(static) default(none) shared(                                \
    code, above, below, left, right, dx, dy, tx, poro, sink, start, head, first, slot, s_head) \
    firstprivate(lines, per_d, rows) num_threads(soil_threads(s.num_cells))
  for (int k = 1; k <= lines; ++k) {
    const int a = first[k], z = first[k + 1] - 1;
    double inv_prev = 0.0, sup_prev = 0.0;
    for (int j = a; j <= z; ++j) {
      lsor_slot &e = slot[j];
      const int c = e.cell;
      double fa = 0.0, fb = 0.0, fl = 0.0, fr = 0.0, diag = 1.0, rhs = start[c];
      if (!fixed_head(code[c])) {
        const int up = above[c], lo = below[c], le = left[c], ri = right[c];
        fa = up > 0 ? face(tx[c], tx[up], dy[c], dy[up]) : 0.0;
        fb = lo > 0 ? face(tx[c], tx[lo], dy[c], dy[lo]) : 0.0;
        fl = le > 0 ? face(tx[c], tx[le], dx[c], dx[le]) : 0.0;
        fr = ri > 0 ? face(tx[c], tx[ri], dx[c], dx[ri]) : 0.0;
        const double store = poro[c] * per_d;
        diag = -(fa + fb + fl + fr + store);
        rhs = sink[c] - store * start[c];
      }
      const double sub = rows ? fl : fa, sup = rows ? fr : fb;
      const double m = sub * inv_prev;
      const double i_pivot = 1.0 / (diag - m * sup_prev);
      e.mult = m;
      e.inv = i_pivot;
      e.next = j == z ? 0.0 : sup * i_pivot;
      e.rhs = rhs;
      e.lo_coef = rows ? fa : fl;
      e.hi_coef = rows ? fb : fr;
      inv_prev = i_pivot;
      sup_prev = sup;
      if (s_head != nullptr) s_head[j] = head[c];
    }
  }
}

void heads_back(model_state &s) {
  const int n = s.num_cells;
  const lsor_slot *const slot = s.gw.slots;
  const double *const from = s.gw.slot_head;
  double *const head = s.elevgw;
#pragma omp parallel for schedule(static) default(none) shared(slot, from, head) firstprivate(n) \
    num_threads(soil_threads(n))
  for (int j = 1; j <= n; ++j) head[slot[j].cell] = from[j];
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

// Puts the cells in the order of the lines (grid rows when `rows`, else
// columns) with the slots of their neighbours in the lines before and after;
// false when the mask does not hold each cell once or memory runs out.
bool lsor_layout(model_state &s, bool rows) {
  groundwater_state &g = s.gw;
  const int n = s.num_cells;
  const int lines = rows ? s.grid_rows : s.grid_cols;
  const int length = rows ? s.grid_cols : s.grid_rows;
  free_vector(&g.line_first);
  std::free(g.slots);
  alloc_ivector_named(&g.line_first, lines + 1, "line_first");
  g.slots = static_cast<lsor_slot *>(std::aligned_alloc(
      alignof(lsor_slot), (static_cast<std::size_t>(n) + 1) * sizeof(lsor_slot)));
  if (g.line_first == nullptr || g.slots == nullptr) return false;
  lsor_slot *const slot = g.slots;
  slot[0] = lsor_slot{};
  std::vector<int> slot_of(static_cast<std::size_t>(n) + 1, 0);
  int used = 0;
  for (int k = 1; k <= lines; ++k) {
    g.line_first[k] = used + 1;
    for (int p = 1; p <= length; ++p) {
      const int cell = rows ? s.mask[k][p] : s.mask[p][k];
      if (cell == 0) continue;
      if (cell < 0 || cell > n || used == n || slot_of[cell] != 0) return false;
      slot_of[cell] = ++used;
      slot[used] = lsor_slot{};
      slot[used].cell = cell;
    }
  }
  if (used != n) return false;
  g.line_first[lines + 1] = used + 1;
  const int *const lo = rows ? s.abovecon : s.leftcon;
  const int *const hi = rows ? s.belowcon : s.rightcon;
  bool in_place = true;
  for (int j = 1; j <= n; ++j) {
    const int c = slot[j].cell;
    // A missing neighbour reads the cell's own head, with a coefficient of 0.
    slot[j].lo = lo[c] > 0 ? slot_of[lo[c]] : j;
    slot[j].hi = hi[c] > 0 ? slot_of[hi[c]] : j;
    in_place = in_place && c == j;
  }
  g.lsor_lines = lines;
  g.lsor_in_place = in_place ? 1 : 0;
  return true;
}

}  // namespace

bool gw_lsor_sweeps(model_state &s, double d) {
  groundwater_state &g = s.gw;
  const bool rows = g.sweep_rows != 0;
  // The neighbour tables are built after the set-up.
  if (g.lsor_lines == 0 && !lsor_layout(s, rows)) {
    raise_explained(
        "Error: the line relaxation of the groundwater step found no place in the grid's lines "
        "for some of its %d cells, or no memory for them.\n",
        s.num_cells);
    return false;
  }
  gw_coefficients(s, d, rows);
  const int lines = g.lsor_lines;
  // Cells numbered in line order are relaxed where they stand.
  double *const head = g.lsor_in_place ? s.elevgw : g.slot_head;
  lsor_view v{g.line_first, g.slots, head, g.slot_work, g.relax, lines, 0, 0};
  // Forward the first line's colour goes first, backward the last line's.
  v.first_colour = g.lsor_order == 1 ? 1 : (lines & 1);
  const int threads = soil_threads(s.num_cells);
  int passes = 0;
  int group = max_group;
  for (;;) {
    v.half_passes = 2 * group;
    // Twice as many bands as threads, handed out as threads come free, so a
    // thread that other work slows takes fewer.
    const int bands =
        threads == 1 ? 1
                     : std::max(1, std::min({2 * threads, max_bands, lines / (2 * v.half_passes)}));
    const group_record rec = relax_group(v, bands, threads);
    bool converged = false;
    for (int q = 0; q < group; ++q) {
      if (rec.bad_line[q] != no_line) {
        raise_explained(
            "Error: the line relaxation of the groundwater step gave a head that is not a number "
            "in grid %s %d at time %.6f.\n",
            rows ? "row" : "column", rec.bad_line[q], s.sim_time);
        return false;
      }
      if (rec.largest[q] < g.tolerance) converged = true;
    }
    passes += group;
    g.lsor_passes += group;
    if (converged) break;
    if (passes >= lsor_pass_limit) {
      raise_explained(
          "Error: the line relaxation of the groundwater step did not converge in %d passes at "
          "time %.6f (largest head change %g m, convergence value \"gw_lsor_con\" %g m, "
          "relaxation coefficient \"gw_relax_coeff\" %g).\n",
          passes, s.sim_time, rec.largest[group - 1], g.tolerance, g.relax);
      return false;
    }
    group = next_group(rec, group, g.tolerance);
  }
  if (!g.lsor_in_place) heads_back(s);
  return true;
}

}  // namespace gw_detail
