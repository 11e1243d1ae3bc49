// Soil-column constituents: soil_contam_step keeps each constituent's mass
// and concentration in the soil layers of every cell: its split between pore
// water and soil, its decay (soil_con_remove) and its movement with the water
// that infiltrates, drains between the layers, seeps to or from the water
// table and exfiltrates (soil_con_store::layer_update). fill_layer_moisture
// fills the store's layer water contents. The step is one parallel pass
// over blocks of cells: each run of cells of a block gets its layers and
// boundary fluxes, then every constituent in turn, so that the layer tables
// are read back from the cache. Each cell's layers are its own, and the
// step's sums are added per block of cells, then block by block, the same
// on any thread count.
//
// The water fluxes across the layer boundaries (positive downwards, m over
// the interval) are the soil stores' drainage: the first store layer's at
// every inner boundary, the lower store's at the bottom, and the seepage out
// of the soil at the surface; the infiltrated mass itself enters the top
// layer as the overland transport hands it over.
#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>

#include "soil/soil.h"
#include "transport/con_steps.h"

namespace {

constexpr double soil_density = 2.65;  // dry soil, g/cm3 (t/m3)
constexpr int max_layers = 3;
constexpr int sum_block = 4096;  // cells of a block of the step's sums
constexpr int cell_run = 512;    // cells of a block taken through every constituent at once
static_assert(sum_block % cell_run == 0, "runs tile a block");

// Totals of one constituent's soil step, g: decay, seepage to and from the
// water table, exfiltration, then the exchanges with the overland booked
// as they are cleared.
enum total : int { t_decay, t_down, t_up, t_exfil, t_infil, t_exch_out, t_exch_in, t_sed, t_count };

// Stores v at *p unless *p holds it already, bit for bit: a line where
// nothing changed stays clean and never goes back to the memory.
void store_changed(double *p, double v) {
  if (std::bit_cast<std::uint64_t>(*p) != std::bit_cast<std::uint64_t>(v)) *p = v;
}

int sum_blocks(int n) {
  return (n + sum_block - 1) / sum_block;
}

bool make_store(model_state &s) {
  soil_con_store &st = s.soil_con_store;
  const int nc = s.con.nc;
  if (st.num_cells == s.num_cells && st.sum_constituents == nc) return st.theta != nullptr;
  if (st.num_cells == s.num_cells) {  // the same cells, another constituent count
    free_vector(&st.block_sums);
    st.sum_constituents = nc;
    alloc_vector_named(&st.block_sums, sum_blocks(st.num_cells) * nc * t_count,
                       "soil_con_store block_sums");
    return st.block_sums != nullptr && st.theta != nullptr;
  }
  st.num_cells = s.num_cells;
  st.sum_constituents = nc;
  st.num_layers = std::clamp(s.num_soil_con_layers, 1, max_layers);
  st.soil_model = s.inf_redist_on ? 1 : (s.layered_soil_on ? 2 : 0);
  alloc_matrix_named(st.num_cells, st.num_layers, &st.theta, "soil_con_store theta");
  // Only the multi-layer model's layers have porosities of their own.
  if (st.soil_model == 2)
    alloc_matrix_named(st.num_cells, st.num_layers, &st.theta_sat, "soil_con_store theta_sat");
  alloc_matrix_named(st.num_cells, st.num_layers, &st.thickness, "soil_con_store thickness");
  alloc_vector_named(&st.block_sums, sum_blocks(st.num_cells) * nc * t_count,
                     "soil_con_store block_sums");
  if (st.theta == nullptr || (st.soil_model == 2 && st.theta_sat == nullptr) ||
      st.thickness == nullptr || st.block_sums == nullptr) {
    raise_explained("Error: no memory for the soil constituent layers of %d cells.\n", s.num_cells);
    return false;
  }
  return true;
}

double cell_moisture(const model_state &s, int j) {
  if (s.surface_moisture != nullptr && s.surface_moisture[j] > 0.0) return s.surface_moisture[j];
  return s.theta_init != nullptr ? s.theta_init[j] : 0.0;
}

double layer_thickness(const model_state &s, int k) {
  return s.soil_con_layer_thickness.count >= k ? s.soil_con_layer_thickness[k] : 0.0;
}

// Layers, thicknesses and water contents of cell j under the multi-layer model.
int multi_layer_cell(const model_state &s, int j, double *t, double *theta, double *sat) {
  const soil_layer_record &sl = s.soil_layer_table[s.soiltype[j]];
  const double mixing = s.mixing_layer_depth_cm;
  int n = 2;
  if (mixing > con_eps && mixing < sl.thickness[1]) {
    n = 3;
    t[1] = mixing / 100.0;
    t[2] = (sl.thickness[1] - mixing) / 100.0;
    t[3] = sl.thickness[2] / 100.0;
  } else {
    t[1] = sl.thickness[1] / 100.0;
    t[2] = sl.thickness[2] / 100.0;
  }
  const double ground = s.ground_elev != nullptr ? s.ground_elev[j] : 0.0;
  const double table = s.elevgw != nullptr ? s.elevgw[j] : ground - 1e3;
  multi_layer_theta(s.soil_layer1_water[j], s.soil_layer2_water[j], table, ground, t,
                    s.water_table_on, sl, n, theta, sat);
  return n;
}

// Layer thicknesses, water contents and saturated water contents of cell j
// into the store's tables.
void fill_cell_layers(const model_state &s, soil_con_store &st, int j, bool stores) {
  const int layers = st.num_layers;
  double t[max_layers + 1] = {}, theta[max_layers + 1] = {}, sat[max_layers + 1] = {};
  const double phi = s.soil_porosity != nullptr ? s.soil_porosity[j] : 0.0;
  if (st.soil_model == 2 && stores && s.soiltype != nullptr) {
    multi_layer_cell(s, j, t, theta, sat);
  } else if (st.soil_model == 1 && stores) {
    const double ground = s.ground_elev != nullptr ? s.ground_elev[j] : 0.0;
    const double table = s.elevgw != nullptr ? s.elevgw[j] : ground - 1e3;
    for (int k = 1; k <= layers; ++k) t[k] = layer_thickness(s, k);
    for (int k = 1; k <= layers; ++k) {
      theta[k] = redist_layer_theta(k, layers, s.soil_layer1_water[j], s.soil_layer2_water[j],
                                    s.soil_layer1_depth, phi, s.soil_moist_depth,
                                    s.mixing_layer_depth_cm, table, ground, t, s.water_table_on);
      sat[k] = phi;
    }
  } else {
    t[1] = layer_thickness(s, 1);
    theta[1] = cell_moisture(s, j);
    sat[1] = phi;
  }
  for (int k = 1; k <= layers; ++k) {
    store_changed(&st.thickness[j][k], t[k]);
    store_changed(&st.theta[j][k], theta[k]);
    if (st.theta_sat != nullptr) store_changed(&st.theta_sat[j][k], sat[k] > 0.0 ? sat[k] : phi);
  }
}

bool has_layer_stores(const model_state &s) {
  return s.soil_layer1_water != nullptr && s.soil_layer2_water != nullptr;
}

}  // namespace

void fill_layer_moisture(model_state &s) {
  soil_con_store &st = s.soil_con_store;
  const int n = st.num_cells;
  const bool stores = has_layer_stores(s);
  // clang-format off
#pragma omp parallel for schedule(static) default(none) shared(s, st) firstprivate(n, stores) \
    if (n > con_parallel_min_cells)
  // clang-format on
  for (int j = 1; j <= n; ++j) fill_cell_layers(s, st, j, stores);
}

namespace {

// Water moved across every layer boundary of cell j over the interval (m,
// positive down), from the soil stores' drainage and the seepage out of the
// soil; the cell's accumulators are cleared.
void cell_boundary_fluxes(model_state &s, int layers, int j, double area, double *q) {
  const double inner = s.soil_drain_layer1 != nullptr ? s.soil_drain_layer1[j] / 100.0 : 0.0;
  const double bottom = s.soil_drain_bottom != nullptr ? s.soil_drain_bottom[j] / 100.0 : 0.0;
  const double up = s.soil_exfil_volume != nullptr ? s.soil_exfil_volume[j] / area : 0.0;
  q[0] = -up;
  for (int b = 1; b < layers; ++b) q[b] = inner;
  q[layers] = bottom;
  if (s.soil_drain_layer1 != nullptr) s.soil_drain_layer1[j] = 0.0;
  if (s.soil_drain_bottom != nullptr) s.soil_drain_bottom[j] = 0.0;
  if (s.soil_exfil_volume != nullptr) s.soil_exfil_volume[j] = 0.0;
}

double porosity_of(const model_state &s, int j, int k) {
  const soil_con_store &st = s.soil_con_store;
  if (st.soil_model == 2) return st.theta_sat[j][k];
  return s.soil_porosity != nullptr ? s.soil_porosity[j] : 0.0;
}

// Soil concentration (mg/kg) of mass m (g) in a layer of thickness th (m).
double soil_conc_of(double m, double porosity, double th, double area) {
  const double soil = (1.0 - porosity) * th * soil_density * area;
  return soil > con_eps ? m / soil : 0.0;
}

// Decay of one layer over g seconds: removal min(fd M, fd M k g).
double soil_con_remove(double &mass, double &conc, double fd, double k, double g, double porosity,
                       double th, double area, bool static_conc) {
  const double r = std::min(fd * mass, fd * mass * k * g);
  if (!static_conc) {
    mass -= r;
    conc = soil_conc_of(mass, porosity, th, area);
  }
  return r;
}

// What one cell of constituent i needs.
struct cell_view {
  double **mass = nullptr, **conc = nullptr, **fd = nullptr;
  const double *kd = nullptr, *k = nullptr;
  double *infil = nullptr, *exch = nullptr, *sed = nullptr, *exfil = nullptr;
  double *land = nullptr;           // the land-surface mass of each cell, g
  const double *gw_conc = nullptr;  // aquifer concentration; null without the exchange
  double area = 0.0, g = 0.0;
  bool contaminant = false, static_conc = false, moves = false;
};

// Decay, then the movement between the layers, the surface and the water
// table, of one constituent in cell j, whose boundary fluxes are q; adds
// to the totals.
void update_cell(const model_state &s, const cell_view &v, int j, const double *q, double *tot) {
  const soil_con_store &st = s.soil_con_store;
  const int n = st.num_layers;
  double *m = v.mass[j], *c = v.conc[j], *fd = v.fd[j];
  for (int k = 1; k <= n; ++k) {
    const double theta = st.theta[j][k], phi = porosity_of(s, j, k);
    if (v.contaminant) {
      const double kd = v.kd != nullptr ? v.kd[j] : 0.0;
      const double d = (1.0 - phi) * kd * soil_density + theta;
      fd[k] = d > con_eps ? theta / d : 1.0;
      const double rate = v.k != nullptr ? v.k[j] : 0.0;
      tot[t_decay] += soil_con_remove(m[k], c[k], fd[k], rate, v.g, phi, st.thickness[j][k], v.area,
                                      v.static_conc);
    } else {
      fd[k] = 1.0;
    }
  }
  if (con_lake_cell(s, j)) return;
  if (v.sed != nullptr) {
    m[1] = std::max(m[1] + v.sed[j], 0.0);
  }
  // Mass across boundary b, from the layer the water comes from.
  double across[max_layers + 1] = {};
  if (v.moves) {
    for (int b = 0; b <= n; ++b) {
      const int from = q[b] >= 0.0 ? b : b + 1;
      if (from < 1 || from > n) {
        if (b == n && q[b] < 0.0 && v.gw_conc != nullptr) across[b] = v.gw_conc[j] * q[b] * v.area;
        continue;
      }
      const double wd = st.theta[j][from] * st.thickness[j][from];
      if (!(wd > con_eps)) continue;
      const double dissolved = fd[from] * m[from];
      const double x = dissolved / (v.area * wd) * q[b] * v.area;
      across[b] = q[b] >= 0.0 ? std::min(x, dissolved) : std::max(x, -dissolved);
    }
  }
  tot[across[n] >= 0.0 ? t_down : t_up] += std::fabs(across[n]);
  if (across[0] < 0.0 && v.exfil != nullptr) {
    v.exfil[j] -= across[0];
    tot[t_exfil] -= across[0];
  }
  m[1] += v.infil[j] - v.exch[j];
  for (int k = 1; k <= n; ++k) {
    m[k] += across[k - 1] - across[k];
    if (m[k] < 0.0) m[k] = 0.0;
    c[k] = soil_conc_of(m[k], porosity_of(s, j, k), st.thickness[j][k], v.area);
  }
}

// What constituent i's cells read and write.
cell_view view_of(const model_state &s, int i, double g) {
  const constituent_state &c = s.con;
  const int n = c.cells;
  cell_view v;
  v.mass = s.soil_mass.planes[i];
  v.conc = s.soil_conc.planes[i];
  v.fd = c.soil_fd[i];
  v.contaminant = con_kind(s, i, con_contaminant);
  v.kd = s.con_soil_partition.width >= n ? s.con_soil_partition.row(i) : nullptr;
  v.k = s.soil_con_rate_table.width >= n ? s.soil_con_rate_table.row(i) : nullptr;
  v.infil = c.soil_infil_input[i];
  v.exch = c.soil_exch_output[i];
  v.sed = s.sed_contam_option ? c.soil_sed_exchange_mass[i] : nullptr;
  v.exfil = s.ov_exfil_cell_mass != nullptr ? s.ov_exfil_cell_mass[i] : nullptr;
  v.gw_conc = s.gw_simulation_on && s.gw_con_conc != nullptr ? s.gw_con_conc[i] : nullptr;
  v.land = c.ov_con_land_mass[i];
  v.area = s.cell_size * s.cell_size;
  v.g = g;
  v.static_conc = s.soil_static_conc_on != 0;
  v.moves = !con_kind(s, i, con_nutrient) && !con_kind(s, i, con_nutrient_soil);
  return v;
}

// The land-surface mass of cell j, and its exchanges with the overland
// added to the totals as they are cleared.
void book_cell(const cell_view &v, int layers, int j, double *tot) {
  double held = 0.0;
  for (int k = 1; k <= layers; ++k) held += v.mass[j][k];
  v.land[j] = held;
  tot[t_infil] += v.infil[j];
  tot[v.exch[j] >= 0.0 ? t_exch_out : t_exch_in] += std::fabs(v.exch[j]);
  store_changed(&v.infil[j], 0.0);
  store_changed(&v.exch[j], 0.0);
  if (v.sed == nullptr) return;
  tot[t_sed] += v.sed[j];
  store_changed(&v.sed[j], 0.0);
}

// One constituent through cells first..last, whose boundary fluxes are
// q[0..]: kept out of line, as the loop compiles better on its own.
[[gnu::noinline]] void constituent_run(const model_state &s, const cell_view &v, int first,
                                       int last, const double (*q)[max_layers + 1], double *kept) {
  const int layers = s.soil_con_store.num_layers;
  double tot[t_count];  // the running sums, kept in registers
  for (int t = 0; t < t_count; ++t) tot[t] = kept[t];
  for (int j = first; j <= last; ++j) {
    update_cell(s, v, j, q[j - first], tot);
    book_cell(v, layers, j, tot);
  }
  for (int t = 0; t < t_count; ++t) kept[t] = tot[t];
}

// Every constituent in every cell of block b, run by run; its totals go to
// the block's sums, constituent by constituent, in cell order.
void update_block(model_state &s, int b, double g, bool stores, double *part) {
  soil_con_store &st = s.soil_con_store;
  const int n = st.num_cells, layers = st.num_layers, nc = s.con.nc;
  const double area = s.cell_size * s.cell_size;
  for (int t = 0; t < nc * t_count; ++t) part[t] = 0.0;
  double q[cell_run][max_layers + 1];
  const int end = std::min(n, (b + 1) * sum_block);
  for (int first = b * sum_block + 1; first <= end; first += cell_run) {
    const int last = std::min(end, first + cell_run - 1);
    for (int j = first; j <= last; ++j) {
      fill_cell_layers(s, st, j, stores);
      cell_boundary_fluxes(s, layers, j, area, q[j - first]);
    }
    for (int i = 1; i <= nc; ++i)
      constituent_run(s, view_of(s, i, g), first, last, q, part + (i - 1) * t_count);
  }
}

// The step's totals of constituent i, block by block, into its accounts.
void book_soil(model_state &s, int i) {
  namespace a = con_acct;
  const soil_con_store &st = s.soil_con_store;
  const int blocks = sum_blocks(st.num_cells), nc = s.con.nc;
  double tot[t_count] = {};
  for (int b = 0; b < blocks; ++b)
    for (int t = 0; t < t_count; ++t) tot[t] += st.block_sums[(b * nc + i - 1) * t_count + t];
  con_book(s, a::event_soil_infil_mass, i, tot[t_infil]);
  con_book(s, a::run_soil_infil_mass, i, tot[t_infil]);
  con_book(s, a::event_soil_exch_out_mass, i, tot[t_exch_out]);
  con_book(s, a::event_soil_exch_in_mass, i, tot[t_exch_in]);
  // A nutrient pool's net exchange with the surface water is its run uptake.
  if (!con_kind(s, i, con_contaminant))
    con_book(s, a::run_soil_vqt_uptake_mass, i, tot[t_exch_out] - tot[t_exch_in]);
  con_book(s, a::run_soil_exfil_mass, i, tot[t_exfil]);
  con_book(s, a::event_soil_sed_mass, i, tot[t_sed]);
  con_book(s, a::run_soil_sed_mass, i, tot[t_sed]);
  con_book(s, a::event_soil_seep_out_mass, i, tot[t_down]);
  con_book(s, a::run_soil_seep_down_mass, i, tot[t_down]);
  con_book(s.global_mass_out, i, tot[t_down]);
  con_book(s, a::event_soil_seep_in_mass, i, tot[t_up]);
  con_book(s, a::run_soil_seep_up_mass, i, tot[t_up]);
  con_book(s, a::event_soil_decay_mass, i, tot[t_decay]);
  con_book(s, a::run_soil_decay_mass, i, tot[t_decay]);
  con_book(s.global_mass_decay, i, tot[t_decay]);
}

}  // namespace

void soil_contam_step(model_state &s) {
  constituent_state &c = s.con;
  if (!s.soil_constituents_on || !c.ready || s.num_soil_con_layers < 1 ||
      s.soil_mass.plane_count < c.nc || s.soil_conc.plane_count < c.nc || c.soil_fd == nullptr)
    return;
  const double t = s.sim_time;
  if (!con_clock_due(c.soil_con_clock, t, s.time_eps)) return;
  if (!make_store(s)) return;
  const double g = (t - c.soil_con_clock.last) * con_day_seconds;
  if (s.vqt != nullptr && con_clock_due(c.soil_kinetics_clock, t, s.time_eps)) {
    c.ov_nutrient_clock.elapsed = g;
    c.soil_kinetics_clock.last = t;
    c.soil_kinetics_clock.next = t + s.et_dt_days * c.soil_kinetics_factor;
  }
  const int n = s.soil_con_store.num_cells, blocks = sum_blocks(n), width = c.nc * t_count;
  const bool stores = has_layer_stores(s);
  double *part = s.soil_con_store.block_sums;
  // clang-format off
#pragma omp parallel for schedule(static) default(none) shared(s, part) \
    firstprivate(blocks, g, stores, width) if (n > con_parallel_min_cells)
  // clang-format on
  for (int b = 0; b < blocks; ++b) update_block(s, b, g, stores, part + b * width);
  for (int i = 1; i <= c.nc; ++i) book_soil(s, i);
  c.soil_con_clock.elapsed = g;
  c.soil_con_clock.last = t;
  c.soil_con_clock.next = s.soil_et_withdrawal ? s.et_next_time : s.inf_next_time;
}
