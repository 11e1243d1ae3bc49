// Overland constituent processes: overland_contam_processes runs, each on its
// own clock, the rain mass, the infiltration transfer, the soil-water
// exchange, the decay, the outlet mass and the channel exchange of every
// constituent, each adding to its pending array for the overland transport
// (ov_precip_constituent_mass, ov_constituent_infil_transfer,
// ov_soil_exchange_mass, ov_constituent_sink_mass), and
// ov_chan_exchange_process the mass of the water exchanged with the channel
// nodes (ov_chan_constituent_exchange).
#include <algorithm>
#include <cmath>

#include "meteo/meteo.h"
#include "transport/con_steps.h"

namespace {

constexpr double mm_h_to_m_s = 3.6e6;  // mm/h to m/s

double cell_area(const model_state &s) {
  return s.cell_size * s.cell_size;
}

// Rain of intensity I (mm/h) brings I / 3.6e6 x precip_conc x area x e grams;
// precipitation that goes to a snowpack brings them later, with its melt.
void ov_precip_constituent_mass(model_state &s, int i, double e) {
  constituent_state &c = s.con;
  const double *rain = s.interception_on && s.ri_eff != nullptr ? s.ri_eff : s.cell_rain_rate;
  if (rain == nullptr || s.precip_conc.count < i) return;
  const double conc = s.precip_conc[i], area = cell_area(s);
  double *mass = s.ov_con_mass[i], *cw = s.ov_con_conc[i], *pending = c.ov_rain_mass[i];
  const double *last = c.ov_depth_last;
  const int *lake_of = s.lakes_on ? s.chan.lake_mask : nullptr;
  const int n = c.cells;
  // clang-format off
#pragma omp parallel for schedule(static) default(none) \
    shared(s, rain, mass, cw, pending, last, lake_of) firstprivate(n, conc, area, e) \
    if (n > con_parallel_min_cells)
  // clang-format on
  for (int j = 1; j <= n; ++j) {
    if ((lake_of != nullptr && lake_of[j] > 0) || !(rain[j] > 0.0)) continue;
    if (precip_falls_as_snow(s, j)) continue;
    const double r = rain[j] / mm_h_to_m_s * e;  // m of rain over the interval
    const double m = r * conc * area;
    mass[j] += m;
    pending[j] += m;
    // The water the mass is now dissolved in: what the cell held at the last
    // transport and the rain, before this interval's losses.
    const double h = last[j] + r;
    if (h > con_eps) cw[j] = mass[j] / (h * area);
  }
}

// Dissolved mass carried down with the water infiltrated since the last transfer.
void ov_constituent_infil_transfer(model_state &s, int i) {
  constituent_state &c = s.con;
  const double *volume = s.con_infil_volume;
  double *mass = s.ov_con_mass[i], *cw = s.ov_con_conc[i], *pending = c.ov_infil_mass[i];
  double *soil = s.soil_constituents_on ? c.soil_infil_input[i] : nullptr;
  // A nutrient item's mass goes to its soil pool; without one it is lost.
  if (soil != nullptr && !con_kind(s, i, con_contaminant) && s.vqt != nullptr) {
    const int pool = vqt_partner_index(s.first_nutrient_item, i, true);
    soil = pool >= 1 && pool <= c.nc ? c.soil_infil_input[pool] : nullptr;
  }
  const double *depth = s.ov_depth;
  const int *lake_of = s.lakes_on ? s.chan.lake_mask : nullptr;
  const int n = c.cells;
  double whole = 0.0;
  // clang-format off
#pragma omp parallel for schedule(static) default(none) reduction(+ : whole) \
    shared(volume, mass, cw, pending, soil, depth, lake_of) firstprivate(n) \
    if (n > con_parallel_min_cells)
  // clang-format on
  for (int j = 1; j <= n; ++j) {
    if (lake_of != nullptr && lake_of[j] > 0) {
      pending[j] = 0.0;
      continue;
    }
    const double v = volume != nullptr ? volume[j] : 0.0;
    if (depth[j] < con_eps && mass[j] > con_eps && v > con_eps) {
      // A dry cell that infiltrated hands its whole mass to the soil.
      if (soil != nullptr) soil[j] += mass[j];
      whole += mass[j];
      mass[j] = 0.0;
      cw[j] = 0.0;
    } else {
      pending[j] += cw[j] * v;
    }
  }
  if (s.ov_infil_dmt.count >= i) s.ov_infil_dmt[i] += whole;
}

// Exchange between the ponded water and the top soil layer (or, without soil
// constituents, the land surface), over e seconds.
void ov_soil_exchange_mass(model_state &s, int i, double e) {
  constituent_state &c = s.con;
  const double area = cell_area(s);
  const double *k = s.con_ov_uptake.width >= c.cells ? s.con_ov_uptake.row(i) : nullptr;
  if (k == nullptr) return;
  const bool soil = s.soil_constituents_on && s.soil_mass.plane_count >= i &&
                    s.soil_con_store.theta != nullptr && c.soil_fd != nullptr;
  double *mass = s.ov_con_mass[i], *cw = s.ov_con_conc[i], *land = c.ov_con_land_mass[i];
  double *pending = c.ov_soil_exch_mass[i];
  for (int j = 1; j <= c.cells; ++j) {
    const double h = s.ov_depth[j];
    if (con_lake_cell(s, j) || h < con_eps || land[j] < con_eps) continue;
    const double v = h * area;
    double x = 0.0;
    if (soil) {
      const double top = s.soil_mass.planes[i][j][1];
      const double w = s.soil_con_store.theta[j][1] * s.soil_con_store.thickness[j][1] * area;
      if (!(w > con_eps)) continue;
      const double cp = top * c.soil_fd[i][j][1] / w;  // pore water, g/m3
      x = (cp - cw[j]) * k[j] * area * e;
      if (x > 0.0)
        x = std::min({x, top, std::max(0.0, cp * v - mass[j])});
      else
        x = std::max(x, -mass[j]);
    } else {
      // The land-surface mass as the water above it would hold it.
      const double cs = land[j] / v;
      if (!(cs > cw[j])) continue;
      x = std::min({(cs - cw[j]) * k[j] * area * e, land[j], (cs - cw[j]) * v});
    }
    pending[j] += x;
    land[j] -= x;
  }
}

// First-order decay of the dissolved mass over e seconds, never more than the
// mass held at the smaller of the two depths.
void ov_constituent_sink_mass(model_state &s, int i, double e) {
  constituent_state &c = s.con;
  const double area = cell_area(s);
  const double *k = s.con_ov_decay.width >= c.cells ? s.con_ov_decay.row(i) : nullptr;
  if (k == nullptr) return;
  const double *cw = s.ov_con_conc[i], *depth = s.ov_depth, *last = c.ov_depth_last;
  double *pending = c.ov_decay_mass[i];
  const int *lake_of = s.lakes_on ? s.chan.lake_mask : nullptr;
  const int n = c.cells;
  // clang-format off
#pragma omp parallel for schedule(static) default(none) \
    shared(k, cw, depth, last, pending, lake_of) firstprivate(n, area, e) \
    if (n > con_parallel_min_cells)
  // clang-format on
  for (int j = 1; j <= n; ++j) {
    const double h = depth[j], h0 = last[j];
    if ((lake_of != nullptr && lake_of[j] > 0) || h < con_eps || cw[j] < con_eps) continue;
    const double d = cw[j] * k[j] * (h + h0) / 2.0 * area * e;
    pending[j] += std::min(d, cw[j] * std::min(h, h0) * area);
  }
}

// Mass through the outlet cell with the outlet volume since the last run.
void ov_outlet_constituent_mass(model_state &s, int i) {
  const int o = s.outlet_cell;
  if (o < 1 || o > s.num_cells) return;
  s.con.ov_outlet_mass[i] += s.ov_con_conc[i][o] * s.con_outlet_volume;
}

// Mass of the cell-to-node exchange volumes: the cell's concentration where
// the water went into the channel, the node's where it came out. Water that
// leaves a cell takes no more than the mass the cell holds beyond what its
// infiltration, decay and earlier exchanges still owe, and water that leaves
// a node no more than the node holds beyond what it still owes: each side
// gets what the other can give. Without channel constituents the streams
// keep no tracer: the water a cell gives them still takes its mass off the
// land, and the water they give a cell brings none.
void ov_chan_constituent_exchange(model_state &s, int i) {
  constituent_state &c = s.con;
  channel_network &net = s.chan;
  double **qlat = s.chan_con.chan_qlat_mass;
  double **node_conc = qlat != nullptr ? s.chan_node_conc : nullptr;
  if (net.gst_Vlat == nullptr || net.gst_ncellsingrid == nullptr) return;
  for (int sc = 1; sc <= net.stream_cells; ++sc)
    for (int k = 1; k <= net.gst_ncellsingrid[sc]; ++k) {
      const int link = net.gst_link[sc][k], node = net.gst_node[sc][k];
      const int cell = net.gst_gnum[sc][k];
      if (link < 1 || link > net.links || cell < 1 || cell > c.cells) continue;
      if (!is_routed_link(net.ltype[link]) || node < 1 || node > net.nx[link]) continue;
      if (con_lake_cell(s, cell)) continue;
      const double v = net.gst_Vlat[sc][k];
      const int a = node_address(net, link, node);
      if (v < 0.0 && node_conc == nullptr) continue;
      double m = v * (v >= 0.0 ? s.ov_con_conc[i][cell] : node_conc[i][a]);
      if (v >= 0.0) {
        const double owed = c.ov_lateral_mass[i][cell] + c.ov_infil_mass[i][cell] +
                            std::max(c.ov_decay_mass[i][cell], 0.0);
        m = std::min(m, std::max(s.ov_con_mass[i][cell] - owed, 0.0));
      } else if (s.chan_node_mass != nullptr) {
        m = std::max(m, -std::max(s.chan_node_mass[i][a] + std::min(qlat[i][a], 0.0), 0.0));
      }
      if (qlat != nullptr) qlat[i][a] += m;
      c.ov_lateral_mass[i][cell] += m;
    }
}

}  // namespace

void overland_contam_processes(model_state &s) {
  constituent_state &c = s.con;
  if (!s.ov_con_trans || !c.ready || s.ov_con_mass == nullptr || s.ov_depth == nullptr) return;
  const double t = s.sim_time, eps = s.time_eps;
  const double step = c.ov_con_interval;
  const double factor = s.kinetics_timestep_factor > 0.0 ? s.kinetics_timestep_factor : 1.0;
  const int nc = c.nc;
  if (con_clock_due(c.ov_rain_clock, t, eps)) {
    const double e = con_run_clock(c.ov_rain_clock, t);
    if (s.raining)
      for (int i = 1; i <= nc; ++i) ov_precip_constituent_mass(s, i, e);
    c.ov_rain_clock.next = s.ov_next_time;
  }
  if (con_clock_due(c.ov_infil_clock, t, eps)) {
    con_run_clock(c.ov_infil_clock, t);
    for (int i = 1; i <= nc; ++i) ov_constituent_infil_transfer(s, i);
    if (s.con_infil_volume != nullptr)
      for (int j = 1; j <= c.cells; ++j) s.con_infil_volume[j] = 0.0;
    c.ov_infil_clock.next = s.inf_next_time;
  }
  if (con_contaminants(s) && con_clock_due(c.ov_soil_exch_clock, t, eps)) {
    const double e = con_run_clock(c.ov_soil_exch_clock, t);
    for (int i = 1; i <= nc; ++i)
      if (con_kind(s, i, con_contaminant)) ov_soil_exchange_mass(s, i, e);
    c.ov_soil_exch_clock.next = t + step * (s.soil_constituents_on ? 1.0 : factor);
  }
  if (con_contaminants(s) && con_clock_due(c.ov_decay_clock, t, eps)) {
    const double e = con_run_clock(c.ov_decay_clock, t);
    for (int i = 1; i <= nc; ++i)
      if (con_kind(s, i, con_contaminant)) ov_constituent_sink_mass(s, i, e);
    c.ov_decay_clock.next = t + step * factor;
  }
  // The nutrient module's kinetics keep only their clock here.
  if (s.vqt != nullptr && con_clock_due(c.ov_nutrient_clock, t, eps)) {
    con_run_clock(c.ov_nutrient_clock, t);
    c.ov_nutrient_clock.next = t + step * factor;
  }
  if (s.vqt != nullptr && s.soil_constituents_on &&
      con_clock_due(c.ov_soil_release_clock, t, eps)) {
    const double e = con_run_clock(c.ov_soil_release_clock, t);
    s.vqt->overland.soil_release(s, e);
    c.ov_soil_release_clock.next = t + step * factor;
  }
  if (!s.chan_routing_on && con_clock_due(c.ov_outlet_clock, t, eps)) {
    con_run_clock(c.ov_outlet_clock, t);
    for (int i = 1; i <= nc; ++i) ov_outlet_constituent_mass(s, i);
    s.con_outlet_volume = 0.0;
    c.ov_outlet_clock.next = t + step;
  }
}

void ov_chan_exchange_process(model_state &s) {
  constituent_state &c = s.con;
  if (!s.ov_con_trans || !c.ready || !s.chan_routing_on) return;
  if (!con_clock_due(c.ov_chan_exch_clock, s.sim_time, s.time_eps)) return;
  con_run_clock(c.ov_chan_exch_clock, s.sim_time);
  chan_exchange_masses(s);
  c.ov_chan_exch_clock.next = s.sim_time + c.ov_con_interval;
}

void chan_exchange_masses(model_state &s) {
  constituent_state &c = s.con;
  if (!s.ov_con_trans || !c.ready || s.ov_con_conc == nullptr) return;
  for (int i = 1; i <= c.nc; ++i)
    if (!con_kind(s, i, con_nutrient_soil)) ov_chan_constituent_exchange(s, i);
  channel_network &net = s.chan;
  if (net.gst_Vlat != nullptr)
    for (int sc = 1; sc <= net.stream_cells; ++sc)
      for (int k = 1; k <= net.gst_ncellsingrid[sc]; ++k) net.gst_Vlat[sc][k] = 0.0;
  if (c.cell_lateral_volume != nullptr)
    for (int j = 1; j <= c.cells; ++j) c.cell_lateral_volume[j] = 0.0;
}
