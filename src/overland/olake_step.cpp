// Overland lakes: olake_step, the time-loop step; olake_extent, which spreads
// each lake's exchanged volume over it, moves its level and takes or gives
// back cells; and sort2, the sort of its candidate cells.
#include "overland/overland.h"

#include <algorithm>
#include <cmath>

#include "model/model_state.h"

namespace {

constexpr double min_level_change = 1e-10;  // m: smaller changes leave the lake as it is
constexpr double group_tol = 1e-4;          // m: candidates this close form one group
constexpr int min_capacity = 64;            // candidate capacity of small grids
constexpr int insertion_max = 7;            // partitions this short are sorted by insertion
constexpr int sort_stack_size = 50;
constexpr int max_join_rounds = 8;  // rings of cells a lake may take in one step

// Work arrays of olake_extent, kept in the model state for the run.
bool prepare_work(model_state &s) {
  const int n = s.num_cells;
  s.olake_capacity = std::max(n / 8, min_capacity);
  const int cap = s.olake_capacity;
  if (s.olake_boundary == nullptr) alloc_ivector_named(&s.olake_boundary, n, "boundary");
  if (s.olake_mark == nullptr) alloc_ivector_named(&s.olake_mark, n, "olake_mark");
  if (s.olake_can_cell == nullptr) alloc_ivector_named(&s.olake_can_cell, cap, "can_g");
  if (s.olake_can_size == nullptr) alloc_ivector_named(&s.olake_can_size, cap, "can_n");
  if (s.olake_can_cum == nullptr) alloc_ivector_named(&s.olake_can_cum, cap, "can_c");
  if (s.olake_can_elev == nullptr) alloc_vector_named(&s.olake_can_elev, cap, "can_elev");
  if (s.olake_release_key == nullptr) alloc_vector_named(&s.olake_release_key, n, "release_key");
  return s.olake_boundary != nullptr && s.olake_mark != nullptr && s.olake_can_cell != nullptr &&
         s.olake_can_size != nullptr && s.olake_can_cum != nullptr && s.olake_can_elev != nullptr &&
         s.olake_release_key != nullptr;
}

// Open faces of lake cell c towards cells of no overland lake: 1 upper, 2
// right, 4 lower, 8 left; a dike on either side of a face closes it.
int boundary_code(const model_state &s, int c) {
  const int nb[4] = {s.abovecon[c], s.rightcon[c], s.belowcon[c], s.leftcon[c]};
  const int facing[4] = {4, 8, 1, 2};  // the same face seen from the neighbour
  int code = 0;
  for (int k = 0; k < 4; ++k) {
    const int m = nb[k];
    if (m == 0 || s.oland_lake_new[m] != 0) continue;
    if (s.dike_on && s.dike_mask != nullptr &&
        ((s.dike_mask[c] & (1 << k)) != 0 || (s.dike_mask[m] & facing[k]) != 0))
      continue;
    code |= 1 << k;
  }
  return code;
}

// Water surface a neighbour offers to water standing on a cell next to lake
// h: a cell of another overland lake offers that lake's level.
double offered_surface(const model_state &s, int m) {
  const int other = s.oland_lake_new[m];
  if (other > 0) return s.olake_records.data[other].wse;
  return s.ground_elev[m] + s.ov_depth[m];
}

// Cell m can join lake h: it is no outlet, head-boundary or channel-lake
// cell, and water on it has nowhere lower to go outside the lake (a cell
// with a lower neighbour is a rim cell the lake spills over).
bool may_join(const model_state &s, int h, int m) {
  if (m == s.outlet_cell) return false;
  if (s.ov_boundary_on && s.boundary_type != nullptr) {
    const int b = s.boundary_type[m];
    if (b == 2 || b == 3 || b == 9) return false;
  }
  if (s.lakes_on && s.chan.lake_mask != nullptr && s.chan.lake_mask[m] > 0) return false;
  const int nb[4] = {s.abovecon[m], s.rightcon[m], s.belowcon[m], s.leftcon[m]};
  const int facing[4] = {4, 8, 1, 2};
  for (int k = 0; k < 4; ++k) {
    const int p = nb[k];
    if (p == 0 || s.oland_lake_new[p] == h) continue;
    if (s.dike_on && s.dike_mask != nullptr &&
        ((s.dike_mask[m] & (1 << k)) != 0 || (s.dike_mask[p] & facing[k]) != 0))
      continue;
    if (offered_surface(s, p) < s.ground_elev[m]) return false;
  }
  return true;
}

// Candidate cells around lake h whose ground lies below `level` and that may
// join it, each once, with their grounds as keys; -1 after the stop for too
// many candidates.
int collect_candidates(model_state &s, int h, double level) {
  const int limit = s.olake_capacity - 4;
  int count = 0;
  for (int c = 1; c <= s.num_cells; ++c) {
    s.olake_boundary[c] = s.oland_lake_new[c] == h ? boundary_code(s, c) : 0;
    if (s.olake_boundary[c] == 0) continue;
    const int nb[4] = {s.abovecon[c], s.rightcon[c], s.belowcon[c], s.leftcon[c]};
    for (int k = 0; k < 4; ++k) {
      const int m = nb[k];
      if ((s.olake_boundary[c] & (1 << k)) == 0 || s.olake_mark[m] != 0) continue;
      if (!(s.ground_elev[m] < level) || !may_join(s, h, m)) continue;
      s.olake_mark[m] = 1;
      ++count;
      s.olake_can_cell[count] = m;
      s.olake_can_elev[count] = s.ground_elev[m];
    }
    if (count > limit) {
      raise_explained(
          "The candidate set is HUGE in olake_extent.  Sorry, but your DEM has\n"
          "too many grids with exactly the same elevation!  You should impose\n"
          "a little slope on your DEM in the lake region.  Program stopped.\n");
      count = -1;
      break;
    }
  }
  for (int k = 1; k <= std::max(count, 0); ++k) s.olake_mark[s.olake_can_cell[k]] = 0;
  if (count < 0)
    for (int m = 1; m <= s.num_cells; ++m) s.olake_mark[m] = 0;
  return count;
}

// Groups of keys[1..count] (sorted) within group_tol of their first; sizes
// and cumulative sizes into size[] and cum[]; gives the group count. `first`
// holds the index of each group's first key.
int make_groups(const double *keys, int count, int *size, int *cum, int *first) {
  int groups = 0;
  for (int k = 1; k <= count; ++k) {
    if (groups == 0 || std::fabs(keys[k] - keys[first[groups]]) >= group_tol) {
      ++groups;
      first[groups] = k;
      size[groups] = 0;
    }
    ++size[groups];
  }
  for (int g = 1; g <= groups; ++g) cum[g] = (g > 1 ? cum[g - 1] : 0) + size[g];
  return groups;
}

void join(model_state &s, int h, int cell, double &absorbed) {
  const double area = s.cell_size * s.cell_size;
  olake_record &lake = s.olake_records.data[h];
  s.oland_lake_new[cell] = h;
  ++lake.cell_count;
  const double water = s.ov_depth[cell] * area;
  lake.volume += water;
  absorbed += water;
  s.ov_depth[cell] = 0.0;
}

// A rising lake takes the cells its new level floods, lowest ground first,
// the level always the one that holds its water over its cells. A cell
// joins only while the level stays at least where it stood before the
// inflow: a hollow that would draw the lake down fills by overland flow
// first. Each round looks at the cells next to the lake as it now stands.
bool rise(model_state &s, int h, double t, double level) {
  olake_record &lake = s.olake_records.data[h];
  const double floor = lake.wse;
  double absorbed = 0.0;
  for (int round = 0; round < max_join_rounds; ++round) {
    const int count = collect_candidates(s, h, level);
    if (count < 0) return false;
    if (count == 0) break;
    if (count > 1) sort2(count, s.olake_can_elev, s.olake_can_cell);
    int joined = 0;
    for (int k = 1; k <= count; ++k) {
      const int cell = s.olake_can_cell[k];
      const double ground = s.ground_elev[cell];
      if (!(ground < level)) break;  // sorted by ground: the rest stand higher
      const int z = lake.cell_count;
      const double next = (z * level + ground + s.ov_depth[cell]) / (z + 1);
      if (next < floor) continue;
      join(s, h, cell, absorbed);
      level = next;
      ++joined;
    }
    if (joined == 0) break;
  }
  lake.wse = level;
  lake.volume += t;
  s.olake_inflow_total += t + absorbed;
  return true;
}

// A falling lake gives back the cells it added whose ground its new level
// uncovers; the level never falls below the initial one, and only the volume
// the lake releases down to it is booked. False after a reported stop.
bool fall(model_state &s, int h, double demand) {
  olake_record &lake = s.olake_records.data[h];
  const double area = s.cell_size * s.cell_size;
  const int z = lake.cell_count;
  // Release candidates: cells added since the start, from the highest ground.
  int count = 0;
  for (int c = 1; c <= s.num_cells && count < s.olake_capacity - 1; ++c) {
    if (s.oland_lake_new[c] != h || s.oland_lake_mask[c] >= 1) continue;
    ++count;
    s.olake_can_cell[count] = c;
    s.olake_release_key[count] = lake.wse - s.ground_elev[c];
  }
  if (count > 1) sort2(count, s.olake_release_key, s.olake_can_cell);
  int *first = s.olake_boundary;  // scratch, as in rise
  const int groups =
      count > 0 ? make_groups(s.olake_release_key, count, s.olake_can_size, s.olake_can_cum, first)
                : 0;
  // Walk down the release curve from the current level with all z cells.
  double level = lake.wse;
  double released = 0.0;
  int active = z;
  for (int g = 1; g <= groups + 1; ++g) {
    const bool last = g > groups;
    const double ground = last ? -HUGE_VAL : s.ground_elev[s.olake_can_cell[first[g]]];
    const double stop = std::max(ground, lake.init_wse);
    const double piece = (level - stop) * active * area;
    if (piece < 0.0) {
      raise_explained(
          "Not enough volume in lake %d to satisfy drainage demand.\n"
          "Program stopped in olake_extent\n",
          h);
      return false;
    }
    if (released + piece >= demand) {
      level -= (demand - released) / (active * area);
      released = demand;
      break;
    }
    released += piece;
    level = stop;
    if (stop == lake.init_wse) break;  // held at the initial level
    active = z - s.olake_can_cum[g];
    if (active < 1) break;
  }
  for (int k = 1; k <= count; ++k) {
    const int cell = s.olake_can_cell[k];
    if (s.ground_elev[cell] > level) {
      s.oland_lake_new[cell] = 0;
      --lake.cell_count;
    }
  }
  lake.wse = level;
  lake.volume -= released;
  s.olake_outflow_total += released;
  return true;
}

// Straight insertion of keys[lo..hi] with their companions.
void insertion_sort(double *keys, int *with, int lo, int hi) {
  for (int j = lo + 1; j <= hi; ++j) {
    const double a = keys[j];
    const int b = with[j];
    int i = j - 1;
    while (i >= lo && keys[i] > a) {
      keys[i + 1] = keys[i];
      with[i + 1] = with[i];
      --i;
    }
    keys[i + 1] = a;
    with[i + 1] = b;
  }
}

inline void swap_pair(double *keys, int *with, int a, int b) {
  std::swap(keys[a], keys[b]);
  std::swap(with[a], with[b]);
}

}  // namespace

void sort2(int n, double *keys, int *with) {
  int stack[sort_stack_size + 1];
  int top = 0;
  int lo = 1;
  int hi = n;
  for (;;) {
    if (hi - lo < insertion_max) {
      insertion_sort(keys, with, lo, hi);
      if (top == 0) return;
      hi = stack[top--];
      lo = stack[top--];
      continue;
    }
    // Median of the first, middle and last as the pivot, kept at lo + 1.
    const int mid = (lo + hi) / 2;
    swap_pair(keys, with, mid, lo + 1);
    if (keys[lo] > keys[hi]) swap_pair(keys, with, lo, hi);
    if (keys[lo + 1] > keys[hi]) swap_pair(keys, with, lo + 1, hi);
    if (keys[lo] > keys[lo + 1]) swap_pair(keys, with, lo, lo + 1);
    int i = lo + 1;
    int j = hi;
    const double a = keys[lo + 1];
    const int b = with[lo + 1];
    for (;;) {
      do ++i;
      while (keys[i] < a);
      do --j;
      while (keys[j] > a);
      if (j < i) break;
      swap_pair(keys, with, i, j);
    }
    keys[lo + 1] = keys[j];
    with[lo + 1] = with[j];
    keys[j] = a;
    with[j] = b;
    if (top + 2 > sort_stack_size) {
      raise_explained(
          "NSTACK too small in sort2, called by olake_extent.  This is likely caused\n"
          "by the lake growth/shrinkage algorithm being stifled by too many grid cells\n"
          "with exactly the same elevation.  A likely fix is to make sure that your lake\n"
          "does not have flat topography. Program stopped.\n");
      return;
    }
    // The larger part waits on the stack; the smaller is sorted next.
    if (hi - i + 1 >= j - lo) {
      stack[++top] = i;
      stack[++top] = hi;
      hi = j - 1;
    } else {
      stack[++top] = lo;
      stack[++top] = j - 1;
      lo = i;
    }
  }
}

void olake_extent(model_state &state) {
  model_state &s = state;
  if (!prepare_work(s)) {
    raise_explained("The overland lakes cannot go on without their work arrays.\n");
    return;
  }
  const double area = s.cell_size * s.cell_size;
  for (int h = 1; h <= s.num_olakes; ++h) {
    olake_record &lake = s.olake_records.data[h];
    if (lake.cell_count < 1) continue;
    const double t = lake.exchange_volume;
    const double w = t / (lake.cell_count * area);
    const double level = lake.wse + w;
    if (std::fabs(w) < min_level_change) continue;  // kept until it adds up
    const bool ok = w > 0.0 ? rise(s, h, t, level) : fall(s, h, -t);
    if (!ok) return;
    lake.exchange_volume = 0.0;
  }
}

void olake_step(model_state &state) {
  if (!state.olake_on || !state.olake_update_due) return;
  if (state.olake_records.data == nullptr || state.oland_lake_new == nullptr ||
      state.oland_lake_mask == nullptr)
    return;
  olake_extent(state);
  state.olake_update_due = 0;
}
