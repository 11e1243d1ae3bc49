// Run section of the summary file: write_run_summary brings the final
// storages up to date and writes the groundwater lines, "SIMULATION TOTALS"
// and the overall balance. The constituent and sediment balances of the run
// come through run_constituent_summary and run_sediment_summary.
//
// Totals named differently by the subsystems that fill them; one member each:
//   event rain to overland        event_rain_volume        run  run_rain_volume
//   event rain to lakes           event_lake_rain_volume   run  run_lake_rain_volume
//   event infiltration            event_vol_infil          run  infil_volume_total
//   event discharge               outlet_volume_event      run  outlet_volume_run
//   event exfiltration            event_vol_exfil          run  exfil_volume
//   event interception            event_vol_interception   run  interception_volume
//   surface at event start        initial_ov_volume        run  run_vol_surface_init
//   surface at event end          event_surface_left
//   channels at event start       event_initial_channel    run  run_vol_chan_init
//   channels at event end         event_vol_chan_final     (chan_volume of the routing)
//   lakes at event start          event_initial_lake
//   overland point sources        ov_point_event_volume    run  ov_point_volume
//   channel point sources                                  run  chan_point_volume
//   lateral inflow                                         run  lateral_net_volume
//   groundwater recharge                                   run  gw_recharge_volume_run
//   head / slope / discharge boundaries                    run  head_bound_*, slope_bound_volume,
//                                                               flow_bound_*_volume
#include "output/output.h"

#include <cmath>
#include <cstdio>

#include "core/model_state.h"

summary_hook run_constituent_summary = nullptr;
summary_hook run_sediment_summary = nullptr;

namespace {

// A balance over a vanishing or non-finite denominator reads 0.
double percent(double numerator, double denominator) {
  if (!(denominator > 0.0)) return 0.0;
  const double r = numerator * 100.0 / denominator;
  return std::isfinite(r) ? r : 0.0;
}

double surface_volume(const model_state &s) {
  if (s.ov_depth == nullptr) return 0.0;
  const double area = s.cell_size * s.cell_size;
  double volume = 0.0;
  for (int i = 1; i <= s.num_cells; ++i) {
    if (s.lakes_on && s.chan.lake_mask != nullptr && s.chan.lake_mask[i] > 0) continue;
    volume += s.ov_depth[i] * area;
  }
  return volume;
}

void write_totals(const model_state &s, std::FILE *out) {
  std::fprintf(out, "\n \nSIMULATION TOTALS\n");
  std::fprintf(out, "GLOBAL MASS BALANCE CALCULATIONS \n");
  std::fprintf(out, "All volumes are in cubic meters \n \n");
  std::fprintf(out, "Initial volume on surface=                      %14.2lf \n",
               s.run_vol_surface_init);
  std::fprintf(out, "Initial volume in channels=                     %14.2lf \n",
               s.run_vol_chan_init);
  std::fprintf(out, "Initial volume in soils=                        %14.2lf \n", 0.0);
  std::fprintf(out, "Initial volume in groundwater=                  %14.2lf \n", 0.0);
  std::fprintf(out, "\n");
  std::fprintf(out, "Final volume on surface=                        %14.2lf\n",
               s.event_surface_left);
  std::fprintf(out, "Final volume in channels=                       %14.2lf\n",
               s.event_vol_chan_final);
  std::fprintf(out, "Final volume in soils=                          %14.2lf\n", 0.0);
  std::fprintf(out, "Final volume in groundwater=                    %14.2lf\n", 0.0);
  std::fprintf(out, "Final volume of snow=                           %14.2lf\n",
               s.event_vol_snow_final);
  std::fprintf(out, "\n");
  std::fprintf(out, "Total amount of precip=                         %14.2lf\n", s.run_rain_volume);
  std::fprintf(out, "Total amount of interception=                   %14.2lf\n",
               s.interception_volume);
  std::fprintf(out, "Total amount of infiltration=                   %14.2lf\n",
               s.infil_volume_total);
  std::fprintf(out, "Total amount of evaporation=                    %14.2lf\n", 0.0);
  std::fprintf(out, "Total direct evaporation=                       %14.2lf\n", 0.0);
  std::fprintf(out, "Total amount of exfiltration=                   %14.2lf\n", s.exfil_volume);
  std::fprintf(out, "\n");
  if (s.gw_simulation_on) {
    std::fprintf(out, "Total recharge inputs to groundwater=           %14.2lf\n",
                 s.gw_recharge_volume_run);
    std::fprintf(out, "Total pumping from groundwater=                 %14.2lf\n", 0.0);
  }
  std::fprintf(out, "Total downward flux from unsaturated zone=      %14.2lf\n", 0.0);
  std::fprintf(out, "Total flux of gw across bounds=                 %14.2lf\n", 0.0);
  std::fprintf(out, "Total overland point sources=                   %14.2lf\n", s.ov_point_volume);
  std::fprintf(out, "Total channel point sources=                    %14.2lf\n\n",
               s.chan_point_volume);
  std::fprintf(out, "\n");
  std::fprintf(out, "Total lateral inflow into channels=             %14.2lf\n",
               s.lateral_net_volume);
  std::fprintf(out, "Total amount of discharge=                      %14.2lf\n",
               s.outlet_volume_run);
  std::fprintf(out, "\n");
  std::fprintf(out, "Mass balance error of surface components =              %10.6lf percent\n\n",
               s.run_surface_error);
  std::fprintf(out, "Overall mass balance error =                        %14.6lf percent\n \n",
               s.run_mass_error);
}

}  // namespace

void write_run_summary(model_state &s) {
  std::FILE *out = s.summary_file.file;
  s.event_surface_left = surface_volume(s);
  if (s.chan_routing_on) s.event_vol_chan_final = s.chan_volume;
  // Water balance of the whole run; the surface holds the rain that has not
  // left by infiltration or the outlet.
  s.run_storage_init = s.run_vol_surface_init + (s.chan_routing_on ? s.run_vol_chan_init : 0.0);
  s.run_storage_final = s.event_surface_left + s.event_vol_chan_final + s.event_vol_snow_final;
  const double inputs = s.run_rain_volume + s.run_lake_rain_volume + s.ov_point_volume +
                        s.chan_point_volume + s.exfil_volume;
  const double outputs = s.outlet_volume_run + s.infil_volume_total;
  s.run_mass_error = percent(s.run_storage_init + inputs - (s.run_storage_final + outputs),
                             s.run_storage_init + inputs);
  s.run_surface_error = s.run_mass_error;
  if (out == nullptr) return;
  write_totals(s, out);
  if (run_sediment_summary != nullptr) run_sediment_summary(s, out);
  if (run_constituent_summary != nullptr) run_constituent_summary(s, out);
}
