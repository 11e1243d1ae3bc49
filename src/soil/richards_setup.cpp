// Set-up of the Richards soil columns: alloc_richards_counts, richards_args_of,
// alloc_richards_columns, richards_columns::release and init_richards_columns
// (every column from its soil record, the water-table column and the initial
// volumes written to the summary file).
#include "soil/soil.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <utility>

#include "soil/soil_cells.h"

namespace {

using namespace soil_detail;

constexpr double min_cut_node = 1e-5;  // cm: a thinner part of a node above the table is dropped
constexpr int gw_soft_nodes = 9;       // nodes above the two deepest that get KS / 100

constexpr std::size_t line_bytes = 64;  // a cache line
constexpr int store_matrices = 17;      // matrices of the column store: 13 common, 4 of the form

// The column matrices share one block, column after column: matrix a of
// column i is row a of the column's span. A sub-step then reads and writes one
// span of a few cache lines per column instead of one row in each of
// seventeen arrays far apart, and each span starts on a cache line of its own,
// so columns on different threads never share one. Gives the doubles of a span.
std::size_t column_span(int nodes) {
  const std::size_t row = static_cast<std::size_t>(nodes) + 1;
  constexpr std::size_t line = line_bytes / sizeof(double);
  return (store_matrices * row + line - 1) / line * line;
}

// Row tables of the matrices into the store of cells + 1 spans (columns
// 0..cells, cleared); false when the memory is not there.
bool make_column_store(richards_columns &rc, int cells, int nodes,
                       double ***const (&m)[store_matrices]) {
  const std::size_t span = column_span(nodes);
  const std::size_t columns = static_cast<std::size_t>(cells) + 1;
  std::size_t bytes = 0;
  if (__builtin_mul_overflow(span * sizeof(double), columns, &bytes)) return false;
  rc.column_store = static_cast<double *>(std::aligned_alloc(line_bytes, bytes));
  if (rc.column_store == nullptr) return false;
  std::memset(rc.column_store, 0, bytes);
  rc.column_span = static_cast<long>(span);
  const std::size_t row = static_cast<std::size_t>(nodes) + 1;
  for (int a = 0; a < store_matrices; ++a) {
    *m[a] = static_cast<double **>(std::malloc(columns * sizeof(double *)));
    if (*m[a] == nullptr) return false;
    for (std::size_t i = 0; i < columns; ++i) (*m[a])[i] = rc.column_store + i * span + a * row;
  }
  return true;
}

void set_node(model_state &s, richards_columns &rc, int i, int j, const soil_layer_record &sl,
              int layer) {
  rc.THETA[i][j] = sl.init_moisture[layer];
  rc.KS[i][j] = sl.sat_cond[layer];
  rc.THETAS[i][j] = sl.porosity[layer];
  rc.THETAR[i][j] = sl.residual_moisture[layer];
  rc.THETAWP[i][j] = sl.wilting_point[layer];
  rc.THETAFC[i][j] = sl.field_capacity[layer];
  rc.DZ[i][j] = sl.node_spacing[layer];
  if (rc.richards_c_option == 1) {
    const double lam = sl.pore_index[layer];
    const double hb = sl.air_entry_head[layer];
    const double ratio = (2.0 / lam) / (2.0 / lam + 1.0);
    rc.LAM[i][j] = lam;
    rc.BP[i][j] = hb;
    rc.thehac[i][j] = sl.porosity[layer] * ratio;
    rc.BChc[i][j] = hb * std::pow(ratio, -1.0 / lam);
  } else {
    rc.ALPHA[i][j] = sl.haverkamp[0][layer];
    rc.BETA[i][j] = sl.haverkamp[1][layer];
    rc.AHAV[i][j] = sl.haverkamp[2][layer];
    rc.BHAV[i][j] = sl.haverkamp[3][layer];
  }
  (void)s;
}

// Column above a water table: hydrostatic heads down to the table, the node
// holding it cut at the table, one node below it at the table's head.
void fit_to_water_table(model_state &s, richards_columns &rc, int i, int soil_nodes) {
  const int form = rc.richards_c_option;
  double *const h = rc.PHEAD[i];
  double *const th = rc.THETA[i];
  double *const dz = rc.DZ[i];
  const double table = s.elevgw[i];
  const double ground = s.ground_elev[i];
  const int count = rc.numcells[i];
  if (ground <= table) {
    rc.numcells[i] = 1;
    h[1] = dz[1] / 2.0 + (table - ground) * 100.0;
    th[1] = rc.THETAS[i][1];
    if (s.yes_exfil != nullptr) s.yes_exfil[i] = 1;
    return;
  }
  const double depth = (ground - table) * 100.0;  // cm
  double top = 0.0;
  int j = 1;
  for (; j <= count; ++j) {
    if (top + dz[j] >= depth) break;
    const double head = -(depth - (top + dz[j] / 2.0));
    if (!rc.gw_assign_theta || j > soil_nodes) {
      h[j] = head;
      th[j] = soil_moisture_from_head(rc, i, j, form);
    }
    top += dz[j];
  }
  int last = std::min(j, count);
  if (j <= count && j < count && depth - top > min_cut_node) {
    dz[j] = depth - top;
    h[j] = -dz[j] / 2.0;
    th[j] = soil_moisture_from_head(rc, i, j, form);
    last = j + 1;
  }
  h[last] = dz[last] / 2.0;
  th[last] = rc.THETAS[i][last];
  rc.numcells[i] = last;
  if (s.yes_exfil != nullptr) s.yes_exfil[i] = 0;
}

void init_column(model_state &s, richards_columns &rc, int i) {
  const int soil = s.soiltype[i];
  const soil_layer_record &sl = s.soil_layer_table[soil];
  const double *d = sl.thickness;
  rc.totaldz[i] = d[1] + d[2] + d[3];
  rc.avgks[i] =
      rc.totaldz[i] > 0.0
          ? (sl.sat_cond[1] * d[1] + sl.sat_cond[2] * d[2] + sl.sat_cond[3] * d[3]) / rc.totaldz[i]
          : 0.0;
  const int n = rc.numcells[i];
  const int n1 = rc.num1[soil];
  const int n2 = rc.num2[soil];
  const int n3 = rc.num3[soil];
  const bool table = s.water_table_on && s.elevgw != nullptr;
  for (int j = 0; j <= n; ++j) {
    set_node(s, rc, i, j, sl, j <= n1 ? 1 : (j <= n2 ? 2 : 3));
    if (table && j > n3) rc.DZ[i][j] = rc.aquifer_dz * 100.0;
  }
  if (s.gw_simulation_on && n >= 2) {
    rc.KS[i][n] = 1e-6;
    rc.THETAS[i][n] = 1.0;
    rc.KS[i][n - 1] = 1e-5;
    rc.THETAS[i][n - 1] = 0.8;
    for (int j = std::max(1, n - 1 - gw_soft_nodes); j < n - 1; ++j) {
      rc.KS[i][j] /= 100.0;
      rc.THETAS[i][j] = 0.75;
    }
  }
  for (int j = 0; j <= n; ++j)
    rc.PHEAD[i][j] = soil_head_from_moisture(rc, i, j, rc.richards_c_option);
  if (s.gw_simulation_on && s.bottom_elev != nullptr) s.bottom_elev[i] -= 10.0 * rc.aquifer_dz;
  if (table) fit_to_water_table(s, rc, i, n3);

  // Faces between layers conduct at the harmonic mean of the two spacings.
  const double *sp = sl.node_spacing;
  const double *k = sl.sat_cond;
  if (n1 + 1 <= rc.numcells[i]) rc.KS[i][n1 + 1] = (sp[1] + sp[2]) / (sp[1] / k[1] + sp[2] / k[2]);
  if (n2 + 1 <= rc.numcells[i]) rc.KS[i][n2 + 1] = (sp[3] + sp[2]) / (sp[2] / k[2] + sp[3] / k[3]);
  rc.DZ[i][0] = rc.DZ[i][1];
  rc.KS[i][0] = rc.KS[i][1];
  rc.WATFLUX[i][0] = 0.0;
  if (rc.richards_c_option == 1)
    brooks_corey_props(rc, i, rc.numcells[i]);
  else
    havercamp_props(rc, i, rc.numcells[i]);
}

// Thickness-weighted water content of the nodes down to the root depth.
double root_zone_theta(const model_state &s, const richards_columns &rc, int i) {
  const double root = s.root_depth != nullptr ? s.root_depth[i] * 100.0 : 0.0;
  double depth = 0.0;
  double water = 0.0;
  for (int j = 1; j < rc.numcells[i] && depth < root; ++j) {
    water += rc.THETA[i][j] * rc.DZ[i][j];
    depth += rc.DZ[i][j];
  }
  return depth > 0.0 ? water / depth : 0.0;
}

}  // namespace

void richards_columns::release() {
  // The rows point into the column store: only the tables and the store are freed.
  for (double ***m : {&PHEAD, &PHEADOLD, &KHEAD,  &THETA,  &WATCAP,  &WATFLUX, &SOURCE,
                      &KS,    &DZ,       &THETAS, &THETAR, &THETAWP, &THETAFC, &LAM,
                      &BP,    &thehac,   &BChc,   &ALPHA,  &BETA,    &AHAV,    &BHAV}) {
    std::free(*m);
    *m = nullptr;
  }
  std::free(column_store);
  column_store = nullptr;
  column_span = 0;
  for (int **v : {&num1, &num2, &num3, &numcells, &numtot, &bound_type}) free_vector(v);
  for (double **v : {&dtr, &avgks, &totaldz, &inf_rich, &tri_super, &tri_main, &tri_sub, &tri_rhs,
                     &face_k, &prev_head, &theta_start, &thread_work, &block_sums})
    free_vector(v);
  work_threads = 0;
  richards_max_nodes = 0;
}

bool alloc_richards_counts(model_state &s) {
  richards_columns &rc = s.richards;
  alloc_ivector_named(&rc.num1, soil_id_limit, "num1");
  alloc_ivector_named(&rc.num2, soil_id_limit, "num2");
  alloc_ivector_named(&rc.num3, soil_id_limit, "num3");
  alloc_ivector_named(&rc.numcells, s.num_cells, "numcells");
  alloc_ivector_named(&rc.numtot, s.num_cells, "numtot");
  if (rc.num1 && rc.num2 && rc.num3 && rc.numcells && rc.numtot) return true;
  raise_explained("Error: no memory for the Richards node counts of %d cells.\n", s.num_cells);
  return false;
}

richards_table_args richards_args_of(model_state &s) {
  richards_table_args a;
  a.num1 = s.richards.num1;
  a.num2 = s.richards.num2;
  a.num3 = s.richards.num3;
  a.table_type = s.richards.richards_c_option;
  a.num_cells = s.num_cells;
  a.numcells = s.richards.numcells;
  a.ground_elev = s.ground_elev;
  a.bottom_elev = s.bottom_elev;
  a.aquifer_dz = s.richards.aquifer_dz;
  a.water_table = s.water_table_on;
  a.soiltype = s.soiltype;
  a.long_run = s.long_term;
  a.numtot = s.richards.numtot;
  return a;
}

bool alloc_richards_columns(model_state &s, int max_nodes) {
  richards_columns &rc = s.richards;
  if (rc.richards_c_option != 1 && rc.richards_c_option != 2) {
    raise_explained(
        "Error: the Richards soil model needs the \"richards_c_option\" card (brooks or "
        "havercamp) to choose its retention form.\n");
    return false;
  }
  const int cells = s.num_cells;
  rc.richards_max_nodes = max_nodes;
  // In the order a sub-step reads them; only the chosen retention form's matrices are made.
  const bool brooks = rc.richards_c_option == 1;
  double ***const matrices[store_matrices] = {&rc.PHEAD,
                                              &rc.THETA,
                                              &rc.KHEAD,
                                              &rc.WATCAP,
                                              &rc.KS,
                                              &rc.DZ,
                                              &rc.SOURCE,
                                              &rc.WATFLUX,
                                              &rc.PHEADOLD,
                                              &rc.THETAS,
                                              &rc.THETAR,
                                              brooks ? &rc.LAM : &rc.ALPHA,
                                              brooks ? &rc.BP : &rc.BETA,
                                              brooks ? &rc.BChc : &rc.AHAV,
                                              brooks ? &rc.thehac : &rc.BHAV,
                                              &rc.THETAWP,
                                              &rc.THETAFC};
  using vector_slot = std::pair<double **, const char *>;
  const vector_slot per_cell[] = {
      {&rc.dtr, "dtr"}, {&rc.avgks, "avgks"}, {&rc.totaldz, "totaldz"}, {&rc.inf_rich, "inf_rich"}};
  const vector_slot per_node[] = {{&rc.tri_super, "tri_super"},    {&rc.tri_main, "tri_main"},
                                  {&rc.tri_sub, "tri_sub"},        {&rc.tri_rhs, "tri_rhs"},
                                  {&rc.face_k, "face_k"},          {&rc.prev_head, "prev_head"},
                                  {&rc.theta_start, "theta_start"}};
  bool ok = max_nodes > 0 && cells > 0;
  if (ok && rc.column_store == nullptr) ok = make_column_store(rc, cells, max_nodes, matrices);
  for (const vector_slot &v : per_cell)
    if (ok && *v.first == nullptr) {
      alloc_vector_named(v.first, cells, v.second);
      ok = *v.first != nullptr;
    }
  for (const vector_slot &v : per_node)
    if (ok && *v.first == nullptr) {
      alloc_vector_named(v.first, max_nodes, v.second);
      ok = *v.first != nullptr;
    }
  // The roots reach the soil moisture depth unless the set-up gave them a map.
  if (ok && s.root_depth == nullptr) {
    alloc_vector_named(&s.root_depth, cells, "root_depth");
    ok = s.root_depth != nullptr;
    for (int i = 1; ok && i <= cells; ++i) s.root_depth[i] = s.soil_moist_depth / 100.0;
  }
  if (ok && rc.bound_type == nullptr) {
    alloc_ivector_named(&rc.bound_type, cells, "bound_type");
    ok = rc.bound_type != nullptr;
  }
  if (!ok) {
    raise_explained("Error: no memory for the Richards columns of %d cells and %d nodes.\n", cells,
                    max_nodes);
    return false;
  }
  for (int i = 1; i <= cells; ++i) rc.bound_type[i] = 1;
  return true;
}

void init_richards_columns(model_state &s) {
  richards_columns &rc = s.richards;
  if (rc.PHEAD == nullptr || rc.numcells == nullptr) return;
  const double area = s.cell_size * s.cell_size;
  double root_volume = 0.0;
  double column_volume = 0.0;
  for (int i = 1; i <= s.num_cells; ++i) {
    init_column(s, rc, i);
    const double root = s.root_depth != nullptr ? s.root_depth[i] * 100.0 : 0.0;
    double depth = 0.0;
    for (int j = 1; j < rc.numcells[i]; ++j) {
      const double water = rc.THETA[i][j] * rc.DZ[i][j] / 100.0 * area;
      column_volume += water;
      if (depth < root) root_volume += water;
      depth += rc.DZ[i][j];
    }
    if (s.long_term && s.theta_init != nullptr)
      s.theta_init[i] = std::max(0.0, root_zone_theta(s, rc, i));
  }
  if (!s.summary_file.is_open()) return;
  std::fprintf(s.summary_file.file, "Inital volume of water in root zone= %lf \n \n", root_volume);
  std::fprintf(s.summary_file.file, "Inital volume of water in soil column= %lf \n \n",
               column_volume);
}
