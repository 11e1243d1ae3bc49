// Soil hooks of the event start: soil_event_evaporation (the Richards columns
// over the dry spell before an event of a long-term run) and
// init_event_soil_moisture (the infiltration state of the new event and, in
// long-term runs, its initial moisture from the soil stores).
#include "soil/soil.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "soil/soil_cells.h"

namespace {

using namespace soil_detail;

constexpr double moisture_margin = 0.01;  // initial moisture kept this far inside its limits

// Folds the per-cell evaporation, recharge and seepage depths into the run totals.
void fold_depths(model_state &s, int i, double area) {
  // Ponded water evaporated since the last event belongs to the run, not to this event.
  if (s.surface_et != nullptr) {
    s.surface_et_volume_run += s.surface_et[i] / 100.0 * area;
    s.surface_et[i] = 0.0;
  }
  if (s.gw_simulation_on) return;
  if (s.gw_recharge_depth != nullptr) {
    s.gw_recharge_volume_run += s.gw_recharge_depth[i] / 100.0 * area;
    s.gw_recharge_depth[i] = 0.0;
  }
  if (s.gw_exfil_depth != nullptr) {
    s.gw_exfil_volume_run += s.gw_exfil_depth[i] * area;
    s.gw_exfil_depth[i] = 0.0;
  }
}

void clear_infiltration(model_state &s, int i) {
  if (s.cum_infil != nullptr) s.cum_infil[i] = 0.0;
  if (s.cum_infil_prev != nullptr) s.cum_infil_prev[i] = 0.0;
  if (s.infiltration_rate != nullptr) s.infiltration_rate[i] = 0.0;
}

void init_redistribution(model_state &s, double area) {
  s.redist_new_water = 1;
  s.mean_top_saturation = 0.0;
  const bool carried = s.long_term && s.soil_wt_depth != nullptr && s.soil_layer1_water != nullptr;
  for (int i = 1; i <= s.num_cells; ++i) {
    s.iter_pond_1[i] = 0;
    s.iter_n[i] = 0;
    s.no_wat_prof[i] = 0;
    s.iter_i_less_k[i] = 0;
    s.redist_f1[i] = 0.0;
    clear_infiltration(s, i);
    if (carried) {
      s.theta_init[i] = redist_store_moisture(s, i);
      s.mean_top_saturation += s.theta_init[i] / s.soil_porosity[i];
      if (std::isnan(s.mean_top_saturation) && !s.optimiser_mode)
        msg_printf("bad initial value of soil moisture cell %d\n", i);
      fold_depths(s, i, area);
    }
    s.theta_front[i] = s.theta_init[i];
    s.redist_theta_out[i] = s.theta_init[i];
  }
  if (s.num_cells > 0) s.mean_top_saturation /= s.num_cells;
  s.redist_call_count = 1;
}

// Long-term multi-layer soil: layer moisture from the carried-over store.
void init_layered_moisture(model_state &s, double area) {
  s.mean_top_saturation = 0.0;
  for (int i = 1; i <= s.num_cells; ++i) {
    const soil_layer_record &sl = s.soil_layer_table[s.soiltype[i]];
    const double *p = sl.porosity;
    const double *d = sl.thickness;
    const double w = s.soil_wt_depth[i];
    double th[4] = {0.0, p[1], p[2], p[3]};
    if (w > depth_eps) {
      if (d[1] > w) {
        th[1] = s.soil_layer1_water[i] / w;
      } else {
        th[1] = s.soil_layer1_water[i] / d[1];
        if (d[1] + d[2] > w) {
          // A store ending at the first layer's bottom leaves the second saturated.
          if (w - d[1] > depth_eps) th[2] = s.soil_layer2_water[i] / (w - d[1]);
        } else {
          th[2] = s.soil_layer2_water[i] / d[2];
          th[3] = th[2];
        }
      }
    }
    for (int j = 1; j <= 3; ++j) {
      th[j] = std::min(std::max(th[j], sl.residual_moisture[j]), p[j]);
      s.theta_ml[i][j] = th[j];
    }
    s.mean_top_saturation += th[1] / p[1];
    if (std::isnan(s.mean_top_saturation))
      msg_printf("bad initial value of soil moisture cell %d\n", i);
    fold_depths(s, i, area);
  }
  if (s.num_cells > 0) s.mean_top_saturation /= s.num_cells;
}

void init_richards_event(model_state &s, double area) {
  richards_columns &rc = s.richards;
  s.mean_top_saturation = 0.0;
  s.richards_water_sum = 0.0;
  s.richards_cell_count = 0;
  s.gw_to_unsat_volume_event = 0.0;
  if (rc.PHEAD == nullptr) return;
  for (int i = 1; i <= s.num_cells; ++i) {
    clear_infiltration(s, i);
    rc.inf_rich[i] = 0.0;
    if (s.long_term && s.gw_exfil_depth != nullptr) {
      s.gw_exfil_volume_run += s.gw_exfil_depth[i] * area;
      s.gw_exfil_depth[i] = 0.0;
    }
    rc.bound_type[i] = 1;
    double top = 0.0;
    double saturation = 0.0;
    for (int j = 1; j < rc.numcells[i]; ++j) {
      s.richards_water_sum += rc.THETA[i][j] * rc.DZ[i][j] / 100.0 * area;
      s.richards_cell_count += 1;  // counted per soil node, as the event end counts them
      if (top < s.soil_moist_depth) {
        saturation += rc.THETA[i][j] / rc.THETAS[i][j] * rc.DZ[i][j];
        top += rc.DZ[i][j];
      }
    }
    if (s.long_term && top > 0.0) s.mean_top_saturation += saturation / top;
    rc.dtr[i] = std::min(rc.dtr[i], s.inf_dt_seconds / seconds_per_hour);
    if (!s.gw_simulation_on && s.gw_recharge_depth != nullptr) {
      s.gw_recharge_volume_run += s.gw_recharge_depth[i] / 100.0 * area;
      s.gw_recharge_depth[i] = 0.0;
    }
  }
  if (s.long_term && s.num_cells > 0) s.mean_top_saturation /= s.num_cells;
}

}  // namespace

// Initial moisture of a redistribution cell from its store, kept inside the
// residual content and the porosity.
double redist_store_moisture(model_state &s, int i) {
  const double zw = s.soil_wt_depth[i];
  const double phi = s.soil_porosity[i];
  const double thr = s.theta_resid[i];
  if (!(zw > depth_eps)) return phi;
  const double depth = s.soil_layer1_depth > 0.0 ? std::min(zw, s.soil_layer1_depth) : zw;
  double thi = s.soil_layer1_water[i] / depth;
  if (thi < thr || thi > phi)
    msg_printf("cell: %d  thi: %lf  thr: %lf   phi: %lf\n", i, thi, thr, phi);
  if (thi < thr) {
    thi = thr + moisture_margin;
    msg_printf(
        "Problem initializing inf_redist in main loop, thi<thr at grid cell %d, increasing it to "
        "%lf\n",
        i, thi);
  } else if (thi > phi) {
    thi = phi - moisture_margin;
    msg_printf(
        "Problem initializing inf_redist in main loop, thi>phi at grid cell %d, decreasing it to "
        "%lf\n",
        i, thi);
  }
  return thi;
}

void soil_event_evaporation(model_state &s) {
  if (!s.long_term || s.loop_iteration == 1 || !s.richards_on) return;
  const double area = s.cell_size * s.cell_size;
  const double result = richards_solve(s, (s.sim_time - s.inf_last_time) * seconds_per_day);
  s.soil_et_depth_step = result;
  s.soil_et_volume_run += result * area;
  if (s.summary_file.is_open())
    std::fprintf(s.summary_file.file, "Total evaporation at beginning of event %lf \n",
                 s.soil_et_volume_run);
  s.soil_et_volume_event = 0.0;
  if (s.cum_infil != nullptr && s.cum_infil_prev != nullptr)
    for (int i = 1; i <= s.num_cells; ++i)
      s.richards_infil_volume += (s.cum_infil[i] - s.cum_infil_prev[i]) * area;
  // The columns have been advanced to now: the next step starts from here.
  s.inf_last_time = s.sim_time;
  if (s.inf_next_time > s.sim_time + s.ov_dt_days) {
    s.inf_next_time = s.sim_time + s.ov_dt_days;
    if (s.ov_con_trans) s.con.ov_infil_clock.next = s.inf_next_time;
  }
}

void init_event_soil_moisture(model_state &s) {
  const double area = s.cell_size * s.cell_size;
  if (s.layered_soil_on) {
    for (int i = 1; i <= s.num_cells; ++i) {
      clear_infiltration(s, i);
      if (s.wetdep != nullptr) s.wetdep[i] = 0.0;
    }
    if (s.long_term && s.theta_ml != nullptr && s.soil_wt_depth != nullptr)
      init_layered_moisture(s, area);
  }
  if (s.richards_on) init_richards_event(s, area);
  if (s.inf_redist_on && s.iter_pond_1 != nullptr) init_redistribution(s, area);
}
