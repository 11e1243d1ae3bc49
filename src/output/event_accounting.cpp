// Event-end accounting: finish_event closes a precipitation event. It turns
// the running totals into the event's volumes, draws its water balance,
// writes the event block of the summary file and, in calibration runs, the
// event's peak and volume line.
#include "output/output.h"

#include <cstdio>

#include "core/model_state.h"

namespace {

constexpr double input_eps = 1e-16;  // m3; less input counts as none
constexpr double cfs_per_cms = 35.32;
constexpr int optim_locations = 100;  // slots of optim_peaks and optim_volumes

bool chan_lake_cell(const model_state &s, int i) {
  return s.lakes_on && s.chan.lake_mask != nullptr && s.chan.lake_mask[i] > 0;
}

// Water left on the surface. A cell under a lake on a link is held by the
// lake volume; an overland-lake cell counts its lake level. Each cell is
// counted once, whatever lakes it belongs to.
double final_surface_volume(model_state &s) {
  if (s.ov_depth == nullptr) return 0.0;
  const double area = s.cell_size * s.cell_size;
  const bool olakes = s.olake_on && s.oland_lake_mask != nullptr && s.ground_elev != nullptr;
  if (olakes && s.lakes_on)
    std::printf(
        "You are simulating overland lakes and perennial lakes, not recommended presently. "
        "Contact your TOLVA developer for further advice\n\n");
  double volume = 0.0;
  for (int i = 1; i <= s.num_cells; ++i) {
    if (chan_lake_cell(s, i)) continue;
    const int k = olakes ? s.oland_lake_mask[i] : 0;
    if (k >= 1 && k <= s.num_olakes)
      volume += (s.olake_records[k].wse - s.ground_elev[i]) * area;
    else
      volume += s.ov_depth[i] * area;
  }
  return volume;
}

double final_snow_volume(const model_state &s) {
  if (!s.snow_on || s.swe == nullptr) return 0.0;
  const double area = s.cell_size * s.cell_size;
  double volume = 0.0;
  for (int i = 1; i <= s.num_cells; ++i)
    if (!chan_lake_cell(s, i)) volume += s.swe[i] * area;
  return volume;
}

double final_lake_volume(const model_state &s) {
  if (!s.lakes_on || s.chan.lake_volume == nullptr) return 0.0;
  double volume = 0.0;
  for (int k = 1; k <= s.chan.num_lakes; ++k) volume += s.chan.lake_volume[k];
  return volume;
}

// Event water balance; see the name table in run_summary.cpp for the
// members behind each term.
void water_balance(model_state &s) {
  const double snow_final = s.event_vol_snow_final;
  const double lake_final = s.event_vol_lake_final;
  const double in = s.event_rain_volume + s.event_lake_rain_volume + s.event_vol_exfil +
                    s.initial_ov_volume + s.ov_point_event_volume +
                    (s.chan_routing_on ? s.event_initial_channel + s.event_initial_lake : 0.0);
  const double out = s.event_vol_infil + s.event_surface_left + s.outlet_volume_event + snow_final +
                     (s.chan_routing_on ? s.event_vol_chan_final + lake_final : 0.0);
  s.event_mass_in = in;
  s.event_mass_out = out;
  s.event_mass_error = in > input_eps ? (in - out) / in : -1.0;
}

// Hydrograph locations whose event peak and volume the routing kept.
int location_count(const model_state &s) {
  if (!s.in_hyd_location_out || s.optim_peaks == nullptr || s.optim_volumes == nullptr) return 0;
  const int n = s.chan.num_hyd_locations;
  return n < optim_locations ? n : optim_locations;
}

void write_calibration_line(model_state &s) {
  std::FILE *out = s.optim_output_file.file;
  if (out == nullptr) return;
  const bool cfs = s.qout_cfs != 0;
  const double k = cfs ? cfs_per_cms : 1.0;
  const double peak = s.event_peak_q * k;
  const double volume = s.outlet_volume_event * k;
  std::fprintf(out, cfs ? "%d %8.2lf %13.1lf" : "%d %9.3lf %13.1lf", s.event_number, peak, volume);
  const int locations = location_count(s);
  for (int j = 1; j <= locations; ++j)
    std::fprintf(out, cfs ? "%8.2lf %13.1lf" : "%9.3lf %13.1lf", s.optim_peaks[j] * k,
                 s.optim_volumes[j] * k);
  std::fprintf(out, "\n");
  std::fflush(out);
  calib_results *c = s.calib;
  // Outlet value of event e at (e - 1) * locations + 1; events beyond the
  // series are not stored.
  if (c == nullptr || s.event_number < 1 || s.event_number > c->num_values) return;
  const int index = (s.event_number - 1) * c->num_locations + 1;
  if (c->peak_series != nullptr) c->peak_series[index] = peak;
  if (c->volume_series != nullptr) c->volume_series[index] = volume;
  for (int j = 1; j <= locations && j < c->num_locations; ++j) {
    if (c->peak_series != nullptr) c->peak_series[index + j] = s.optim_peaks[j] * k;
    if (c->volume_series != nullptr) c->volume_series[index + j] = s.optim_volumes[j] * k;
  }
}

}  // namespace

void finish_event(model_state &s) {
  if (!s.event_finished) return;
  s.event_finished = 0;
  if (s.event_number == 0) {
    s.run_vol_surface_init = s.initial_ov_volume;
    s.run_vol_chan_init = s.event_initial_channel;
  }
  // Differences against the event start, so a later event reports only its own water.
  s.event_vol_infil = s.infil_volume_total - s.event_start_infil_volume;
  s.event_start_infil_volume = s.infil_volume_total;
  s.event_vol_exfil = s.exfil_volume - s.event_start_exfil_volume;
  s.event_vol_interception =
      s.interception_on ? s.interception_volume - s.event_start_interception : 0.0;
  s.event_surface_left = final_surface_volume(s);
  s.event_vol_chan_final = s.chan_routing_on ? s.chan_volume : 0.0;
  s.event_vol_snow_final = final_snow_volume(s);
  s.event_vol_lake_final = final_lake_volume(s);
  water_balance(s);

  write_event_summary(s);
  if (!s.super_quiet && !s.quiet && s.optimiser_mode != 1) std::printf("finished event \n");
  if (s.summary_file.file != nullptr) std::fflush(s.summary_file.file);
  ++s.event_number;
  if (s.optimize_path[0] != '\0' && !s.calib_sediment) write_calibration_line(s);
}
