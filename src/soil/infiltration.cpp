// Infiltration step: run_infiltration. At its own interval it runs the one
// selected infiltration model, adds back to the surface the water the
// groundwater pushes up where the water table reaches the ground, adds the
// infiltrated depths into the totals and the sub-basin inputs, and parks
// itself between the events of long-term runs.
#include "soil/soil.h"

#include <cmath>

#include "soil/soil_cells.h"

namespace {

using namespace soil_detail;

enum class seep_model { redistribution, layered, richards };

// Seepage depth (m) of cell i over dt_s; negative where surface water seeps down.
double seepage_depth(model_state &s, seep_model model, int i, double dt_s) {
  const double head = s.elevgw != nullptr ? s.elevgw[i] : 0.0;
  const double surface = s.ground_elev[i] + s.ov_depth[i];
  const double dt_h = dt_s / seconds_per_hour;
  double conduct = 0.0;  // Kv x time / L, 1 (m/m)
  switch (model) {
    case seep_model::redistribution:
      conduct = s.sat_hyd_cond[i] * dt_s / (s.soil_moist_depth / 100.0);
      break;
    case seep_model::layered: {
      const soil_layer_record &sl = s.soil_layer_table[s.soiltype[i]];
      const double depth = sl.thickness[1] + sl.thickness[2];  // cm
      s.soil_moist_depth = depth;
      conduct = sl.sat_cond[1] * dt_h / depth;
      break;
    }
    case seep_model::richards:
      conduct = s.richards.avgks[i] * dt_h / s.richards.totaldz[i];
      break;
  }
  if (s.gw_simulation_on) {
    if (head <= surface) return -s.gw_leakage_rate / m_per_s_to_cm_per_h * dt_s;
    if (model == seep_model::richards)
      return (head - surface) * s.gw_porosity[i] * dt_s / s.gw_time_step;
    return (head - surface) * conduct;
  }
  const double seep = (head - surface) * conduct;
  if (model == seep_model::richards) return seep;
  return seep > 0.0 ? seep : 0.0;
}

// Puts the seepage of every marked cell on its surface depth (main thread, cell order).
void add_back_seepage(model_state &s, seep_model model, double dt_s) {
  if (!s.exfil_present || s.yes_exfil == nullptr) return;
  const cell_masks masks = masks_of(s);
  const double area = s.cell_size * s.cell_size;
  const bool to_surface_con = s.ov_con_trans && !s.soil_constituents_on;
  for (int i = 1; i <= s.num_cells; ++i) {
    if (model == seep_model::richards ? s.yes_exfil[i] != 1 : s.yes_exfil[i] < 1) continue;
    if (masks.ov_lake(i) || masks.chan_lake(i)) continue;
    double seep = seepage_depth(s, model, i, dt_s);
    const bool fixed = masks.head_boundary(i);
    if (s.ov_depth[i] < -seep) {
      seep = -s.ov_depth[i];
      if (fixed)
        s.head_bound_gain_volume += s.ov_depth[i] * area;
      else
        s.ov_depth[i] = 0.0;
    } else if (fixed) {
      s.head_bound_loss_volume += seep * area;
    } else {
      s.ov_depth[i] += seep;
    }
    if (s.gw_exfil_depth != nullptr) s.gw_exfil_depth[i] += seep;
    s.exfil_volume += seep * area;
    if (to_surface_con && s.ov_infil_exchange_volume != nullptr) {
      s.ov_infil_exchange_volume[i] += seep * area;
      if (s.ov_exfil_cell_mass != nullptr && s.gw_con_conc != nullptr && s.ov_con_conc != nullptr)
        for (int j = 1; j <= s.num_constituents; ++j)
          s.ov_exfil_cell_mass[j][i] +=
              seep * area * (seep >= 0.0 ? s.gw_con_conc[j][i] : s.ov_con_conc[j][i]);
    }
    if (s.soil_constituents_on && s.soil_exfil_volume != nullptr)
      s.soil_exfil_volume[i] += seep * area;
  }
}

void richards_totals(model_state &s, double result) {
  const double area = s.cell_size * s.cell_size;
  s.soil_et_depth_step = result;
  s.soil_et_volume_event += result * area;
  s.soil_et_volume_run += result * area;
  if (s.surface_moisture == nullptr || s.richards.THETA == nullptr) return;
  const cell_masks masks = masks_of(s);
  for (int i = 1; i <= s.num_cells; ++i)
    if (!masks.ov_lake(i)) s.surface_moisture[i] = s.richards.THETA[i][1];
}

// Infiltrated depth of the call into the per-cell and run totals; the
// cells in parallel blocks whose sums go in order.
void add_totals(model_state &s) {
  infil_total_arrays a;
  if (!infil_totals_of(s, a)) return;
  const depth_totals t = over_cell_ranges<depth_totals>(
      s.num_cells, parallel_min_cells,
      [&a](int first, int last, depth_totals &part) { add_infil_totals(a, first, last, part); });
  book_infil_totals(s, t);
}

// Long-term runs: with the surface dry and no event stepping, the next call
// waits for the start of the next event.
void park_between_events(model_state &s) {
  if (!s.soil_et_withdrawal || s.ov_active || s.ov_water_present || s.exfil_present ||
      s.event_active)
    return;
  // Nothing to wait for once every event has begun: keep the regular interval.
  if (s.event_time_table == nullptr || s.event_number < 0 || s.event_number >= s.num_events) return;
  if (s.inf_redist_on) s.redist_new_water = 0;
  const double next = s.event_time_table[s.event_number] + s.ov_dt_days;
  s.inf_next_time = next;
  if (!s.ov_con_trans) return;
  s.con.ov_transport_clock.next = next;
  s.con.ov_infil_clock.next = next;
  if (s.soil_water_exchange_on) {
    s.con.ov_soil_exch_clock.next = next;
    s.con.ov_decay_clock.next = next;
  }
}

}  // namespace

void run_infiltration(model_state &s) {
  if (!(std::fabs(s.inf_next_time - s.sim_time) < s.time_eps)) return;
  const double dt_s = (s.sim_time - s.inf_last_time) * seconds_per_day;

  bool totals_added = false;
  if (s.inf_redist_on) {
    ga_redistribution_infil(s, dt_s, s.redist_call_count);
    s.redist_call_count += 1;
    add_back_seepage(s, seep_model::redistribution, dt_s);
  } else if (s.green_ampt_on) {
    totals_added = green_ampt_with_totals(s, dt_s);
  } else if (s.layered_soil_on) {
    multi_layer_ga_infil(s, dt_s);
    add_back_seepage(s, seep_model::layered, dt_s);
  } else if (s.richards_on) {
    add_back_seepage(s, seep_model::richards, dt_s);
    richards_totals(s, richards_solve(s, dt_s));
  }
  if (global_error.error_flag) return;  // the model reported its failure

  if (!totals_added) add_totals(s);
  s.inf_last_time = s.sim_time;
  s.inf_next_time = s.sim_time + s.inf_dt_days;
  park_between_events(s);
}
