// Overland constituent transport: overland_contam_transport applies every
// cell's pending masses (ov_con_exchange, limited by the mass present) and
// moves the dissolved mass over the grid by advection and dispersion with
// the overland flows (ov_constituent_route: one direction after the other,
// each a predictor and an averaged corrector), then books the step's
// totals. The per-cell passes run in parallel; each writes only its cell.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <utility>

#include "transport/con_steps.h"

namespace {

constexpr double film_depth = 1e-6;  // m: shallower water is a film under the flow

// Per-step totals of one constituent, g: the rows of a cell's sources.
enum total : int {
  t_precip,
  t_exfil,
  t_uptake,
  t_decay,
  t_sed,
  t_infil,
  t_vqt,
  t_vqt_in,
  t_vqt_out,
  t_qlat,
  t_out,
  t_count
};

// The pending rows and windows of constituent i as one cell's sources use them.
struct source_view {
  double *mass = nullptr;
  double *rain = nullptr, *exfil = nullptr, *soil_exch = nullptr, *decay = nullptr;
  double *sed = nullptr, *infil = nullptr, *vqt = nullptr, *lateral = nullptr;
  double *soil_infil = nullptr, *soil_out = nullptr;  // soil pending rows; null without soil
  double *outlet_pending = nullptr;                   // the constituent's outlet pending
  const int *yes_exfil = nullptr;                     // exfiltrating cells; null when off
  double dt = 0.0;
  double rem_rain = 0.0, rem_exfil = 0.0, rem_exch = 0.0, rem_decay = 0.0, rem_infil = 0.0;
  double rem_vqt = 0.0, rem_release = 0.0, rem_lateral = 0.0, rem_outlet = 0.0;
  bool contaminant = false, nutrient = false, nutrient_soil = false, channels = false;
  int outlet = 0;
};

// A pending loss (positive) applied to the available mass b, cut to b; a
// negative loss is a gain. The whole scaled amount leaves the pending row.
double take_loss(double &pending, double scaled, double &b) {
  pending -= scaled;
  if (scaled <= 0.0) {
    b -= scaled;
    return scaled;
  }
  const double a = std::min(scaled, b);
  b -= a;
  return a;
}

// A pending gain (positive) or loss (negative) applied to b; a loss is cut to b.
double take_gain(double &pending, double scaled, double &b) {
  pending -= scaled;
  const double a = scaled >= 0.0 ? scaled : std::max(scaled, -b);
  b += a;
  return a;
}

double scaled(const source_view &v, double remaining, double amount) {
  return scale_to_substep(v.dt, remaining, amount, con_ov_tolerance);
}

// Net source rate of cell j (g/s, without the rain already in the cell);
// adds what it applied to tot.
double ov_con_exchange(const source_view &v, int j, double *tot) {
  double b = v.mass[j];
  double net = 0.0;
  double &rain = v.rain[j];
  const double r = scaled(v, v.rem_rain, rain);
  rain -= r;
  tot[t_precip] += r;
  if (v.yes_exfil != nullptr && v.yes_exfil[j] >= 1) {
    const double a = take_gain(v.exfil[j], scaled(v, v.rem_exfil, v.exfil[j]), b);
    tot[t_exfil] += a;
    net += a;
  }
  // The water that left for the channels took its mass before the cell's
  // other losses: the channel has booked what the exchange gave it.
  if (v.channels) {
    const double q = take_loss(v.lateral[j], scaled(v, v.rem_lateral, v.lateral[j]), b);
    tot[t_qlat] += q;
    net -= q;
  }
  if (v.contaminant) {
    const double x = take_gain(v.soil_exch[j], scaled(v, v.rem_exch, v.soil_exch[j]), b);
    tot[t_uptake] += x;
    net += x;
    if (v.soil_out != nullptr) v.soil_out[j] += x;
    const double d = take_loss(v.decay[j], scaled(v, v.rem_decay, v.decay[j]), b);
    tot[t_decay] += d;
    net -= d;
  }
  if (v.sed != nullptr) {
    const double a = take_gain(v.sed[j], v.sed[j], b);
    tot[t_sed] += a;
    net += a;
  }
  const double f = take_loss(v.infil[j], scaled(v, v.rem_infil, v.infil[j]), b);
  tot[t_infil] += f;
  net -= f;
  if (v.soil_infil != nullptr) v.soil_infil[j] += f;
  if (v.nutrient) {
    const double a = take_gain(v.vqt[j], scaled(v, v.rem_vqt, v.vqt[j]), b);
    tot[t_vqt] += a;
    tot[a >= 0.0 ? t_vqt_in : t_vqt_out] += std::fabs(a);
    net += a;
  }
  if (v.nutrient_soil) {
    const double x = take_gain(v.soil_exch[j], scaled(v, v.rem_release, v.soil_exch[j]), b);
    tot[t_uptake] += x;
    net += x;
    const double d = take_loss(v.decay[j], scaled(v, v.rem_vqt, v.decay[j]), b);
    tot[t_decay] += d;
    net -= d;
  }
  if (!v.channels && j == v.outlet && v.outlet_pending != nullptr) {
    const double o = take_loss(*v.outlet_pending, scaled(v, v.rem_outlet, *v.outlet_pending), b);
    tot[t_out] += o;
    net -= o;
  }
  return net / v.dt;
}

// What ov_constituent_route reads and writes for one constituent. The water
// each cell holds is followed through the two directions: it starts from the
// depth before the interval's flows (the end depth with the flows put back)
// and takes each direction's flows in turn, so that every concentration is
// that of the water the mass is in.
struct route_view {
  int n = 0;
  double area = 0.0, dt = 0.0;
  const int *up_y = nullptr, *dn_y = nullptr, *up_x = nullptr, *dn_x = nullptr;
  const double *qx = nullptr, *qy = nullptr, *k = nullptr;
  const double *h_end = nullptr;  // depths at the interval's end, m
  double *h = nullptr;            // depths before the direction being routed, m
  double *h_next = nullptr;       // depths after it, m
  double k_uniform = 0.0;         // dispersion where no per-cell coefficient is given
  double *conc = nullptr, *mass = nullptr, *mass_start = nullptr;
  double *conc_pred = nullptr, *adv = nullptr, *disp = nullptr, *adv_new = nullptr,
         *disp_new = nullptr;
  const int *lake_of = nullptr;   // lake of each cell; null without lakes
  double *lake_conc = nullptr;    // the constituent's lake concentration, per lake
  double *lake_inflow = nullptr;  // the constituent's lake_ov_inflow_mass, per lake
};

int lake_at(const route_view &v, int j) {
  return v.lake_of != nullptr && j >= 1 ? std::max(v.lake_of[j], 0) : 0;
}

// Water (m) the flows q of one direction bring cell j over the interval:
// in from its upstream-side neighbour, out to its downstream-side one.
double net_inflow(const route_view &v, const int *up, const int *dn, const double *q, int j) {
  const double in = up[j] >= 1 ? q[up[j]] : 0.0;
  const double out = dn[j] >= 1 ? q[j] : 0.0;
  return (in - out) * v.dt / v.area;
}

// Concentration cc[j] as the water leaving cell j carries it. A film of
// water under a run's flow holds its mass at the concentration of a film,
// which times the flow would move mass the cell has not: the water that
// passes through a film is that of its wet neighbours, so a film carries no
// more than the largest concentration among them.
double film_capped(const route_view &v, const double *cc, int j) {
  if (v.h[j] >= film_depth) return cc[j];
  double cap = -1.0;
  for (const int *side : {v.up_x, v.dn_x, v.up_y, v.dn_y}) {
    const int k = side[j];
    if (k >= 1 && lake_at(v, k) == 0 && v.h[k] >= film_depth) cap = std::max(cap, cc[k]);
  }
  return cap >= 0.0 ? std::min(cc[j], cap) : cc[j];
}

// Advective (g/s) and dispersive (g/s) flux across the face between every
// cell and its upstream-side neighbour, from concentrations cc.
void face_fluxes(const route_view &v, const int *up, const double *q, const double *cc, double *adv,
                 double *disp) {
  const int n = v.n;
  // clang-format off
#pragma omp parallel for schedule(static) default(none) \
    shared(v, up, q, cc, adv, disp) firstprivate(n) if (n > con_parallel_min_cells)
  // clang-format on
  for (int j = 1; j <= n; ++j) {
    const int u = up[j];
    adv[j] = disp[j] = 0.0;
    if (u < 1) continue;
    const int lu = lake_at(v, u), lj = lake_at(v, j);
    if (lu > 0 && lj > 0) continue;
    const double cu = lu > 0 ? v.lake_conc[lu] : film_capped(v, cc, u);
    const double cj = lj > 0 ? v.lake_conc[lj] : film_capped(v, cc, j);
    const double qu = q[u];
    adv[j] = qu * (qu >= 0.0 ? cu : cj);
    const double kj = v.k != nullptr ? v.k[j] : v.k_uniform;
    const double ku = v.k != nullptr ? v.k[u] : v.k_uniform;
    if (v.h[j] > con_eps && v.h[u] > con_eps)
      disp[j] = std::min(v.h[j] * kj, v.h[u] * ku) * (cu - cj);
  }
}

// Mass of every land cell after one direction from its start mass and the
// given fluxes, in the water it holds after the direction; the predictor
// keeps its concentrations in conc_pred, the corrector in conc. Gives the
// mass the floor at 0 added.
double update_cells(const route_view &v, const int *dn, const double *adv, const double *disp,
                    bool corrector) {
  const int n = v.n;
  double added = 0.0;
  // clang-format off
#pragma omp parallel for schedule(static) default(none) reduction(+ : added) \
    shared(v, dn, adv, disp) firstprivate(n, corrector) if (n > con_parallel_min_cells)
  // clang-format on
  for (int j = 1; j <= n; ++j) {
    if (lake_at(v, j) > 0) continue;
    const int d = dn[j];
    const double fd = d >= 1 ? adv[d] : 0.0, dd = d >= 1 ? disp[d] : 0.0;
    double m = v.mass_start[j] + (disp[j] - dd + adv[j] - fd) * v.dt;
    const double h = v.h_next[j];
    const double water = h * v.area;
    if (!corrector) {
      // Water that all flows on carries the concentration it started with.
      if (h < con_eps)
        v.conc_pred[j] = v.conc[j];
      else
        v.conc_pred[j] = m >= 0.0 ? m / water : 0.0;
      continue;
    }
    if (m < 0.0) {
      added -= m;
      m = 0.0;
    }
    v.mass[j] = m;
    v.conc[j] = h >= con_eps ? m / water : 0.0;
  }
  return added;
}

// Mass the averaged fluxes carried across faces with a lake, into (+) the lake.
double lake_faces(const route_view &v, const int *up) {
  double to_lakes = 0.0;
  for (int j = 1; j <= v.n; ++j) {
    const int u = up[j];
    if (u < 1) continue;
    const int lu = lake_at(v, u), lj = lake_at(v, j);
    if ((lu > 0) == (lj > 0)) continue;
    const double f = (v.adv[j] + v.disp[j]) * v.dt;  // from u into j
    const int lake = lu > 0 ? lu : lj;
    const double into = lu > 0 ? -f : f;
    v.lake_inflow[lake] += into;
    to_lakes += into;
  }
  return to_lakes;
}

// One direction of the route, the last one ending at the end depths; gives
// the mass added by the floor at 0 and adds what crossed into the lakes to
// `to_lakes`.
double route_direction(route_view &v, const int *up, const int *dn, const double *q, bool last,
                       double &to_lakes) {
  const int n = v.n;
  // clang-format off
#pragma omp parallel for schedule(static) default(none) \
    shared(v, up, dn, q) firstprivate(n, last) if (n > con_parallel_min_cells)
  // clang-format on
  for (int j = 1; j <= n; ++j) {
    v.mass_start[j] = v.mass[j];
    v.h_next[j] = last ? v.h_end[j] : std::max(v.h[j] + net_inflow(v, up, dn, q, j), 0.0);
  }
  face_fluxes(v, up, q, v.conc, v.adv, v.disp);
  update_cells(v, dn, v.adv, v.disp, false);
  face_fluxes(v, up, q, v.conc_pred, v.adv_new, v.disp_new);
  // clang-format off
#pragma omp parallel for schedule(static) default(none) shared(v) firstprivate(n) \
    if (n > con_parallel_min_cells)
  // clang-format on
  for (int j = 1; j <= n; ++j) {
    v.adv[j] = 0.5 * (v.adv[j] + v.adv_new[j]);
    v.disp[j] = 0.5 * (v.disp[j] + v.disp_new[j]);
  }
  const double added = update_cells(v, dn, v.adv, v.disp, true);
  if (v.lake_of != nullptr && v.lake_inflow != nullptr) to_lakes += lake_faces(v, up);
  std::swap(v.h, v.h_next);
  return added;
}

// Advection and dispersion of one constituent over dt: y then x for sweep
// order 1, x then y for 2. The cells' sources are already in their masses.
double ov_constituent_route(route_view &v, int sweep, double &to_lakes) {
  const int n = v.n;
  // clang-format off
#pragma omp parallel for schedule(static) default(none) shared(v) firstprivate(n) \
    if (n > con_parallel_min_cells)
  // clang-format on
  for (int j = 1; j <= n; ++j) {
    const double back =
        net_inflow(v, v.up_x, v.dn_x, v.qx, j) + net_inflow(v, v.up_y, v.dn_y, v.qy, j);
    v.h[j] = std::max(v.h_end[j] - back, 0.0);
    const double water = v.h[j] * v.area;
    v.conc[j] = v.h[j] >= con_eps && lake_at(v, j) == 0 ? v.mass[j] / water : v.conc[j];
  }
  const bool y_first = sweep != 2;
  double added = y_first ? route_direction(v, v.up_y, v.dn_y, v.qy, false, to_lakes)
                         : route_direction(v, v.up_x, v.dn_x, v.qx, false, to_lakes);
  added += y_first ? route_direction(v, v.up_x, v.dn_x, v.qx, true, to_lakes)
                   : route_direction(v, v.up_y, v.dn_y, v.qy, true, to_lakes);
  return added;
}

source_view sources_of(model_state &s, int i, double dt) {
  constituent_state &c = s.con;
  const double t = s.sim_time;
  source_view v;
  v.mass = s.ov_con_mass[i];
  v.rain = c.ov_rain_mass[i];
  v.exfil = s.ov_exfil_cell_mass[i];
  v.soil_exch = c.ov_soil_exch_mass[i];
  v.decay = c.ov_decay_mass[i];
  v.infil = c.ov_infil_mass[i];
  v.vqt = c.ov_vqt_source[i];
  v.lateral = c.ov_lateral_mass[i];
  v.sed = s.sed_contam_option && c.ov_cell_sed_source_mass != nullptr ? c.ov_cell_sed_source_mass[i]
                                                                      : nullptr;
  const bool kind1 = con_kind(s, i, con_contaminant);
  if (s.soil_constituents_on && kind1) {
    v.soil_infil = c.soil_infil_input[i];
    v.soil_out = c.soil_exch_output[i];
  }
  // The infiltrated mass of a nutrient item reaches its soil pool.
  if (s.soil_constituents_on && s.vqt != nullptr && con_kind(s, i, con_nutrient)) {
    const int pool = vqt_partner_index(s.first_nutrient_item, i, true);
    if (pool >= 1 && pool <= c.nc) v.soil_infil = c.soil_infil_input[pool];
  }
  v.outlet_pending = &c.ov_outlet_mass[i];
  if ((s.water_table_on || s.gw_simulation_on) && s.exfil_present) v.yes_exfil = s.yes_exfil;
  v.dt = dt;
  v.rem_rain = con_remaining(c.ov_rain_clock, t);
  v.rem_exfil = s.soil_constituents_on ? con_remaining(c.soil_con_clock, t) : dt;
  v.rem_exch = con_remaining(c.ov_soil_exch_clock, t);
  v.rem_decay = con_remaining(c.ov_decay_clock, t);
  v.rem_infil = con_remaining(c.ov_infil_clock, t);
  v.rem_vqt = con_remaining(c.ov_nutrient_clock, t);
  v.rem_release = con_remaining(c.ov_soil_release_clock, t);
  v.rem_lateral = con_remaining(c.ov_chan_exch_clock, t);
  v.rem_outlet = con_remaining(c.ov_outlet_clock, t);
  v.contaminant = kind1 && con_contaminants(s);
  v.nutrient = con_kind(s, i, con_nutrient) && s.vqt != nullptr;
  v.nutrient_soil = v.nutrient && s.soil_constituents_on;
  v.channels = s.chan_routing_on != 0;
  v.outlet = s.outlet_cell;
  return v;
}

route_view route_of(model_state &s, int i, double dt) {
  constituent_state &c = s.con;
  route_view v;
  v.n = c.cells;
  v.area = s.cell_size * s.cell_size;
  v.dt = dt;
  v.up_y = s.abovecon;
  v.dn_y = s.belowcon;
  v.up_x = s.leftcon;
  v.dn_x = s.rightcon;
  v.qx = s.ov_qx;
  v.qy = s.ov_qy;
  v.h_end = s.ov_depth;
  v.h = c.w_depth;
  v.h_next = c.w_depth_next;
  v.k = s.con_ov_dispersion.width >= c.cells ? s.con_ov_dispersion.row(i) : nullptr;
  v.k_uniform = s.ov_disp_coef;
  v.conc = c.w_conc;
  v.mass = c.w_mass;
  v.mass_start = c.w_mass_start;
  v.conc_pred = c.w_conc_pred;
  v.adv = c.w_adv;
  v.disp = c.w_disp;
  v.adv_new = c.w_adv_pred;
  v.disp_new = c.w_disp_pred;
  if (s.lakes_on && s.chan.lake_mask != nullptr && s.chan_con.lake_conc != nullptr &&
      s.chan_con.lake_ov_inflow_mass != nullptr && c.lakes > 0) {
    v.lake_of = s.chan.lake_mask;
    v.lake_conc = s.chan_con.lake_conc[i];
    v.lake_inflow = s.chan_con.lake_ov_inflow_mass[i];
  }
  return v;
}

// Every land cell's sources of the interval applied to its mass, which
// the work tables take with its concentration; the sources come before the
// flows, as the water had its rain, infiltration and exchanges before them.
void apply_sources(model_state &s, int i, const source_view &v, double *tot) {
  constituent_state &c = s.con;
  const int n = c.cells;
  double *mass = c.w_mass, *conc = c.w_conc;
  const double *cw = s.ov_con_conc[i];
  const int *lake_of = s.lakes_on ? s.chan.lake_mask : nullptr;
  const double dt = v.dt;
  double sum[t_count] = {};
  // clang-format off
#pragma omp parallel for schedule(static) default(none) reduction(+ : sum[:t_count]) \
    shared(v, mass, conc, cw, lake_of) firstprivate(n, dt) if (n > con_parallel_min_cells)
  // clang-format on
  for (int j = 1; j <= n; ++j) {
    const double rate = lake_of != nullptr && lake_of[j] > 0 ? 0.0 : ov_con_exchange(v, j, sum);
    mass[j] = v.mass[j] + rate * dt;
    conc[j] = cw[j];
  }
  for (int k = 0; k < t_count; ++k) tot[k] += sum[k];
}

// A cell left without water hands its dissolved mass on: to the soil (a
// contaminant with soil constituents, a nutrient item to its soil pool),
// else to the land surface; a nutrient item without a pool loses it.
void settle_dry_cells(model_state &s, int i, double *tot, double &dry, double &infil) {
  constituent_state &c = s.con;
  const int n = c.cells;
  int mode = !s.soil_constituents_on ? 0 : (con_kind(s, i, con_contaminant) ? 1 : 2);
  double *mass = s.ov_con_mass[i], *conc = s.ov_con_conc[i];
  double *soil = c.soil_infil_input[i], *land = c.ov_con_land_mass[i];
  // A nutrient item's mass infiltrates into its soil pool when it has one.
  const int pool =
      mode == 2 && s.vqt != nullptr ? vqt_partner_index(s.first_nutrient_item, i, true) : -1;
  if (pool >= 1 && pool <= c.nc) {
    soil = c.soil_infil_input[pool];
    mode = 1;
  }
  const double *depth = s.ov_depth;
  const int *lake_of = s.lakes_on ? s.chan.lake_mask : nullptr;
  double to_soil = 0.0, lost = 0.0, to_land = 0.0;
  // clang-format off
#pragma omp parallel for schedule(static) default(none) reduction(+ : to_soil, lost, to_land) \
    shared(mass, conc, soil, land, depth, lake_of) firstprivate(n, mode) \
    if (n > con_parallel_min_cells)
  // clang-format on
  for (int j = 1; j <= n; ++j) {
    if ((lake_of != nullptr && lake_of[j] > 0) || mass[j] < con_eps || depth[j] >= con_eps)
      continue;
    const double m = mass[j];
    if (mode == 1) {
      soil[j] += m;
      to_soil += m;
    } else if (mode == 2) {
      lost += m;
    } else {
      land[j] += m;
      to_land += m;
    }
    mass[j] = 0.0;
    conc[j] = 0.0;
  }
  infil += to_soil;
  dry += lost;
  tot[t_uptake] -= to_land;
}

// The sediment-bound option's total gains the dissolved mass back.
void restore_totals(model_state &s, int i) {
  constituent_state &c = s.con;
  if (!s.sed_contam_option || c.ov_tot_cell_mass == nullptr) return;
  double *total = c.ov_tot_cell_mass[i];
  for (int j = 1; j <= c.cells; ++j) {
    if (con_lake_cell(s, j)) continue;
    total[j] += s.ov_con_mass[i][j];
    if (total[j] < 0.0) total[j] = 0.0;
    if (std::isnan(total[j])) std::printf("Total cell mass, contam %d cell %d NAN", i, j);
  }
}

void book_totals(model_state &s, int i, const double *tot, double neg, double dry, double lake) {
  namespace a = con_acct;
  const struct {
    double g;
    guarded_array<double> *event, *run, *global;
  } rows[] = {{tot[t_precip], &s.event_ov_precip_mass, &s.ov_precip_mass, nullptr},
              {tot[t_exfil], &s.event_ov_exfil_mass, &s.ov_exfil_mass, nullptr},
              {tot[t_uptake], &s.event_ov_uptake_mass, &s.ov_uptake_mass, nullptr},
              {tot[t_decay], &s.event_ov_decay_mass, &s.ov_mass_decay, &s.global_mass_decay},
              {tot[t_infil], &s.event_ov_infil_mass, &s.ov_infil_mass, nullptr},
              {tot[t_qlat], &s.event_ov_qlat_mass, &s.ov_qlat_mass, nullptr},
              {tot[t_out], &s.event_ov_mass_out, &s.ov_mass_out, &s.global_mass_out},
              {neg, &s.event_ov_neg_mass, nullptr, nullptr}};
  for (const auto &r : rows) {
    if (r.event != nullptr) con_book(*r.event, i, r.g);
    if (r.run != nullptr) con_book(*r.run, i, r.g);
    if (r.global != nullptr) con_book(*r.global, i, r.g);
  }
  // Streams that keep no constituents take the land's mass out of the system.
  if (s.chan_con.chan_qlat_mass == nullptr) con_book(s.global_mass_out, i, tot[t_qlat]);
  con_book(s, a::run_precip_mass, i, tot[t_precip]);
  con_book(s, a::run_ov_neg_mass, i, neg);
  con_book(s, a::event_ov_sed_src_mass, i, tot[t_sed]);
  con_book(s, a::run_ov_sed_src_mass, i, tot[t_sed]);
  con_book(s, a::event_ov_vqt_in_mass, i, tot[t_vqt_in]);
  con_book(s, a::run_ov_vqt_in_mass, i, tot[t_vqt_in]);
  con_book(s, a::event_ov_vqt_out_mass, i, tot[t_vqt_out]);
  con_book(s, a::run_ov_vqt_out_mass, i, tot[t_vqt_out]);
  con_book(s, a::event_ov_dry_mass, i, dry);
  con_book(s, a::run_ov_dry_mass, i, dry);
  con_book(s.global_mass_out, i, dry);
  con_book(s, a::event_ov_lake_mass, i, lake);
  con_book(s, a::run_ov_lake_mass, i, lake);
}

void transport_one(model_state &s, int i, double dt) {
  constituent_state &c = s.con;
  const int n = c.cells;
  double tot[t_count] = {};
  // The per-step totals others add to between transports.
  if (s.ov_infil_dmt.count >= i) {
    tot[t_infil] += s.ov_infil_dmt[i];
    s.ov_infil_dmt[i] = 0.0;
  }
  apply_sources(s, i, sources_of(s, i, dt), tot);
  route_view v = route_of(s, i, dt);
  double to_lakes = 0.0;
  const double neg = ov_constituent_route(v, s.con_sweep_order, to_lakes);
  double *mass = s.ov_con_mass[i], *conc = s.ov_con_conc[i];
  const double *w_mass = c.w_mass, *w_conc = c.w_conc;
  const int *lake_of = s.lakes_on ? s.chan.lake_mask : nullptr;
  // clang-format off
#pragma omp parallel for schedule(static) default(none) \
    shared(mass, conc, w_mass, w_conc, lake_of) firstprivate(n) if (n > con_parallel_min_cells)
  // clang-format on
  for (int j = 1; j <= n; ++j) {
    if (lake_of != nullptr && lake_of[j] > 0) continue;
    mass[j] = w_mass[j];
    conc[j] = w_conc[j];
  }
  double dry = 0.0, infil = 0.0;
  settle_dry_cells(s, i, tot, dry, infil);
  tot[t_infil] += infil;
  restore_totals(s, i);
  book_totals(s, i, tot, neg, dry, to_lakes);
}

}  // namespace

void overland_contam_transport(model_state &s) {
  constituent_state &c = s.con;
  if (!s.ov_con_trans || !c.ready || s.ov_con_mass == nullptr || s.ov_depth == nullptr) return;
  if (!con_clock_due(c.ov_transport_clock, s.sim_time, s.time_eps)) return;
  const double dt = (s.sim_time - c.ov_transport_clock.last) * con_day_seconds;
  if (dt > 0.0 && s.ov_qx != nullptr && s.ov_qy != nullptr)
    for (int i = 1; i <= c.nc; ++i)
      if (!con_kind(s, i, con_nutrient_soil)) transport_one(s, i, dt);
  c.ov_transport_clock.elapsed = dt;
  c.ov_transport_clock.last = s.sim_time;
  c.ov_transport_clock.next = s.sim_time + c.ov_con_interval;
  s.con_sweep_order = s.con_sweep_order == 1 ? 2 : 1;
  const int n = c.cells;
  double *last = c.ov_depth_last;
  const double *depth = s.ov_depth;
  // clang-format off
#pragma omp parallel for schedule(static) default(none) shared(last, depth) firstprivate(n) \
    if (n > con_parallel_min_cells)
  // clang-format on
  for (int j = 1; j <= n; ++j) last[j] = depth[j];
}
