// Saturated groundwater step: groundwater_step. At its interval it imposes
// the inset model's boundary heads, books the last exchanges with the lakes
// (the streams count theirs as the channel moves them), runs the solver with
// the soil model's coupling before and after it (Richards columns, or the
// redistribution and multi-layer soil stores), keeps the aquifer's balance
// totals, starts an event where the water table reaches the ground, and
// exchanges water with the channels while their routing rests.
#include "soil/soil.h"

#include <algorithm>
#include <cmath>

#include "soil/groundwater_solver.h"

namespace {

using namespace gw_detail;

constexpr double richards_step_cap = 1.0 / 360.0;  // h: longest Richards sub-step

// Aquifer gain and loss where the inset model imposes its heads.
void impose_xy_heads(model_state &s) {
  xy_input &xy = s.run_params.xy_input;
  if (xy.num_gwpts <= 0 && xy.gwInterpPts.count <= 0) return;
  double gain = 0.0, loss = 0.0;
  xy.apply_gw_heads(s.elevgw, s.gw_porosity, s.cell_size, gain, loss, s.sim_time);
  s.xy_gw_vol_gain += gain;
  s.xy_gw_run_gain += gain;
  s.xy_gw_vol_loss += loss;
  s.xy_gw_run_loss += loss;
}

// The lake exchange volumes the channel routing left since the last call,
// into the lake totals. The stream volumes were counted when the channel
// moved them (routing sub-steps, or the exchange while the routing rests).
void book_last_exchange(model_state &s) {
  const channel_network &net = s.chan;
  const bool lakes =
      s.lakes_on && net.mlake_on && net.lake_mask != nullptr && net.lake_source != nullptr;
  if (!lakes) return;
  for (int i = 1; i <= s.num_cells; ++i) {
    if (net.lake_mask[i] <= 0) continue;
    const double v = net.lake_source[i];
    if (v >= 0.0) {
      s.gw_to_lake_event += v;
      s.gw_to_lake_run += v;
    } else {
      s.lake_to_gw_event -= v;
      s.lake_to_gw_run -= v;
    }
  }
}

double richards_water(const model_state &s) {
  const richards_columns &rc = s.richards;
  double w = 0.0;
  for (int i = 1; i <= s.num_cells; ++i)
    for (int k = 1; k < rc.numcells[i]; ++k) w += rc.THETA[i][k] * rc.DZ[i][k];
  return w;
}

// Branch of the Richards columns: the solve, then every column's step cap,
// conductivities and recharge tallies.
void richards_branch(model_state &s, double dt) {
  groundwater_state &g = s.gw;
  s.run_vol_gw_inputs += gw_flow(s, dt);
  if (global_error.error_flag) return;
  g.lsor_order = g.lsor_order == 1 ? 2 : 1;
  richards_columns &rc = s.richards;
  const double area = s.cell_size * s.cell_size;
  const bool before_events = s.event_number == 0;
  for (int i = 1; i <= s.num_cells; ++i) {
    rc.dtr[i] = std::min(rc.dtr[i], richards_step_cap);
    if (rc.richards_c_option == 1)
      brooks_corey_props(rc, i, rc.numcells[i]);
    else
      havercamp_props(rc, i, rc.numcells[i]);
    const double depth = s.gw_recharge_depth[i];
    if (before_events) g.gw_recharge_depth_sum += depth;
    g.gw_recharge_sum += depth / cm_per_m * area;
    if (!fixed_head(s.gwbound[i])) s.gw_recharge_volume_run += depth / cm_per_m * area;
    s.gw_recharge_depth[i] = 0.0;
  }
  if (g.wt_release_sum != 0.0) {
    const double v = g.wt_release_sum / cm_per_m * area;
    s.gw_to_unsat_volume_event -= v;
    s.run_vol_gw_trickery += v;
  }
}

// Aquifer storage, leakage, pumping and boundary volumes of the step.
// The step's storage and volumes, summed block by block in block order so
// that they do not depend on the thread count.
struct step_book {
  double storage = 0.0, leaked = 0.0, pumped = 0.0, bound = 0.0;
  int present = 0;
  void add(const step_book &o) {
    storage += o.storage;
    leaked += o.leaked;
    pumped += o.pumped;
    bound += o.bound;
    present = std::max(present, o.present);
  }
};

void book_step(model_state &s, double dt) {
  groundwater_state &g = s.gw;
  const double area = s.cell_size * s.cell_size;
  const double *const head = s.elevgw;
  const double *const bottom = s.bottom_elev;
  const double *const poro = s.gw_porosity_copy;
  const double *const leak = g.gw_leakage;
  const double *const well = g.well_flux;
  const int *const code = s.gwbound;
  const int *const exfil = s.yes_exfil;
  double *const flux = g.gw_flux;
  const step_book book =
      over_cell_blocks<step_book>(s.num_cells, parallel_min_cells, [=](int i, step_book &part) {
        part.storage += (head[i] - bottom[i]) * poro[i] * cm_per_m;
        part.leaked += dt * leak[i] * area;
        part.pumped += dt * well[i] * area;
        if (code[i] == 2) part.bound += flux[i];
        flux[i] = 0.0;
        if (exfil != nullptr && exfil[i] == 1) part.present = 1;
      });
  const double storage = book.storage, leaked = book.leaked, pumped = book.pumped,
               bound = book.bound;
  const int present = book.present;
  g.gw_storage_sum = storage;
  s.run_vol_gw_deep += leaked;
  s.run_vol_gw_pumping += pumped;
  s.run_vol_gw_bound += bound;
  s.exfil_present = present;
  g.subsurface_water_sum = g.richards_water_sum + g.gw_storage_sum;
}

void average_exchange(model_state &s) {
  channel_network &net = s.chan;
  if (!s.chan_in.stream_exchange_on || net.qriv == nullptr || net.av_qriv == nullptr) return;
  for (int l = 1; l <= net.links; ++l)
    for (int k = 1; k <= net.nx[l]; ++k) net.av_qriv[k][l] += net.qriv[k][l];
}

}  // namespace

void groundwater_step(model_state &s) {
  if (!s.gw_simulation_on || !(std::fabs(s.gw_next_time - s.sim_time) < s.time_eps)) return;
  groundwater_state &g = s.gw;
  if (!g.ready) return;
  const double dt = (s.gw_next_time - s.gw_last_time) * seconds_per_day;
  s.exfil_present = 0;
  g.richards_water_sum = 0.0;
  impose_xy_heads(s);
  book_last_exchange(s);
  if (s.richards_on) {
    g.richards_water_sum = richards_water(s);
    g.subsurface_water_sum = g.richards_water_sum + g.gw_storage_sum;
    richards_branch(s, dt);
  } else if (s.soil_et_withdrawal) {
    soil_store_porosity(s);
    s.run_vol_gw_inputs += gw_flow(s, dt);
    if (global_error.error_flag) return;
    settle_band_storage(s);
    s.exfil_present = 0;
    if (!soil_store_coupling(s)) return;
  }
  if (global_error.error_flag) return;
  book_step(s, dt);
  if (s.exfil_present && !s.raining && !s.event_active) exfiltration_event_start(s);
  const bool routing_rests = s.chan_routing_on && s.chan.chan_routing_active == 0 &&
                             (s.chan_in.stream_exchange_on || s.chan.mlake_on);
  if (routing_rests && !exchange_without_routing(s, dt)) return;
  average_exchange(s);
  s.gw_last_time = s.sim_time;
  s.gw_next_time = s.sim_time + s.gw_interval;
}
