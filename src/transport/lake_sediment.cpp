// Fine sediment in the channel nodes and lakes around the advection:
// make_stream_work_arrays, stadvect_prepare, stream_concentrations, and the
// lakes' stadvect_lake_balance and stadvect_lake_settling.
#include "transport/stream_sediment.h"

#include <algorithm>

namespace {

constexpr double grams_per_m3 = 998200.0;  // water density x 1000: volume fraction x G to mg/L

// Adds v to position j of a [lake][position] account and to its totals.
void book(double **account, int lake, int j, double v) {
  // Position 0 carries the sum over the fine classes, which stadvect_lake_settling later divides
  // by the water volume, so a class changed without book would leave that sum stale. A negative v
  // takes volume out. j starts at 1: with 0 the sum would take v twice.
  account[lake][j] += v;
  account[lake][0] += v;
}

}  // namespace

bool make_stream_work_arrays(model_state &s) {
  chan_sed_arrays &a = s.chan_sed;
  const channel_network &net = s.chan;
  if (a.ch_wash_vol == nullptr || a.SS_node_conc_vol == nullptr || a.qsmax == nullptr ||
      a.chan_sed_conc == nullptr || a.qlat_sed == nullptr || a.wash_outlet_rate == nullptr) {
    raise_explained("Error: the channel sediment arrays are missing; the run stops.\n");
    return false;
  }
  // The first matrix allocated also marks the whole set as made, so repeated calls return here.
  // That is why a failed attempt gives up this one below.
  if (a.advect_flux != nullptr) return true;
  const int rows = net.node_stride * (net.links + 1) + 1;
  // At least one column even when no class is fine, so no table is requested with zero width.
  const int nf = std::max(s.num_fine_classes, 1);
  alloc_matrix_named(rows, nf, &a.advect_flux, "advect_flux");
  alloc_matrix_named(rows, nf, &a.temp_conc, "temp_conc");
  alloc_matrix_named(rows, nf, &a.temp_flux, "temp_flux");
  alloc_cube_named(net.node_stride, net.links, std::max(s.num_sed_classes, 1), &a.temp_mass,
                   "temp_mass");
  alloc_vector_named(&a.node_net, nf, "node_net");
  alloc_vector_named(&a.junction_drawn, nf, "junction_drawn");
  if (net.num_lakes > 0) alloc_matrix_named(net.num_lakes, nf, &a.lake_drawn, "lake_drawn");
  if (a.advect_flux && a.temp_conc && a.temp_flux && a.temp_mass && a.node_net &&
      a.junction_drawn && (net.num_lakes < 1 || a.lake_drawn))
    return true;
  free_matrix(&a.advect_flux);
  raise_explained("Error: the fine-sediment advection has no work arrays; the run stops.\n");
  return false;
}

// Adds the lateral inflow to the node volumes and derives the volume fractions from the result.
// qlat_sed is added as a volume, without a time factor, and is not cleared here, so a second call
// on the same values would count the inflow twice.
void stadvect_prepare(model_state &s) {
  channel_network &net = s.chan;
  chan_sed_arrays &a = s.chan_sed;
  const int nf = s.num_fine_classes;
  for (int l = 1; l <= net.links; ++l) {
    if (!sed_routed_link(net.ltype[l])) continue;
    for (int i = 1; i <= net.nx[l]; ++i) {
      const double water = net.area[i][l] * net.dx[l];
      double *v = a.ch_wash_vol[i][l];
      double *c = a.SS_node_conc_vol[node_address(net, l, i)];
      for (int j = 1; j <= nf; ++j) {
        // qlat_sed is indexed by the full sediment class, the wash volumes by fine class;
        // sed_class translates.
        const double in = a.qlat_sed[i][l][s.sed_class[j]];
        v[j] += in;
        v[0] += in;
        c[j] = water > sed_eps ? v[j] / water : 0.0;
      }
      if (water > sed_eps) c[0] = v[0] / water;
    }
  }
}

void stream_concentrations(model_state &s) {
  channel_network &net = s.chan;
  chan_sed_arrays &a = s.chan_sed;
  for (int l = 1; l <= net.links; ++l) {
    if (!sed_routed_link(net.ltype[l])) continue;
    for (int i = 1; i <= net.nx[l]; ++i) {
      const double water = net.area[i][l] * net.dx[l];
      // These rows use full class numbers, yet position 0 sums the fine classes only.
      double *mg = a.chan_sed_conc[node_address(net, l, i)];
      mg[0] = 0.0;
      for (int j = 1; j <= s.num_fine_classes; ++j) {
        const int c = s.sed_class[j];
        mg[c] = water > sed_eps ? a.ch_wash_vol[i][l][j] * s.particle_density[c] / water : 0.0;
        mg[0] += mg[c];
      }
    }
  }
}

// Turns the step's advective fluxes, already volumes, into lake gains and losses. It belongs
// before stadvect_lake_settling, which limits settling by the volumes left here.
void stadvect_lake_balance(model_state &s) {
  channel_network &net = s.chan;
  chan_sed_arrays &a = s.chan_sed;
  const int nf = s.num_fine_classes;
  for (int L = 1; L <= net.links; ++L) {
    if (!sed_lake_link(net.ltype[L])) continue;
    const int k = sed_lake_of(net, L);
    if (k == 0) continue;
    // What the upstream links (structures among them) delivered this step.
    for (int m = 1; m <= net.ndep[L]; ++m) {
      const int u = net.uslinks[L][m];
      if (sed_lake_link(net.ltype[u]) || net.nx[u] < 1) continue;
      // The flux at a link's last node is what leaves its downstream end.
      const double *f = a.advect_flux[node_address(net, u, net.nx[u])];
      for (int j = 1; j <= nf; ++j) {
        book(a.SS_vol_lake, k, j, f[j]);
        a.SS_vol_chan_to_lake[k][j] += f[j];
      }
    }
    // What the link below took up: node 1 of a routed link drew the lake's
    // release; a structure passed it on.
    const int d = net.dslink[L];
    if (d < 1 || d > net.links || sed_lake_link(net.ltype[d])) continue;
    // A structure below the lake is read at its own last node, any other link at the lake link's
    // last node. With lake link 4 of 3 nodes, a structure 7 of 2 nodes gives link 7 node 2; a
    // routed link 7 gives link 4 node 3.
    const int n = (net.ltype[d] & link_structure) ? net.nx[d] : net.nx[L];
    const int from = (net.ltype[d] & link_structure) ? d : L;
    if (n < 1) continue;
    const double *f = a.advect_flux[node_address(net, from, n)];
    for (int j = 1; j <= nf; ++j) {
      book(a.SS_vol_lake, k, j, -f[j]);
      a.SS_vol_lake_to_chan[k][j] += f[j];
    }
  }
  for (int k = 1; k <= net.num_lakes; ++k)
    for (int j = 1; j <= nf; ++j)
      book(a.SS_vol_lake, k, j, a.sed_vol_overland_to_lake[k][s.sed_class[j]]);
}

void stadvect_lake_settling(model_state &s, double dt) {
  channel_network &net = s.chan;
  chan_sed_arrays &a = s.chan_sed;
  const int nf = s.num_fine_classes;
  // Counted afresh on each call; without a mask the counts stay 0 and nothing settles.
  for (int k = 1; k <= net.num_lakes; ++k) a.num_lake_cells[k] = 0;
  const int *mask = net.lake_mask;
  for (int c = 1; c <= s.num_cells && mask != nullptr; ++c)
    if (mask[c] >= 1 && mask[c] <= net.num_lakes) a.num_lake_cells[mask[c]] += 1;
  for (int k = 1; k <= net.num_lakes; ++k) {
    const int cells = a.num_lake_cells[k];
    for (int j = 1; j <= nf; ++j) {
      const int c = s.sed_class[j];
      // The water volume the class falls through in dt: 100 s at 0.0001 m/s over 20000 m2 gives
      // 200 m3.
      a.volm[j] = dt * s.fall_velocity[c] * net.lake_area[k];
      // At the last step's concentration, never more than the lake holds;
      // a lake without cells has nowhere to put it.
      double settled = a.volm[j] * a.SS_conc_vol_lake[k][j];
      // At a fraction of 0.00005 those 200 m3 would drop 0.01 m3; a lake holding 0.004 m3 settles
      // just 0.004. The inner max keeps the upper bound from falling below 0, which std::clamp
      // does not allow.
      settled = cells > 0 ? std::clamp(settled, 0.0, std::max(a.SS_vol_lake[k][j], 0.0)) : 0.0;
      a.SS_vol_lake_settled[k][j] = settled;
      book(a.SS_vol_lake, k, j, -settled);
    }
  }
  for (int cell = 1; cell <= s.num_cells && mask != nullptr; ++cell) {
    const int k = mask[cell];
    // Each cell gets an equal share, 0.0005 m3 of 0.004 in a lake of 8 cells, so the shares add up
    // to what the lake lost.
    if (k < 1 || k > net.num_lakes || a.num_lake_cells[k] < 1) continue;
    for (int j = 1; j <= nf; ++j)
      s.vol_sed[cell][s.sed_class[j]][slot_depo] +=
          a.SS_vol_lake_settled[k][j] / a.num_lake_cells[k];
  }
  // The lake concentrations for the next step; an empty lake has none.
  for (int k = 1; k <= net.num_lakes; ++k) {
    const double water = net.lake_volume[k];
    a.SS_conc_lake[k][0] = 0.0;
    for (int j = 1; j <= nf; ++j) {
      const double g = s.spec_grav[s.sed_class[j]];
      a.SS_conc_vol_lake[k][j] = water > sed_eps ? a.SS_vol_lake[k][j] / water : 0.0;
      // A fraction of 0.00001 with G 2.65 gives about 26.5 mg/L. G differs by class, so the total
      // is summed from the classes.
      a.SS_conc_lake[k][j] = water > sed_eps ? a.SS_vol_lake[k][j] * grams_per_m3 * g / water : 0.0;
      a.SS_conc_lake[k][0] += a.SS_conc_lake[k][j];
    }
    a.SS_conc_vol_lake[k][0] = water > sed_eps ? a.SS_vol_lake[k][0] / water : 0.0;
  }
}
