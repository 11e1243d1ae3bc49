// Saturated groundwater solver: gw_flow advances the heads of the unconfined
// aquifer by one groundwater step. Every source and sink becomes one net sink
// per cell; sub-steps keep the table from crossing more than two Richards
// nodes; each sub-step solves the implicit five-point equations by Picard
// iterations on the transmissivity, each a line relaxation. The per-cell
// loops and the line relaxation run in parallel; the column rebuilding runs
// on the calling thread.
#include "soil/soil.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "soil/groundwater_solver.h"

namespace {

using namespace gw_detail;

// Withdrawal rates of cell i (m/s) lowered by `cut`, the well first, so that
// what the summaries book is what the cell gave.
void cut_withdrawal(groundwater_state &g, int i, double cut) {
  if (!(cut > 0.0)) return;
  if (g.well_flux[i] > 0.0) {
    const double w = std::min(g.well_flux[i], cut);
    g.well_flux[i] -= w;
    cut -= w;
  }
  if (cut > 0.0 && g.gw_leakage[i] > 0.0) g.gw_leakage[i] -= std::min(g.gw_leakage[i], cut);
}

struct source_flags {
  double leak_rate;  // "gw_leakage_rate", m/s
  bool richards;     // Richards columns keep their release between calls
  bool tiles;        // the pipe network's drains take aquifer water
  bool lakes;        // lakes on links exchange with the aquifer
  bool streams;      // explicit channel routing books stream exchange per cell
  bool wells;        // the WELL_TABLE table gives the well rates
};

source_flags flags_of(const model_state &s) {
  source_flags f;
  f.leak_rate = s.gw_leakage_rate / cm_per_m / 3600.0;  // cm/h to m/s
  f.richards = s.richards_on != 0;
  f.tiles = s.superlink_on && s.superlink.leaky_pipes;
  f.lakes = s.lakes_on && s.chan.mlake_on && s.chan.lake_source != nullptr;
  f.streams = s.chan_routing_on && s.stream_gw_volume != nullptr;
  f.wells = s.gw.wells_on != 0;
  return f;
}

// A source the step has taken is cleared; one that is already 0 is left as
// it stands, so that its memory is not written again.
inline void clear_taken(double &v) {
  if (v != 0.0 || std::signbit(v)) v = 0.0;
}

// A rate the step sets is stored only where it changed (to the bit), so that
// a steady rate costs no write of its memory.
inline void set_kept(double &v, double x) {
  if (std::memcmp(&v, &x, sizeof x) != 0) v = x;
}

// Net sink of cell i (m/s); gives the volume it puts into the aquifer, m3.
// The head is kept as the first sub-step's start. `area` is every cell's
// area where all have the same lengths, else 0.
double cell_source(model_state &s, const source_flags &f, int i, double dt, double area) {
  groundwater_state &g = s.gw;
  g.substep_start_head[i] = s.elevgw[i];
  if (fixed_head(s.gwbound[i])) {
    set_kept(g.gw_sink[i], 0.0);
    set_kept(g.gw_leakage[i], 0.0);
    set_kept(g.well_flux[i], 0.0);
    return 0.0;
  }
  const double a = area > 0.0 ? area : s.gw_dx[i] * s.gw_dy[i];
  const double r = s.gw_recharge_depth != nullptr ? s.gw_recharge_depth[i] / cm_per_m / dt : 0.0;
  double t = 0.0;
  if (f.tiles) {
    t = g.vol_tile_grid[i] / dt / a;
    clear_taken(g.vol_tile_grid[i]);
  }
  double k = 0.0;
  if (f.lakes) {
    k = s.chan.lake_source[i] / dt / a;
    if (k != 0.0) s.chan.lake_source[i] = 0.0;
  }
  double sv = 0.0;
  if (f.streams) {
    sv = s.stream_gw_volume[i] / dt / a;
    clear_taken(s.stream_gw_volume[i]);
  }
  double e = 0.0;
  if (s.gw_exfil_depth != nullptr) {
    e = s.gw_exfil_depth[i] / dt;
    clear_taken(s.gw_exfil_depth[i]);
  }
  const double w = -g.wt_release[i] / cm_per_m / dt;
  if (!f.richards) clear_taken(g.wt_release[i]);
  // The water the storage holds above the bottom, as a depth, m.
  const double b = s.elevgw[i] - s.bottom_elev[i];
  const double storage = s.gw_porosity[i] > 0.0 ? s.gw_porosity[i] : 1.0;
  double leak = f.leak_rate;
  if (b < thin_aquifer) leak = 0.0;
  if (leak * dt > storage * b) leak = storage * b / dt;
  double well = f.wells ? g.well_flux[i] : s.gw_static_flux != nullptr ? s.gw_static_flux[i] : 0.0;
  if (well > 0.0 && b < thin_aquifer) well = 0.0;
  double sink = well - r + leak + w + e + sv + k + t;
  double taken = sink;
  if (sink > 0.0) {
    if (b < head_floor)
      taken = 0.0;
    else if (b - dt * sink / storage < head_floor)
      taken = storage * (b - head_floor) / dt;
  }
  set_kept(g.well_flux[i], well);
  set_kept(g.gw_leakage[i], leak);
  if (sink > 0.0) {
    cut_withdrawal(g, i, sink - taken);
    sink = taken;
  }
  set_kept(g.gw_sink[i], sink);
  return -dt * sink * a;
}

// The volume cell_source will take from the source arrays of cell i, m3:
// the rates it adds (wells, leakage) are the step's own and not yet booked.
double pending_of_cell(const model_state &s, const source_flags &f, int i) {
  if (fixed_head(s.gwbound[i])) return 0.0;
  const double a = s.gw_dx[i] * s.gw_dy[i];
  const groundwater_state &g = s.gw;
  double v = g.wt_release[i] / cm_per_m * a;
  if (s.gw_recharge_depth != nullptr) v += s.gw_recharge_depth[i] / cm_per_m * a;
  if (f.tiles) v -= g.vol_tile_grid[i];
  if (f.lakes) v -= s.chan.lake_source[i];
  if (f.streams) v -= s.stream_gw_volume[i];
  if (s.gw_exfil_depth != nullptr) v -= s.gw_exfil_depth[i] * a;
  return v;
}

// A volume summed block by block, the blocks in order, so that the sum does
// not depend on the thread count.
struct volume_sum {
  double v = 0.0;
  void add(const volume_sum &o) { v += o.v; }
};

// The volume, the first cell whose head is not a number and the code-2 cells.
struct source_sum {
  double v = 0.0;
  int bad = 0;
  long tallied = 0;
  void add(const source_sum &o) {
    v += o.v;
    if (bad == 0) bad = o.bad;
    tallied += o.tallied;
  }
};

// Net sinks of every cell; gives the volume they put into the aquifer (m3),
// `bad`, the first cell whose head is not a number, 0 for none, and
// `tallied`, the cells whose outflow gw_boundary_fluxes tallies (code 2).
double gw_source_terms(model_state &s, double dt, int &bad, long &tallied) {
  const source_flags f = flags_of(s);
  // The relaxation's layout knows whether every cell has the lengths of the first.
  const double area = s.gw.lsor_lines > 0 && s.gw.lsor_uniform ? s.gw_dx[1] * s.gw_dy[1] : 0.0;
  const source_sum all = over_cell_blocks<source_sum>(
      s.num_cells, parallel_min_cells, [&s, &f, dt, area](int i, source_sum &part) {
        part.v += cell_source(s, f, i, dt, area);
        if (part.bad == 0 && std::isnan(s.elevgw[i])) part.bad = i;
        part.tallied += s.gwbound[i] == 2;
      });
  bad = all.bad;
  tallied = all.tallied;
  return all.v;
}

}  // namespace

double gw_pending_volume(const model_state &s, double *recharge) {
  const groundwater_state &g = s.gw;
  if (recharge != nullptr) *recharge = 0.0;
  if (!g.ready || s.num_cells < 1 || g.wt_release == nullptr) return 0.0;
  const source_flags f = flags_of(s);
  double v = 0.0, r = 0.0;
  for (int i = 1; i <= s.num_cells; ++i) {
    v += pending_of_cell(s, f, i);
    if (s.gw_recharge_depth != nullptr && !fixed_head(s.gwbound[i]))
      r += s.gw_recharge_depth[i] / cm_per_m * s.gw_dx[i] * s.gw_dy[i];
  }
  if (recharge != nullptr) *recharge = r;
  return v;
}

namespace {

// Specific yield and node crossings of Richards cell i for a sub-step of d
// seconds; gives the nodes the table would cross, and may shorten d.
int column_crossings(model_state &s, int i, double &d) {
  const richards_columns &rc = s.richards;
  groundwater_state &g = s.gw;
  const int N = rc.numcells[i];
  const double *dz = rc.DZ[i];
  const double *ths = rc.THETAS[i];
  double &poro = s.gw_porosity[i];
  const double sink = g.gw_sink[i];
  if (s.elevgw[i] >= s.ground_elev[i]) {
    poro = ths[1];
    return 0;
  }
  if (N <= 2) {
    poro = ths[N - 1];
    const double deficit = ths[N - 1] - rc.THETA[i][N - 1];
    if (sink != 0.0 && deficit > 0.0 && -(sink * cm_per_m * d) / (dz[N - 1] * deficit) > dz[N - 1])
      d = std::max(min_substep, -(deficit * dz[N - 1]) / (sink * cm_per_m));
    return 0;
  }
  if (sink > 0.0) {
    poro = ths[N - 1];
    return static_cast<int>(d * sink * cm_per_m / ths[N - 1] / dz[N]);
  }
  double q = -cm_per_m * sink * d;  // cm of water the table takes up
  if (!(q > 0.0)) {
    poro = ths[N - 1];
    return 0;
  }
  const double top_spacing = s.soil_layer_table[s.soiltype[i]].node_spacing[1];
  int n = N - 1;
  double sum_u = 0.0, sum_s = 0.0;
  do {
    double u = n >= 1 ? dz[n] : top_spacing;
    const double theta = n >= 1 ? ths[n] : 1.0;
    q -= u * theta;
    if (q < 0.0) u = (q + u * theta) / theta;
    sum_u += u;
    sum_s += u * theta;
    --n;
  } while (q > 0.0);
  poro = (n >= 1 && dz[n] >= sum_u) ? ths[N - 1] : sum_s / sum_u;
  return N - n - 1;
}

// Sub-step test: start heads of the sub-step, and with Richards columns the
// specific yields and the sub-step length d; false after a reported failure.
// Without columns the source terms kept the first sub-step's start heads and
// found the first head that is not a number (`bad`, 0 for none).
bool substep_test(model_state &s, double &d, bool first, int bad) {
  groundwater_state &g = s.gw;
  const int n = s.num_cells;
  const bool columns = s.richards_on != 0;
  if (!columns && first) {
    if (bad == 0) return true;
    raise_explained("elevgw NaN in main()- point 7, grid cell %d\n", bad);
    return false;
  }
  if (!columns) {
    const double *const head = s.elevgw;
    double *const start = g.substep_start_head;
    int bad = n + 1;
#pragma omp parallel for schedule(static) default(none) shared(head, start) firstprivate(n) \
    reduction(min                                                                           \
              : bad) num_threads(soil_threads(n))
    for (int i = 1; i <= n; ++i) {
      start[i] = head[i];
      if (std::isnan(head[i])) bad = std::min(bad, i);
    }
    if (bad <= n) {
      raise_explained("elevgw NaN in main()- point 7, grid cell %d\n", bad);
      return false;
    }
    return true;
  }
  for (;;) {
    int crossed = 0;
    for (int i = 1; i <= n; ++i) {
      g.substep_start_head[i] = s.elevgw[i];
      if (std::isnan(s.elevgw[i])) {
        raise_explained("elevgw NaN in main()- point 7, grid cell %d\n", i);
        return false;
      }
      if (columns && !fixed_head(s.gwbound[i]))
        crossed = std::max(crossed, column_crossings(s, i, d));
    }
    if (crossed <= max_nodes_crossed || !(d > min_substep)) return true;
    d /= 2.0;
  }
}

// Picard iterations of one sub-step of d seconds; false after a reported
// failure. Without Richards columns nothing changes between two iterations
// but the heads, so the relaxation takes those before the warnings begin in
// turn, and a thread that has finished one starts the next.
bool picard(model_state &s, double d) {
  for (int k = 2;; ++k) {
    if (k >= picard_warning) {
      msg_printf("GW IS NOT CONVERGING \n");
      note_run_warning("GW IS NOT CONVERGING \n");
    }
    if (k > picard_limit) {
      raise_explained("Error: Non-convergence in the groundwater after 1000 tries.\n");
      return false;
    }
    double moved = 0.0;
    int taken = 0;
    const int iterates = s.richards_on ? 1 : std::max(1, picard_warning - k);
    if (!gw_lsor_sweeps(s, d, k == 2, iterates, moved, taken)) return false;
    k += taken - 1;
    if (moved <= picard_tolerance) return true;
    if (s.richards_on)
      for (int i = 1; i <= s.num_cells; ++i)
        if (!fixed_head(s.gwbound[i])) water_table_layer_average(s, i);
  }
}

// Heads below the floor are raised to it. Where a withdrawal drove the head
// there, the water the floor puts back and the rest of the step's sink were
// never taken: they leave the booked withdrawal and the call's volume.
double gw_head_floor(model_state &s, double dt, double remaining) {
  groundwater_state &g = s.gw;
  return over_cell_blocks<volume_sum>(
             s.num_cells, parallel_min_cells,
             [&s, &g, dt, remaining](int i, volume_sum &part) {
               const double floor = s.bottom_elev[i] + head_floor;
               if (!(s.elevgw[i] < floor)) return;
               if (g.gw_sink[i] > 0.0) {
                 const double a = s.gw_dx[i] * s.gw_dy[i];
                 const double put_back = (floor - s.elevgw[i]) * s.gw_porosity[i] / dt;
                 const double not_taken =
                     std::min(g.gw_sink[i], put_back + g.gw_sink[i] * remaining / dt);
                 cut_withdrawal(g, i, not_taken);
                 part.v += not_taken * dt * a;
                 g.gw_sink[i] = 0.0;
               }
               s.elevgw[i] = floor;
             })
      .v;
}

// Water that code-2 cells give their active neighbours over d seconds, with
// the transmissivities the sub-step was solved with.
void gw_boundary_fluxes(model_state &s, double d) {
  groundwater_state &g = s.gw;
  const int n = s.num_cells;
  model_state *const sp = &s;
  groundwater_state *const gp = &g;
#pragma omp parallel for schedule(static) default(none) shared(sp, gp) firstprivate(n, d) \
    num_threads(soil_threads(n))
  for (int i = 1; i <= n; ++i) {
    const model_state &st = *sp;
    groundwater_state &w = *gp;
    if (st.gwbound[i] != 2) continue;
    const double h = st.elevgw[i];
    double v = 0.0;
    // The neighbour's coefficient towards this cell, across rows and along them.
    const int nb[4] = {st.abovecon[i], st.belowcon[i], st.leftcon[i], st.rightcon[i]};
    for (int k = 0; k < 4; ++k) {
      const int j = nb[k];
      if (j <= 0 || fixed_head(st.gwbound[j])) continue;
      const double c = k < 2 ? face(w.gw_tx[j], w.gw_tx[i], st.gw_dy[j], st.gw_dy[i])
                             : face(w.gw_tx[j], w.gw_tx[i], st.gw_dx[j], st.gw_dx[i]);
      v += c * (h - st.elevgw[j]) * st.gw_dx[j] * st.gw_dy[j] * d;
    }
    w.gw_flux[i] += v;
  }
}

// Rebuilds every Richards column after a sub-step; a release while more
// sub-steps follow is spread over them. Gives the volume it adds, m3.
double rebuild_columns(model_state &s, double remaining) {
  groundwater_state &g = s.gw;
  double added = 0.0;
  for (int j = 1; j <= s.num_cells; ++j) relayer_soil_column(s, j);
  if (!(remaining > 0.0)) return 0.0;
  for (int j = 1; j <= s.num_cells; ++j) {
    if (!fixed_head(s.gwbound[j])) {
      g.wt_release_sum += g.wt_release[j];
      g.gw_sink[j] += -g.wt_release[j] / cm_per_m / remaining;
      added += g.wt_release[j] / cm_per_m * s.gw_dx[j] * s.gw_dy[j];
    }
    if (s.gw_recharge_depth != nullptr) s.gw_recharge_depth[j] += g.wt_release[j];
    g.wt_release[j] = 0.0;
  }
  return added;
}

}  // namespace

double gw_flow(model_state &s, double dt) {
  groundwater_state &g = s.gw;
  if (!g.ready || s.num_cells < 1) return 0.0;
  g.wt_release_sum = 0.0;
  if (g.wells_on) wells_apply_pumping(g.well_flux, s.num_cells, s.sim_time, s.cell_size);
  if (global_error.error_flag) return 0.0;
  int bad = 0;
  long tallied = 0;  // no other step runs within the call to change the codes
  double volume = gw_source_terms(s, dt, bad, tallied);
  if (!(dt > 0.0)) return volume;
  double remaining = dt;
  double d = dt;
  bool first = true;
  while (remaining > 0.0) {
    if (!substep_test(s, d, first, bad)) return 0.0;
    first = false;
    if (remaining - d < 0.0) d = remaining;
    remaining -= d;
    if (!picard(s, d)) return 0.0;
    volume += gw_head_floor(s, dt, remaining);
    if (s.richards_on) volume += rebuild_columns(s, remaining);
    if (tallied > 0) gw_boundary_fluxes(s, d);
  }
  return volume;
}
