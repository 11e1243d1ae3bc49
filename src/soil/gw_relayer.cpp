// Re-layering of the Richards columns under a moving water table:
// water_table_layer_average gives the solver the specific yield of the band
// the table crossed in the sub-step; relayer_soil_column rebuilds a column's
// nodes down to the new table, carries the old nodes' water over and hands
// the water the new layout does not hold to the aquifer (wt_release).
#include "soil/groundwater_solver.h"

#include <algorithm>
#include <cmath>

namespace gw_detail {

namespace {

constexpr double cut_merge_share = 1e-4;  // of a node: a thinner cut node joins the one above
constexpr double equilibrium_share =
    0.75;  // of saturation: drier filled nodes take the table's head

// Thickness of node n of a column below its table node: a node never laid
// out (or beyond the slots) counts as an aquifer node.
double stored_dz(const richards_columns &rc, int i, int n) {
  if (n > rc.richards_max_nodes || !(rc.DZ[i][n] > 0.0)) return rc.aquifer_dz * cm_per_m;
  return rc.DZ[i][n];
}

double stored_thetas(const richards_columns &rc, int i, int n, int table_node) {
  if (n > rc.richards_max_nodes || !(rc.THETAS[i][n] > 0.0)) return rc.THETAS[i][table_node];
  return rc.THETAS[i][n];
}

// Water of the unsaturated nodes 1..count-1, cm.
double column_water(const richards_columns &rc, int i, int count) {
  double w = 0.0;
  for (int k = 1; k < count; ++k) w += rc.THETA[i][k] * rc.DZ[i][k];
  return w;
}

// Head from the water content, or half the node at saturation (then the
// table node's head L takes the node's thickness as well).
void settle_node(richards_columns &rc, int i, int k, double &table_head) {
  const int form = rc.richards_c_option;
  if (rc.THETA[i][k] < rc.THETAS[i][k]) {
    rc.PHEAD[i][k] = soil_head_from_moisture(rc, i, k, form);
  } else {
    rc.PHEAD[i][k] = rc.DZ[i][k] / 2.0;
    table_head = rc.DZ[i][k + 1] / 2.0 + rc.DZ[i][k];
  }
}

// One saturated node at the surface for a table at or near the ground.
void surface_node(model_state &s, int i, double spacing) {
  richards_columns &rc = s.richards;
  s.yes_exfil[i] = 1;
  rc.numcells[i] = 1;
  rc.DZ[i][1] = spacing;
  rc.THETA[i][1] = rc.THETAS[i][1];
  rc.PHEAD[i][1] = (s.elevgw[i] - s.ground_elev[i]) * cm_per_m + spacing / 2.0;
}

// The table node and what the layout above the table gives it.
struct table_node {
  double K;  // thickness, cm
  double L;  // head, cm
  double J;  // water content
};

// Fixed nodes above the layer holding the table, then nodes of the layer's
// spacing down to the table; gives the table node.
table_node lay_out(model_state &s, int i) {
  richards_columns &rc = s.richards;
  const int soil = s.soiltype[i];
  const soil_layer_record &sl = s.soil_layer_table[soil];
  const double *t = sl.thickness;
  const double *sp = sl.node_spacing;
  const double *phi = sl.porosity;
  const int fixed[4] = {0, rc.num1[soil], rc.num2[soil], rc.num3[soil]};
  const double h = s.elevgw[i], G = s.ground_elev[i], z = s.bottom_elev[i];
  const double top2 = G - t[1] / cm_per_m;
  const double top3 = top2 - t[2] / cm_per_m;
  const double below = top3 - t[3] / cm_per_m;
  const int layer = h > top2 ? 1 : h > top3 ? 2 : h > below ? 3 : 4;
  const int last_slot = rc.richards_max_nodes - 1;  // one slot stays for the table node
  int count = std::min(fixed[layer - 1], last_slot);
  for (int k = 1; k <= count; ++k)
    rc.DZ[i][k] = k <= fixed[1] ? sp[1] : k <= fixed[2] ? sp[2] : sp[3];
  const double f = layer <= 3 ? sp[layer] / cm_per_m : rc.aquifer_dz;
  double I = layer == 1 ? G : layer == 2 ? top2 : layer == 3 ? top3 : below;
  table_node tn;
  tn.K = f * cm_per_m;
  tn.L = layer == 4 && h < z ? (z - f / 2.0 - h) * cm_per_m : tn.K / 2.0;
  tn.J = phi[std::min(layer, 3)];
  while (I > h && I > z) {
    if (count >= last_slot) {
      // The column is full: its last node reaches down to the table.
      if (count > 0) rc.DZ[i][count] += (I - std::max(h, z)) * cm_per_m;
      break;
    }
    ++count;
    rc.DZ[i][count] = f * cm_per_m;
    I -= f;
    if (h - depth_eps > I) {
      rc.DZ[i][count] = (f + I - h) * cm_per_m;
      if (rc.DZ[i][count] < f * cm_per_m * cut_merge_share && count > 1) {
        rc.DZ[i][count - 1] += rc.DZ[i][count];
        --count;
      }
    }
  }
  rc.numcells[i] = count + 1;
  return tn;
}

// The table fell below a column that was a single surface node: the drained
// nodes take the hydrostatic head above the table.
void drain_from_surface(richards_columns &rc, int i, int M) {
  const int form = rc.richards_c_option;
  for (int k = M - 1; k >= 1; --k) {
    rc.PHEAD[i][k] = rc.PHEAD[i][k + 1] - rc.DZ[i][k + 1] / 2.0 - rc.DZ[i][k] / 2.0;
    rc.THETA[i][k] = soil_moisture_from_head(rc, i, k, form);
  }
}

// The table fell: the old last unsaturated node's water is spread over the
// band the table left, and a dry last node takes the head above the table.
void spread_fallen(model_state &s, int i, int c, int M, double zb, double X, table_node &tn) {
  richards_columns &rc = s.richards;
  const groundwater_state &g = s.gw;
  const double old_dz = g.relayer_dz[c - 1];
  const double band = old_dz - (s.elevgw[i] - (X / cm_per_m + zb)) * cm_per_m;
  const double P = band > 0.0 ? old_dz * g.relayer_theta[c - 1] / band : g.relayer_theta[c - 1];
  for (int k = c - 1; k <= M - 1; ++k) {
    rc.THETA[i][k] = P;
    settle_node(rc, i, k, tn.L);
  }
  const double V = rc.PHEAD[i][M] - rc.DZ[i][M] / 2.0 - rc.DZ[i][M - 1];
  if (rc.THETA[i][M - 1] < equilibrium_share * rc.THETAS[i][M - 1] && rc.PHEAD[i][M - 1] < V) {
    rc.PHEAD[i][M - 1] = V;
    rc.THETA[i][M - 1] = soil_moisture_from_head(rc, i, M - 1, rc.richards_c_option);
  }
}

// Merges the last unsaturated node n into node n-1 by thickness; the table
// node moves up to slot n.
void merge_last(richards_columns &rc, int i, int n, double &table_head) {
  const double thin = rc.DZ[i][n];
  const double merged = rc.DZ[i][n - 1] + thin;
  rc.THETA[i][n - 1] = (rc.THETA[i][n - 1] * rc.DZ[i][n - 1] + rc.THETA[i][n] * thin) / merged;
  rc.DZ[i][n - 1] = merged;
  if (rc.THETA[i][n - 1] < rc.THETAS[i][n - 1]) {
    rc.PHEAD[i][n - 1] = soil_head_from_moisture(rc, i, n - 1, rc.richards_c_option);
  } else {
    rc.PHEAD[i][n - 1] = merged / 2.0;
    table_head = thin / 2.0 + merged;
  }
  rc.numcells[i] = n;
}

// Saturated nodes above the table give their excess to the aquifer and sit
// at hydrostatic heads above it.
void drain_saturated_bottom(richards_columns &rc, int i, table_node &tn) {
  const int N = rc.numcells[i];
  int q = N - 1;
  double saturated = 0.0;
  while (q >= 1 && rc.THETA[i][q] >= rc.THETAS[i][q]) {
    rc.THETA[i][q] = rc.THETAS[i][q];
    saturated += rc.DZ[i][q];
    --q;
  }
  if (q == N - 1) return;
  tn.L = rc.DZ[i][N] / 2.0 + saturated;
  rc.PHEAD[i][N] = tn.L;
  for (int k = N - 1; k > q; --k)
    rc.PHEAD[i][k] = rc.PHEAD[i][k + 1] - rc.DZ[i][k + 1] / 2.0 - rc.DZ[i][k] / 2.0;
}

}  // namespace

void water_table_layer_average(model_state &s, int i) {
  const richards_columns &rc = s.richards;
  const soil_layer_record &sl = s.soil_layer_table[s.soiltype[i]];
  const double h = s.elevgw[i], G = s.ground_elev[i];
  const int N = rc.numcells[i] - 1;
  const double *t = sl.thickness;
  double e = rc.aquifer_dz * cm_per_m;
  if (h > G)
    e = t[1];
  else if (h > G - t[1] / cm_per_m)
    e = sl.node_spacing[1];
  else if (h > G - (t[1] + t[2]) / cm_per_m)
    e = sl.node_spacing[2];
  else if (h > G - (t[1] + t[2] + t[3]) / cm_per_m)
    e = sl.node_spacing[3];
  double &poro = s.gw_porosity[i];
  if (h > G) {
    poro = rc.THETAS[i][1];
    return;
  }
  double g = (h - s.gw.substep_start_head[i]) * cm_per_m;
  if (g == 0.0) {
    poro = rc.THETAS[i][std::max(N, 0)];
    return;
  }
  double sum_u = 0.0, sum_s = 0.0;
  if (g > 0.0) {
    int n = N;
    do {
      double u = n >= 1 ? rc.DZ[i][n] : rc.DZ[i][0];
      const double theta = n >= 1 ? rc.THETAS[i][n] : 1.0;
      g -= u;
      if (g < 0.0) u += g;
      sum_u += u;
      sum_s += theta * u;
      --n;
    } while (g > 0.0);
    poro =
        (n <= 0 || rc.DZ[i][std::max(N, 0)] < sum_u) ? sum_s / sum_u : rc.THETAS[i][std::max(N, 0)];
    return;
  }
  int n = N + 1;
  do {
    double u = stored_dz(rc, i, n);
    const double theta = stored_thetas(rc, i, n, N + 1);
    g += u;
    if (g > 0.0) {
      u -= g;
      g = 0.0;
    }
    sum_u += u;
    sum_s += theta * u;
    ++n;
  } while (g < 0.0);
  const double last = N >= 0 ? rc.DZ[i][N] : 0.0;
  poro = sum_u + last > 1.5 * e ? sum_s / sum_u : rc.THETAS[i][std::max(N, 0)];
}

void relayer_soil_column(model_state &s, int i) {
  richards_columns &rc = s.richards;
  groundwater_state &g = s.gw;
  if (fixed_head(s.gwbound[i])) {
    g.wt_release[i] = 0.0;
    return;
  }
  const double h = s.elevgw[i], G = s.ground_elev[i];
  const int c = std::min(rc.numcells[i], rc.richards_max_nodes);
  const double spacing = s.soil_layer_table[s.soiltype[i]].node_spacing[1];
  s.yes_exfil[i] = 0;
  double zb = G;
  for (int k = 1; k <= c; ++k) {
    zb -= rc.DZ[i][k] / cm_per_m;
    g.relayer_dz[k] = rc.DZ[i][k];
    g.relayer_theta[k] = rc.THETA[i][k];
  }
  const double X = rc.DZ[i][c];
  // Water the old column held above its table, cm.
  const double before = column_water(rc, i, c);
  if (h >= G) {
    surface_node(s, i, spacing);
    g.wt_release[i] = before;
    return;
  }
  table_node tn = lay_out(s, i);
  const int M = rc.numcells[i];
  rc.DZ[i][M] = tn.K;
  rc.PHEAD[i][M] = tn.L;
  rc.THETA[i][M] = tn.J;
  if (M == c && M > 1) {
    rc.THETA[i][M - 1] = g.relayer_dz[M - 1] * rc.THETA[i][M - 1] / rc.DZ[i][M - 1];
    settle_node(rc, i, M - 1, tn.L);
  } else if (M > c && c <= 1) {
    if (M == 2 && spacing > rc.DZ[i][1]) {
      surface_node(s, i, spacing);
      g.wt_release[i] = before;
      return;
    }
    drain_from_surface(rc, i, M);
  } else if (M > c) {
    if (rc.DZ[i][M - 1] < rc.DZ[i][M - 2] / 2.0 && M - 2 <= c - 1) {
      rc.THETA[i][M - 2] =
          g.relayer_dz[M - 2] * rc.THETA[i][M - 2] / (rc.DZ[i][M - 2] + rc.DZ[i][M - 1]);
      rc.DZ[i][M - 2] += rc.DZ[i][M - 1];
      settle_node(rc, i, M - 2, tn.L);
      rc.numcells[i] = M - 1;
    } else {
      spread_fallen(s, i, c, M, zb, X, tn);
    }
  }
  const int n = rc.numcells[i] - 1;
  if (n > 1 && rc.DZ[i][n] < rc.DZ[i][n - 1] / 2.0) {
    merge_last(rc, i, n, tn.L);
  } else if (rc.DZ[i][1] < spacing) {
    surface_node(s, i, spacing);
    g.wt_release[i] = before;
    return;
  }
  drain_saturated_bottom(rc, i, tn);
  const int N = rc.numcells[i];
  rc.DZ[i][N] = tn.K;
  rc.PHEAD[i][N] = tn.L;
  rc.THETA[i][N] = tn.J;
  // The aquifer takes, or gives, what the new layout does not hold.
  g.wt_release[i] = before - column_water(rc, i, N);
}

}  // namespace gw_detail
