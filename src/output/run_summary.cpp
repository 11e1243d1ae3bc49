// Run section of the summary file: write_run_summary brings the final
// storages up to date, draws the run's global, surface and simple soil
// balances (with the Sacramento sub-basin's own storages when it is on) and
// writes the groundwater, Sacramento, "SIMULATION TOTALS", lake, drain and
// dike sections; run_terms_of gathers the run totals. The constituent and
// sediment balances of the run come through run_constituent_summary and
// run_sediment_summary.
//
// Totals named differently by the subsystems that fill them; one member each:
//   event rain to overland        event_rain_volume        run  run_rain_volume (lakes included)
//   event rain to lakes           event_lake_rain_volume   run  run_lake_rain_volume
//   event infiltration            event_vol_infil          run  infil_volume_total
//   event discharge               outlet_volume_event      run  outlet_volume_run
//   event exfiltration            event_vol_exfil          run  exfil_volume
//   event interception            event_vol_interception   run  interception_volume
//   surface at event start        initial_ov_volume        run  run_vol_surface_init
//   surface at event end          event_surface_left
//   channels at event start       event_initial_channel    run  run_vol_chan_init
//   channels at event end         event_vol_chan_final     (routed_volume, at the end)
//   lakes at event start          event_initial_lake       run  chan.lake_volume_initial_total
//   drains at event start         event_initial_drain      run  run_vol_drain_init
//   drains: out of the model      event_vol_drain_outside  run  run_vol_drain_outside
//   drains: solver corrections    event_vol_drain_cleanup  run  run_vol_drain_cleanup
//   overland to / from lakes      lake_in_volume_event     run  lake_in_volume_run
//                                 lake_out_volume_event    run  lake_out_volume_run
//   overland point sources        ov_point_event_volume    run  ov_point_volume
//   overland pumps                event_vol_ov_pump        run  ov_pump_volume
//   channel point sources         event_vol_stream_point_src  run  chan_point_volume
//   lake evaporation              event_vol_lake_evap      run  lake_evap_total
//   lateral inflow                event_start_lateral[0..2] at the start
//                                                          run  lateral_net_volume,
//                                                               lateral_in_volume,
//                                                               lateral_out_volume (<= 0)
//   gw to / from channels         gw_to_chan_event         run  gw_to_chan_run
//                                 chan_to_gw_event         run  chan_to_gw_run
//   gw to / from lakes            gw_to_lake_event         run  gw_to_lake_run
//                                 lake_to_gw_event         run  lake_to_gw_run
//   gw to the unsaturated zone    gw_to_unsat_volume_event
//   groundwater recharge          event_vol_gw_recharge    run  gw_recharge_volume_run
//   downward flux of the soil                              run  run_vol_unsat_down +
//                                                               gw_recharge_volume_run
//   total (soil) evaporation      soil_et_volume_event     run  soil_et_volume_run
//   direct evaporation            event_vol_direct_evap    run  run_vol_direct_evap +
//                                                               surface_et_volume_run
//   soil columns at event start   richards_water_sum, richards_cell_count
//   basin soil water at start     mean_top_saturation      end  event_soil_moist_final
//   soil at run start             run  initial_richards_water, simple: initial_soil_water
//   aquifer at run start          run  initial_gw_storage
//   overland lakes                event_initial_olake (part of initial_ov_volume)
//                                 run  initial_olake_volume, olake_inflow_total,
//                                      olake_outflow_total, end vol_olake_final
//   head / slope / discharge boundaries  event_vol_bound_*  run  head_bound_loss_volume (out),
//                                      head_bound_gain_volume (in), slope_bound_volume,
//                                      flow_bound_gain_volume, flow_bound_loss_volume,
//                                      flow_bound_unmet_volume
//   Sacramento record             sac (sac_balance_record)
#include "output/output.h"

#include <cmath>
#include <cstdio>

#include "model/model_state.h"
#include "output/con_balance.h"
#include "output/run_summary_terms.h"

summary_hook run_constituent_summary = write_run_constituent_balances;
summary_hook run_sediment_summary = write_run_sediment_balances;

namespace {

constexpr double cm_per_m = 100.0;

// A balance over a vanishing or non-finite denominator reads 0.
double percent(double numerator, double denominator) {
  if (!(denominator > 0.0)) return 0.0;
  const double r = numerator * 100.0 / denominator;
  return std::isfinite(r) ? r : 0.0;
}

bool chan_lake_cell(const model_state &s, int i) {
  return s.lakes_on && s.chan.lake_mask != nullptr && s.chan.lake_mask[i] > 0;
}

// Soil water of cell i for the run balance, m3.
double cell_soil_water(model_state &s, int i, double area) {
  const richards_columns &rc = s.richards;
  if (s.richards_on) {
    double v = 0.0;
    if (rc.numcells != nullptr && rc.numcells[i] > 1)
      for (int m = 1; m < rc.numcells[i]; ++m) v += rc.THETA[i][m] * rc.DZ[i][m] / cm_per_m * area;
    return v;
  }
  if (!s.soil_et_withdrawal || s.soil_zone_water == nullptr) return 0.0;
  const double simple = s.soil_zone_water[i] / cm_per_m * area;
  s.vol_soil_simple_final += simple;
  double v = simple;
  if (s.water_table_on && s.elevgw != nullptr && s.ground_elev != nullptr) {
    if (s.layered_soil_on && s.soiltype != nullptr)
      s.soil_moist_depth_cm = 2.0 * s.soil_layer_table[s.soiltype[i]].thickness[1];
    const double to_table = s.ground_elev[i] - s.elevgw[i];
    const double simple_m = s.soil_moist_depth_cm / cm_per_m;
    if (to_table > simple_m && s.gw_inf_redist_theta != nullptr)
      v += (to_table - simple_m) * s.gw_inf_redist_theta[i] * area;
  }
  return v;
}

// The overland lake that holds cell i now, 0 none.
int olake_of(const model_state &s, int i) {
  if (!s.olake_on || s.oland_lake_new == nullptr || s.ground_elev == nullptr) return 0;
  const int k = s.oland_lake_new[i];
  return k >= 1 && k <= s.num_olakes ? k : 0;
}

// Final storages of the run; the aquifer's is summed with its section. A
// cell of an overland lake as it stands now holds the lake's water, not
// surface water.
void final_storages(model_state &s) {
  const double area = s.cell_size * s.cell_size;
  s.vol_lake_final = 0.0;
  if (s.lakes_on && s.chan.lake_volume != nullptr)
    for (int k = 1; k <= s.chan.num_lakes; ++k) s.vol_lake_final += s.chan.lake_volume[k];
  if (s.long_term && s.soil_et_withdrawal && s.surface_et != nullptr)
    for (int i = 1; i <= s.num_cells; ++i) {
      s.run_vol_direct_evap += s.surface_et[i] / cm_per_m * area;
      s.surface_et[i] = 0.0;
    }
  // The water of the heads, band by band as the solver stores it.
  s.vol_gw_final = 0.0;
  if (s.gw_simulation_on && s.elevgw != nullptr && s.bottom_elev != nullptr &&
      s.gw_porosity_copy != nullptr)
    for (int i = 1; i <= s.num_cells; ++i)
      s.vol_gw_final += gw_cell_water(s, i, s.elevgw[i], s.gw_porosity_copy[i]) * area;
  // The streams, soils, lakes, drains and seepage have booked the water they
  // gave the aquifer or took from it since its last step; its heads take it
  // only at the next one. That water is the aquifer's now, among its
  // storage and its inputs, and the soils' recharge among the recharge.
  if (s.gw_simulation_on) {
    double recharge = 0.0;
    const double pending = gw_pending_volume(s, &recharge);
    s.vol_gw_final += pending;
    s.run_vol_gw_inputs += pending;
    s.gw_recharge_volume_run += recharge;
  }
  s.event_surface_left = 0.0;
  s.vol_soil_final = 0.0;
  s.vol_soil_simple_final = 0.0;
  s.vol_olake_final = 0.0;
  for (int i = 1; i <= s.num_cells; ++i) {
    const int k = olake_of(s, i);
    if (k > 0)
      s.vol_olake_final += (s.olake_records[k].wse - s.ground_elev[i]) * area;
    else if (s.ov_depth != nullptr && !chan_lake_cell(s, i))
      s.event_surface_left += s.ov_depth[i] * area;
    s.vol_soil_final += cell_soil_water(s, i, area);
  }
  if (s.chan_routing_on || s.mesh_routing) s.event_vol_chan_final = routed_volume(s.chan);
  // The snow model's water: snow, the packs' liquid water and melt still scheduled.
  s.vol_snow_final = snow_water_volume(s, false);
}

// Overland lakes at the start and the end, a storage beside the surface.
double olake_start(const run_terms &t) {
  return t.olakes ? t.olake_init : 0.0;
}

double olake_end(const model_state &s, const run_terms &t) {
  return t.olakes ? s.vol_olake_final : 0.0;
}

// The pipe network beside the other storages: the water it held at the
// start and what left through outlets off the model. What its solver
// corrected is no term: it shows as an error.
double drain_start(const model_state &s, const run_terms &t) {
  return t.pipes ? s.run_vol_drain_init : 0.0;
}

double drain_lost(const model_state &s, const run_terms &t) {
  return t.pipes ? s.run_vol_drain_outside : 0.0;
}

void global_balance(model_state &s, run_terms &t) {
  s.run_vol_bound_in = t.boundaries ? t.bound_q_in + t.bound_head_in : 0.0;
  s.run_vol_bound_out = t.boundaries ? t.bound_head_out + t.bound_slope_out + t.bound_q_out : 0.0;
  s.run_storage_init = t.chan_init + t.surface_init + t.soil_init + t.gw_init + t.lake_init +
                       olake_start(t) + drain_start(s, t) + t.snow_init;
  s.run_storage_final = s.event_vol_chan_final + s.event_surface_left + s.vol_soil_final +
                        s.vol_gw_final + s.vol_snow_final + s.vol_lake_final +
                        s.drain_vol_remaining + olake_end(s, t);
  const bool soil_model = s.inf_redist_on || s.layered_soil_on || s.richards_on;
  // The heads an inset model's XY boundaries impose give the aquifer water
  // and take it away.
  double inputs = t.precip + t.chan_point_src + t.ov_point_src + t.gw_to_lake + s.run_vol_bound_in +
                  s.run_vol_gw_bound + s.xy_gw_run_gain;
  double outputs = t.evap + t.discharge + s.run_vol_bound_out + t.lake_to_gw + t.lake_evap +
                   t.ov_pump + s.xy_gw_run_loss + drain_lost(s, t);
  if (t.groundwater) {
    outputs += t.unsat_down - t.gw_recharge + s.run_vol_gw_deep + s.run_vol_gw_pumping;
  } else {
    // A given water table that no step moves gives the surface what seeps
    // up from it (and takes what seeps down).
    inputs += t.gw_to_river + t.exfil;
    outputs += t.river_to_gw + (s.green_ampt_on || !soil_model ? t.infil : t.unsat_down);
  }
  const double start = s.run_storage_init + inputs;
  s.run_mass_error = start >= 0.0 ? percent(start - (s.run_storage_final + outputs), start) : 0.0;
  const double surface_in = t.gw_to_river + t.precip + t.gw_to_lake + t.exfil + t.ov_point_src +
                            t.chan_point_src + s.run_vol_drain_to_chan + s.run_vol_drain_to_ov +
                            s.run_vol_bound_in;
  const double left = s.vol_snow_final + s.event_vol_chan_final + s.event_surface_left +
                      s.vol_lake_final + olake_end(s, t);
  const double surface_out = t.river_to_gw + t.lake_to_gw + t.direct_evap + t.discharge + t.infil +
                             s.run_vol_bound_out + t.lake_evap + s.run_vol_ov_to_drain + t.ov_pump +
                             left;
  const double surface_start =
      t.chan_init + t.surface_init + t.lake_init + olake_start(t) + t.snow_init;
  s.run_surface_error =
      surface_in > 0.0 ? percent(surface_start + surface_in - surface_out, left + surface_in) : 0.0;
  s.soil_simple_error =
      t.soil_init > 0.0
          ? percent(t.infil + t.soil_simple_init - s.vol_soil_simple_final -
                        (t.evap - t.direct_evap - s.run_vol_soil_et_other) - t.unsat_down,
                    t.infil + t.soil_init)
          : 0.0;
}

// With the Sacramento sub-basin its own storages and fluxes replace the
// soil and aquifer terms.
void sacramento_balance(model_state &s, run_terms &t) {
  sac_balance_record &r = s.sac;
  const double k = r.area / 1000.0;  // mm over the sub-basin to m3
  const double *c0 = r.content_start;
  const double *c = r.content;
  using namespace sac_zone;
  t.soil_init = (c0[uztw] + c0[lztw]) * k;
  t.gw_init = (c0[lzfs] + c0[uzfw] + c0[lzfp]) * k;
  s.vol_soil_final = (c[lztw] + c[uztw]) * k;
  s.vol_gw_final = (c[lzfs] + c[uzfw] + c[lzfp]) * k;
  t.evap = r.aet_mm * k;
  t.river_to_gw = r.channel_loss;
  // The sub-basin's outflow is what the aquifer gives the streams.
  t.gw_to_river = r.runoff_mm * k;
  r.recharge_deep *= k;
  s.run_storage_init = t.chan_init + t.surface_init + t.soil_init + t.gw_init + t.lake_init +
                       olake_start(t) + drain_start(s, t) + t.snow_init;
  s.run_storage_final = s.event_vol_chan_final + s.event_surface_left + s.vol_soil_final +
                        s.vol_gw_final + s.vol_snow_final + s.vol_lake_final + olake_end(s, t) +
                        (t.pipes ? s.drain_vol_remaining : 0.0);
  s.run_mass_error = percent(s.run_storage_final - s.run_storage_init - t.precip + t.evap +
                                 t.discharge + t.ov_pump - s.run_vol_gw_bound - t.ov_point_src -
                                 s.xy_gw_run_gain + s.xy_gw_run_loss + drain_lost(s, t),
                             t.precip + s.run_storage_init);
  s.run_surface_error =
      percent(t.precip + t.surface_init + olake_start(t) + t.chan_init + t.snow_init +
                  (t.gw_to_river - t.river_to_gw) + t.ov_point_src -
                  (t.direct_evap + t.discharge + t.infil + t.ov_pump + s.event_vol_chan_final +
                   s.vol_snow_final + s.event_surface_left + olake_end(s, t)),
              t.precip);
}

}  // namespace

double drain_balance_error(const model_state &s) {
  return s.run_vol_drain_init + s.run_vol_ov_to_drain + s.run_vol_gw_to_tile -
         s.run_vol_drain_to_ov - s.run_vol_drain_to_chan - s.run_vol_drain_outside -
         s.drain_vol_remaining;
}

run_terms run_terms_of(const model_state &s) {
  run_terms t;
  t.lakes = s.lakes_on != 0;
  t.olakes = s.olake_on != 0;
  t.pipes = s.superlink_on != 0;
  t.sacramento = s.sacramento_on != 0;
  t.groundwater = s.gw_simulation_on != 0;
  t.soil_et = s.soil_et_withdrawal != 0;
  t.boundaries = s.ov_boundary_on || s.xy_ov_depth_input_on || s.head_bound_on;
  const xy_input &xy = s.run_params.xy_input;
  t.xy_groundwater = xy.num_gwpts > 0 || xy.gwInterpPts.count > 0;
  t.stream_loss = s.stream_loss_on || s.gw_simulation_on;
  t.pumps = s.ov_pump_on != 0;
  // A long-term run counts its totals from its start, which may lie days
  // before its first event: its starting storages are those of the set-up.
  t.surface_init = s.long_term ? s.initial_surface_volume : s.run_vol_surface_init;
  t.snow_init = s.initial_snow_volume;
  t.chan_init = s.long_term ? s.initial_channel_volume : s.run_vol_chan_init;
  t.soil_init = s.initial_richards_water;
  t.soil_simple_init = s.initial_soil_water;
  t.gw_init = s.initial_gw_storage;
  t.lake_init = s.lakes_on ? s.chan.lake_volume_initial_total : 0.0;
  t.olake_init = s.initial_olake_volume;
  t.precip = s.run_rain_volume;
  t.interception = s.interception_volume;
  t.infil = s.infil_volume_total;
  t.direct_evap = s.run_vol_direct_evap + s.surface_et_volume_run;
  // The columns' and the soil stores' own results already hold the
  // evaporation of ponded water.
  t.evap = s.soil_et_volume_run + (s.richards_on || s.soil_et_withdrawal ? 0.0 : t.direct_evap);
  t.exfil = s.exfil_volume;
  t.gw_recharge = s.gw_recharge_volume_run;
  t.unsat_down = s.run_vol_unsat_down + s.gw_recharge_volume_run;
  t.ov_point_src = s.ov_point_volume;
  t.chan_point_src = s.chan_point_volume;
  t.ov_pump = s.ov_pump_volume;
  t.bound_head_out = s.head_bound_loss_volume;
  t.bound_head_in = s.head_bound_gain_volume;
  t.bound_slope_out = s.slope_bound_volume;
  t.bound_q_in = s.flow_bound_gain_volume;
  t.bound_q_out = s.flow_bound_loss_volume;
  t.bound_q_unmet = s.flow_bound_unmet_volume;
  t.qlat_net = s.lateral_net_volume;
  t.discharge = s.outlet_volume_run;
  t.river_to_gw = s.chan_to_gw_run;
  t.gw_to_river = s.gw_to_chan_run;
  t.rain_to_lake = s.run_lake_rain_volume;
  t.lake_in = s.lake_in_volume_run;
  t.lake_out = s.lake_out_volume_run;
  t.lake_evap = s.lake_evap_total;
  t.lake_to_gw = s.lake_to_gw_run;
  t.gw_to_lake = s.gw_to_lake_run;
  t.olake_in = s.olake_inflow_total;
  t.olake_out = s.olake_outflow_total;
  return t;
}

void write_run_summary(model_state &s) {
  std::FILE *out = s.summary_file.file;
  // The totals are taken once the run end has added the cells' last evaporation.
  final_storages(s);
  run_terms t = run_terms_of(s);
  if (t.groundwater) {
    s.gw_mass_error = percent(s.vol_gw_final - t.gw_init - s.run_vol_gw_inputs -
                                  s.run_vol_gw_bound - s.xy_gw_run_gain + s.xy_gw_run_loss,
                              t.gw_init);
    if (out != nullptr) write_gw_section(s, t, out);
  }
  global_balance(s, t);
  if (t.sacramento) {
    if (out != nullptr) write_sacramento_section(s, out);
    sacramento_balance(s, t);
  }
  // Rain on a lake adds to its volume but not to its inflow total.
  s.lake_mass_error =
      t.lake_in + t.rain_to_lake - t.lake_out - s.vol_lake_final + t.lake_init - t.lake_evap;
  s.olake_mass_error = t.olake_init + t.olake_in - s.vol_olake_final - t.olake_out;
  if (out == nullptr) return;
  write_simulation_totals(s, t, out);
  write_lake_and_dike_lines(s, t, out);
  if (run_sediment_summary != nullptr) run_sediment_summary(s, out);
  if (run_constituent_summary != nullptr) run_constituent_summary(s, out);
}
