// Per-cell water sources and overland pumps: apply_cell_sources takes the
// point sources' discharges from their series, adds them to their cells and
// pulls the overland and infiltration clocks forward (wake_surface_steps,
// also called when snow melt reaches waiting cells); apply_ov_pumps takes
// each pump's water off its cell.
#include "overland/overland.h"

#include <algorithm>

#include "overland/overland_schemes.h"
#include "soil/soil.h"

namespace {

constexpr double seconds_per_day = 86400.0;
constexpr double cm_per_m = 100.0;

// The redistribution model's state for the new water, once per event.
void start_redistribution(model_state &s) {
  s.redist_new_water = 1;
  const double area = s.cell_size * s.cell_size;
  const bool carried = s.long_term && s.soil_wt_depth != nullptr && s.soil_layer1_water != nullptr;
  for (int i = 1; i <= s.num_cells; ++i) {
    s.iter_pond_1[i] = 0;
    s.iter_n[i] = 0;
    s.no_wat_prof[i] = 0;
    s.iter_i_less_k[i] = 0;
    s.redist_f1[i] = 0.0;
    s.cum_infil[i] = 0.0;
    s.cum_infil_prev[i] = 0.0;
    if (carried) {
      s.theta_init[i] = redist_store_moisture(s, i);
      if (!s.gw_simulation_on && s.gw_recharge_depth != nullptr) {
        s.gw_recharge_volume_run += s.gw_recharge_depth[i] / cm_per_m * area;
        s.gw_recharge_depth[i] = 0.0;
      }
      if (s.surface_et != nullptr) {
        s.surface_et_volume_run += s.surface_et[i] / cm_per_m * area;
        s.surface_et[i] = 0.0;
      }
    }
    s.theta_front[i] = s.theta_init[i];
    s.redist_theta_out[i] = s.theta_init[i];
  }
}

bool redistribution_ready(const model_state &s) {
  return s.iter_pond_1 != nullptr && s.iter_n != nullptr && s.no_wat_prof != nullptr &&
         s.iter_i_less_k != nullptr && s.redist_f1 != nullptr && s.cum_infil != nullptr &&
         s.cum_infil_prev != nullptr && s.theta_init != nullptr && s.theta_front != nullptr &&
         s.redist_theta_out != nullptr && s.soil_porosity != nullptr && s.theta_resid != nullptr;
}

// Each cell's discharge from the sources of the point-source file at the
// current time; without a file the rates stay as they are. False after a
// reported series error.
bool read_source_rates(model_state &s) {
  const guarded_array<ov_point_source> &sources = s.ov_point_sources;
  if (sources.count < 1) return true;
  for (int i = 1; i <= s.num_cells; ++i) s.ov_point_rate[i] = 0.0;
  for (int k = 1; k <= sources.count; ++k) {
    const ov_point_source &src = sources[k];
    if (src.cell < 1 || src.cell > s.num_cells) continue;
    s.ov_point_rate[src.cell] += ts_value(s.sim_time, src.series);
    if (global_error.error_flag != 0 || global_error.code != 0) return false;
  }
  return true;
}

}  // namespace

void apply_cell_sources(model_state &state) {
  model_state &s = state;
  if (!s.ov_con_trans || !s.ov_point_source_on) return;
  if (!(s.time_eps > s.con.ov_transport_clock.next - s.sim_time)) return;
  if (s.ov_point_rate == nullptr) {
    alloc_vector_named(&s.ov_point_rate, s.num_cells, "ov_point_rate");
    if (s.ov_point_rate == nullptr) return;
  }
  if (!read_source_rates(s)) return;
  const double dt = (s.sim_time - s.con.ov_transport_clock.last) * seconds_per_day;
  const double area = s.cell_size * s.cell_size;
  const ov_cell_kinds kinds = cell_kinds(s);
  double volume = 0.0;
  for (int i = 1; i <= s.num_cells; ++i) {
    const double v = dt * s.ov_point_rate[i];
    if (kinds.head_boundary(i))
      s.head_bound_loss_volume += v;
    else
      s.ov_depth[i] += v / area;
    volume += v;
  }
  s.ov_point_volume += volume;
  s.ov_point_event_volume += volume;

  // The water may arrive while the overland and infiltration steps wait.
  wake_surface_steps(s);
}

void wake_surface_steps(model_state &s) {
  const double soon = s.sim_time + s.ov_dt_days;
  if (s.ov_next_time > soon) {
    s.ov_next_time = soon;
    if (s.ov_last_time > s.sim_time) s.ov_last_time = s.sim_time;
  }
  // A dry channel network waits with the overland clock; it takes the
  // cells' water from the next step on.
  if (s.chan_routing_on && s.chan_next_time > soon) {
    s.chan_next_time = soon;
    s.chan_last_time = s.sim_time;
  }
  if (!(s.inf_next_time > soon)) return;
  s.inf_next_time = soon;
  if (s.inf_last_time > s.sim_time) s.inf_last_time = s.sim_time;

  if (s.inf_redist_on && s.redist_new_water == 0 && redistribution_ready(s))
    start_redistribution(s);
}

void apply_ov_pumps(model_state &state, double t) {
  const double area = state.cell_size * state.cell_size;
  double pumped = 0.0;
  for (overland_pump *p = state.ov_pumps; p != nullptr; p = p->next) {
    double &depth = state.ov_depth[p->cell];
    const double rate =
        p->rate_kind == 1 ? ts_value(state.sim_time, p->series) : es_value(depth, p->rating);
    // A negative rate never adds water; a pump never takes more than the cell holds.
    const double taken = std::min(std::max(rate, 0.0) * t / area, std::max(depth, 0.0));
    depth -= taken;
    pumped += taken * area;
  }
  state.ov_pump_volume += pumped;
}
