// Event-end accounting: finish_event closes a precipitation event. It turns
// the running totals into the event's volumes, sums the final storages and
// the soil-column balance, draws the event's water balance, writes the event
// block of the summary file and, in calibration runs, the event's peak and
// volume line of the flow or of the fine sediment.
#include "output/output.h"

#include <cmath>
#include <cstdio>

#include "model/model_state.h"
#include "transport/transport.h"

namespace {

constexpr double input_eps = 1e-16;  // m3; less input counts as none
constexpr double depth_eps = 1e-16;  // m or cm; a thinner zone counts as none
constexpr double cfs_per_cms = 35.32;
constexpr int optim_locations = 100;  // slots of optim_peaks and optim_volumes
constexpr double cm_per_m = 100.0;

double cell_area(const model_state &s) {
  return s.cell_size * s.cell_size;
}

bool chan_lake_cell(const model_state &s, int i) {
  return s.lakes_on && s.chan.lake_mask != nullptr && s.chan.lake_mask[i] > 0;
}

// Water left on the surface. A cell under a lake on a link is held by the
// lake volume; a cell of an overland lake as it stands now (cells it took
// hold no depth of their own) counts its lake level. Each cell is counted
// once, whatever lakes it belongs to.
double final_surface_volume(model_state &s) {
  if (s.ov_depth == nullptr) return 0.0;
  const double area = cell_area(s);
  const bool olakes = s.olake_on && s.oland_lake_new != nullptr && s.ground_elev != nullptr;
  if (olakes && s.lakes_on)
    std::printf(
        "You are simulating overland lakes and perennial lakes, not recommended presently. "
        "Contact your TOLVA developer for further advice\n\n");
  double volume = 0.0;
  for (int i = 1; i <= s.num_cells; ++i) {
    if (chan_lake_cell(s, i)) continue;
    const int k = olakes ? s.oland_lake_new[i] : 0;
    if (k >= 1 && k <= s.num_olakes)
      volume += (s.olake_records[k].wse - s.ground_elev[i]) * area;
    else
      volume += s.ov_depth[i] * area;
  }
  return volume;
}

double final_snow_volume(const model_state &s) {
  return snow_water_volume(s, true);
}

double final_lake_volume(const model_state &s) {
  if (!s.lakes_on || s.chan.lake_volume == nullptr) return 0.0;
  double volume = 0.0;
  for (int k = 1; k <= s.chan.num_lakes; ++k) volume += s.chan.lake_volume[k];
  return volume;
}

// Lakes on links take and release cells by their level; the exchanges with
// the surface booked since the last collection go into the totals.
void settle_chan_lakes(model_state &s) {
  if (!s.lakes_on) return;
  update_lake_extent(s);
  harvest_lake_volumes(s);
}

// Water of the soil columns (nodes above the bottom one) and the nodes summed.
double richards_column_water(const model_state &s, int &nodes) {
  const richards_columns &rc = s.richards;
  nodes = 0;
  if (rc.THETA == nullptr || rc.DZ == nullptr || rc.numcells == nullptr) return 0.0;
  const double area = cell_area(s);
  double volume = 0.0;
  for (int i = 1; i <= s.num_cells; ++i)
    for (int j = 1; j < rc.numcells[i]; ++j) {
      volume += rc.THETA[i][j] * rc.DZ[i][j] / cm_per_m * area;
      ++nodes;
    }
  return volume;
}

// Recharge and evaporation of the soil stores and the soil-column balance.
void soil_water(model_state &s) {
  if (!(s.inf_redist_on || s.layered_soil_on || s.richards_on)) return;
  const double area = cell_area(s);
  double recharge = 0.0;  // cm over cells
  if (s.gw_recharge_depth != nullptr)
    for (int i = 1; i <= s.num_cells; ++i) {
      recharge += s.gw_recharge_depth[i];
      if (!s.gw_simulation_on) s.gw_recharge_depth[i] = 0.0;
    }
  if (!s.gw_simulation_on) s.gw_recharge_volume_run += area * recharge / cm_per_m;
  s.event_vol_gw_recharge = area * recharge / cm_per_m;

  if (s.long_term && s.surface_et != nullptr) {
    double evaporated = 0.0;  // cm over cells
    for (int i = 1; i <= s.num_cells; ++i) {
      evaporated += s.surface_et[i];
      s.surface_et[i] = 0.0;
    }
    s.event_vol_direct_evap = area * evaporated / cm_per_m;
    s.run_vol_direct_evap += s.event_vol_direct_evap;
  }
  if (!s.richards_on) return;

  s.rich_vol_net_infil = 0.0;
  if (s.richards.inf_rich != nullptr)
    for (int i = 1; i <= s.num_cells; ++i) s.rich_vol_net_infil += area * s.richards.inf_rich[i];
  s.vol_soil_final = richards_column_water(s, s.rich_cells_end);
  const double initial = s.richards_water_sum;
  if (initial > 0.0) {
    s.rich_mass_error = (s.vol_soil_final - initial - s.rich_vol_net_infil +
                         s.event_vol_gw_recharge - s.gw_to_unsat_volume_event) /
                        initial * 100.0;
  } else {
    s.rich_mass_error = 0.0;
    if (s.summary_file.is_open())
      std::fprintf(s.summary_file.file, "\n No Unsaturated Cells in Grid, No infiltration \n");
  }
}

// Event shares of the running totals: the total now less its copy at the
// event start; the copy is retaken for the next event.
double event_share(double total, double &start_copy) {
  const double share = total - start_copy;
  start_copy = total;
  return share;
}

void boundary_and_point_shares(model_state &s) {
  double *b = s.event_start_bound;
  if (s.ov_boundary_on || s.xy_ov_depth_input_on || s.head_bound_on) {
    s.event_vol_bound_head_out = event_share(s.head_bound_loss_volume, b[0]);
    s.event_vol_bound_head_in = event_share(s.head_bound_gain_volume, b[1]);
    s.event_vol_bound_slope_out = event_share(s.slope_bound_volume, b[2]);
    s.event_vol_bound_q_in = event_share(s.flow_bound_gain_volume, b[3]);
    s.event_vol_bound_q_out = event_share(s.flow_bound_loss_volume, b[4]);
    s.event_vol_bound_q_unmet = event_share(s.flow_bound_unmet_volume, b[5]);
  }
  double *p = s.event_start_points;
  s.event_vol_stream_point_src = event_share(s.chan_point_volume, p[0]);
  s.event_vol_stream_point_sink = event_share(s.run_vol_stream_point_sink, p[1]);
  s.event_vol_lake_point_src = event_share(s.run_vol_lake_point_src, p[2]);
  s.event_vol_lake_point_sink = event_share(s.run_vol_lake_point_sink, p[3]);
  s.event_vol_lake_evap = s.lakes_on ? event_share(s.lake_evap_total, p[4]) : 0.0;
  s.event_cleanup_error = event_share(s.ov_cleanup_volume, s.event_start_cleanup);
  s.event_vol_ov_pump = event_share(s.ov_pump_volume, s.event_start_ov_pump);
}

// Sum of the five zone storages of the Sacramento record, mm.
double sac_storage_mm(const sac_balance_record &r) {
  double total = 0.0;
  for (int z = sac_zone::uztw; z <= sac_zone::lzfs; ++z) total += r.content[z];
  return total;
}

// Event water balance; the name map in run_summary.cpp gives the members
// behind each term.
// The pipe network as a storage of the event: the water it held at the event
// start comes in, the water it holds now and the water that left through
// outlets off the model go out. Its solver's corrections are no term.
double drain_in(const model_state &s) {
  return s.superlink_on ? s.event_initial_drain : 0.0;
}

double drain_out(const model_state &s) {
  return s.superlink_on ? s.drain_vol_remaining + s.event_vol_drain_outside : 0.0;
}

void water_balance(model_state &s) {
  const bool channel = s.chan_routing_on || s.mesh_routing;
  if (!channel) {
    const double in = s.initial_ov_volume + s.event_rain_volume + s.event_vol_exfil +
                      s.event_vol_snow_init + s.ov_point_event_volume + s.event_vol_bound_head_in;
    if (!(in > 0.0)) {
      s.event_mass_error = -1.0;
      return;
    }
    // Tile drains take aquifer water into the pipes, which give it to the surface.
    s.event_mass_in = in + s.event_vol_bound_q_in + s.event_vol_gw_to_tile + drain_in(s);
    s.event_mass_out = s.event_vol_infil + s.event_surface_left + s.outlet_volume_event +
                       s.event_vol_direct_evap + s.event_vol_snow_final +
                       s.event_vol_bound_head_out + s.event_vol_bound_slope_out +
                       s.event_vol_bound_q_out + s.event_vol_ov_pump + drain_out(s);
    s.event_mass_error = (s.event_mass_in - s.event_mass_out) / s.event_mass_in;
    return;
  }
  const double in_test =
      s.event_rain_volume + s.event_lake_rain_volume + s.event_vol_exfil + s.event_initial_channel +
      s.initial_ov_volume + s.gw_to_chan_event + s.event_vol_snow_init + s.ov_point_event_volume +
      s.event_vol_bound_head_in + s.event_vol_bound_q_in + s.event_vol_lake_point_src +
      s.event_vol_stream_point_src + (s.sacramento_on ? s.sac.vol_baseflow : 0.0);
  if (!(in_test > input_eps)) {
    s.event_mass_error = -1.0;
    return;
  }
  if (s.sacramento_on) {
    sac_balance_record &r = s.sac;
    r.vol_end = sac_storage_mm(r) * r.area / 1000.0;
    s.event_vol_direct_evap = r.vol_et_event;
    const double start = r.vol_start;
    const double in = s.event_rain_volume + s.event_lake_rain_volume + start + s.event_vol_exfil +
                      s.event_initial_channel + s.initial_ov_volume + s.gw_to_chan_event -
                      s.chan_to_gw_event + s.gw_to_lake_event - s.lake_to_gw_event +
                      s.event_initial_lake + s.event_vol_snow_init + s.ov_point_event_volume +
                      drain_in(s);
    const double out = s.event_surface_left + s.event_vol_chan_final + s.outlet_volume_event +
                       r.vol_end + s.event_vol_direct_evap + s.event_vol_snow_final +
                       s.event_vol_lake_final - s.event_vol_bound_head_in - s.event_vol_bound_q_in +
                       s.event_vol_bound_head_out + s.event_vol_bound_slope_out +
                       s.event_vol_bound_q_out + s.event_vol_ov_pump + drain_out(s);
    const double base = s.event_rain_volume + s.event_vol_exfil + s.event_initial_channel +
                        s.initial_ov_volume + s.event_vol_snow_init + s.ov_point_event_volume +
                        s.event_initial_lake + start;
    s.event_mass_error = base > input_eps ? -(in - out) / base : -1.0;
    return;
  }
  s.event_mass_in = s.event_rain_volume + s.event_lake_rain_volume + s.event_vol_exfil +
                    s.event_initial_channel + s.initial_ov_volume + s.gw_to_chan_event +
                    s.gw_to_lake_event + s.event_initial_lake + s.event_vol_snow_init +
                    s.ov_point_event_volume + s.event_vol_bound_head_in +
                    s.event_vol_lake_point_src + s.event_vol_stream_point_src +
                    s.event_vol_gw_to_tile + s.event_vol_bound_q_in + drain_in(s);
  s.event_mass_out =
      s.event_vol_infil + s.event_surface_left + s.event_vol_chan_final + s.outlet_volume_event +
      s.event_vol_direct_evap + s.event_vol_snow_final + s.event_vol_lake_final +
      s.chan_to_gw_event + s.lake_to_gw_event + s.event_vol_bound_head_out +
      s.event_vol_bound_slope_out + s.event_vol_lake_point_sink + s.event_vol_stream_point_sink +
      s.event_vol_lake_evap + s.event_vol_bound_q_out + s.event_vol_ov_pump + drain_out(s);
  s.event_mass_error =
      s.event_mass_in > input_eps ? (s.event_mass_in - s.event_mass_out) / s.event_mass_in : -1.0;
}

// Thickness-weighted saturation of column i down to depth z (cm).
double column_saturation(const richards_columns &rc, int i, double z) {
  double top = 0.0, weighted = 0.0;
  for (int j = 1; j < rc.numcells[i] && top < z; ++j) {
    weighted += rc.THETA[i][j] / rc.THETAS[i][j] * rc.DZ[i][j];
    top += rc.DZ[i][j];
  }
  return top > 0.0 ? weighted / top : 0.0;
}

// Basin-averaged soil water content at the event end.
void final_soil_moisture(model_state &s) {
  const int n = s.num_cells;
  if (n <= 0) return;
  if (s.inf_redist_on && s.redist_theta_out != nullptr && s.soil_porosity != nullptr) {
    double sum = 0.0;
    for (int i = 1; i <= n; ++i) {
      sum += s.redist_theta_out[i] / s.soil_porosity[i];
      if (std::isnan(sum) && s.optimiser_mode != 1)
        std::printf("problem with final soil moisture in cell: %d\n", i);
    }
    s.event_soil_moist_final = sum / n;
  } else if (s.layered_soil_on && s.soil_zone_water != nullptr && s.soil_wt_depth != nullptr &&
             s.soiltype != nullptr) {
    double sum = 0.0;
    for (int i = 1; i <= n; ++i) {
      const soil_layer_record &sl = s.soil_layer_table[s.soiltype[i]];
      double d = s.soil_wt_depth[i];
      if (d > sl.thickness[1]) d = sl.thickness[1];
      const double p1 = sl.porosity[1];
      const double top = s.soil_layer1_water != nullptr ? s.soil_layer1_water[i] : 0.0;
      sum += d > depth_eps && p1 > 0.0 ? top / d / p1 : p1;
    }
    s.event_soil_moist_final = sum / n;
  } else if (s.richards_on && s.long_term && s.soil_moist_depth > 0.0 &&
             s.richards.THETA != nullptr) {
    double sum = 0.0;
    for (int i = 1; i <= n; ++i) sum += column_saturation(s.richards, i, s.soil_moist_depth);
    s.event_soil_moist_final = sum / n;
  }
}

// Hydrograph locations whose event peak and volume the routing kept: every
// listed one, within the work vectors, which hold the larger of
// optim_locations and the two location counts.
int location_count(const model_state &s) {
  if (!s.in_hyd_location_out || s.optim_peaks == nullptr || s.optim_volumes == nullptr) return 0;
  int slots = optim_locations;
  if (s.chan.num_hyd_locations > slots) slots = s.chan.num_hyd_locations;
  if (s.chan.num_sed_locations > slots) slots = s.chan.num_sed_locations;
  const int n = s.chan.num_hyd_locations;
  return n < slots ? n : slots;
}

// The event's values in the calibration results of a calibrating run: the
// outlet's at (event - 1) x locations + 1 and each location's after it,
// scaled by k; the locations' own values unscaled. Events beyond the series
// are not stored.
void store_calibration(model_state &s, double peak, double volume, int locations, double k) {
  calib_results *c = s.calib;
  if (c == nullptr || s.event_number < 1 || s.event_number > c->num_values) return;
  const int index = (s.event_number - 1) * c->num_locations + 1;
  if (c->peak_series != nullptr) c->peak_series[index] = peak;
  if (c->volume_series != nullptr) c->volume_series[index] = volume;
  // The event's own values, unconverted, replace the missing marks.
  for (int j = 1; j <= locations && j < c->num_locations; ++j) {
    if (c->peak_series != nullptr) c->peak_series[index + j] = s.optim_peaks[j] * k;
    if (c->volume_series != nullptr) c->volume_series[index + j] = s.optim_volumes[j] * k;
    if (c->location_peaks != nullptr) c->location_peaks[j] = s.optim_peaks[j];
    if (c->location_volumes != nullptr) c->location_volumes[j] = s.optim_volumes[j];
  }
}

// The event's line in the optimisation output (only with the "optimize"
// card) and its values in the calibration results of every calibrating run.
void write_calibration_line(model_state &s) {
  std::FILE *out = s.optimize_path[0] != '\0' ? s.optim_output_file.file : nullptr;
  const bool cfs = s.qout_cfs != 0;
  const double k = cfs ? cfs_per_cms : 1.0;
  const double peak = s.event_peak_q * k;
  const double volume = s.outlet_volume_event * k;
  const int locations = location_count(s);
  if (out != nullptr) {
    std::fprintf(out, cfs ? "%d %8.2lf %13.1lf" : "%d %9.3lf %13.1lf", s.event_number, peak,
                 volume);
    for (int j = 1; j <= locations; ++j)
      std::fprintf(out, cfs ? "%8.2lf %13.1lf" : "%9.3lf %13.1lf", s.optim_peaks[j] * k,
                   s.optim_volumes[j] * k);
    std::fprintf(out, "\n");
    std::fflush(out);
  }
  store_calibration(s, peak, volume, locations, k);
}

// The same for a calibration on sediment: the event's outlet fine-sediment
// peak rate (m3/s) and volume (m3), then each sediment location's.
void write_sediment_calibration_line(model_state &s) {
  std::FILE *out = s.optimize_path[0] != '\0' ? s.optim_output_file.file : nullptr;
  const chan_sed_arrays &a = s.chan_sed;
  const double peak = a.event_wash_rate_max;
  const double volume = a.event_wash_outlet != nullptr ? a.event_wash_outlet[0] : 0.0;
  const bool listed =
      s.run_params.in_sed_loc_given && s.optim_peaks != nullptr && s.optim_volumes != nullptr;
  const int locations = listed ? s.chan.num_sed_locations : 0;
  if (out != nullptr) {
    std::fprintf(out, "%d %9.6lf %13.3lf", s.event_number, peak, volume);
    for (int j = 1; j <= locations; ++j)
      std::fprintf(out, "%9.6lf %13.3lf", s.optim_peaks[j], s.optim_volumes[j]);
    std::fprintf(out, "\n");
    std::fflush(out);
  }
  store_calibration(s, peak, volume, locations, 1.0);
}

}  // namespace

void finish_event(model_state &s) {
  if (!s.event_finished) return;
  s.event_finished = 0;
  // The run's starting storages are those of its first event; the
  // overland lakes' water is a storage of its own.
  if (s.events_finished == 0) {
    s.run_vol_surface_init = s.initial_ov_volume - s.event_initial_olake;
    s.run_vol_chan_init = s.event_initial_channel;
  }
  // Differences against the event start, so a later event reports only its own water.
  s.event_vol_infil = s.infil_volume_total - s.event_start_infil_volume;
  s.event_start_infil_volume = s.infil_volume_total;
  settle_chan_lakes(s);
  s.event_surface_left = final_surface_volume(s);
  soil_water(s);
  s.event_vol_exfil = s.exfil_volume - s.event_start_exfil_volume;
  s.event_vol_lake_final = final_lake_volume(s);
  s.event_vol_snow_final = final_snow_volume(s);
  s.event_vol_interception =
      s.interception_on ? s.interception_volume - s.event_start_interception : 0.0;
  boundary_and_point_shares(s);
  s.event_vol_chan_final = s.chan_routing_on || s.mesh_routing ? routed_volume(s.chan) : 0.0;
  water_balance(s);
  if (s.sediment_control.on) finish_event_sediment(s);
  finish_event_constituents(s);
  final_soil_moisture(s);

  write_event_summary(s);
  if (!s.super_quiet && !s.quiet && s.optimiser_mode != 1) std::printf("finished event \n");
  if (s.summary_file.file != nullptr) std::fflush(s.summary_file.file);
  // The event count is the number of events begun: the precipitation
  // events raise it when the next event starts.
  ++s.events_finished;
  const bool calibrating = s.calib != nullptr || s.optimize_path[0] != '\0';
  if (calibrating && !s.calib_sediment) write_calibration_line(s);
  if (calibrating && s.calib_sediment) write_sediment_calibration_line(s);
}
