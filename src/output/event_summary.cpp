// Event block of the summary file: write_event_summary writes the timing,
// volumes, water balance, groundwater lines, warnings and the lists of
// inputs, processes and outputs of one event; print_summary_value writes one
// dotted-leader value line. The constituent and sediment balances come
// through the hooks event_constituent_summary and event_sediment_summary.
#include "output/output.h"

#include <cmath>
#include <cstdio>
#include <cstring>

#include "core/model_state.h"

summary_hook event_constituent_summary = nullptr;
summary_hook event_sediment_summary = nullptr;

void print_summary_value(std::FILE *out, const char *label, double value, int width,
                         const char *format, char fill, int decimal_column, int extra_newlines) {
  std::fprintf(out, "%s ", label);
  const int length = static_cast<int>(std::strlen(label));
  for (int k = length + 1; k < width; ++k) std::fputc(fill, out);
  char text[64];
  std::snprintf(text, sizeof text, format, value);
  const char *dot = std::strchr(text, '.');
  // Without a point (inf, nan) the text's end stands for it.
  const int d = dot != nullptr ? static_cast<int>(dot - text) : static_cast<int>(std::strlen(text));
  const int blanks = (decimal_column - d > 0 ? decimal_column - d : 0) + 1;
  for (int k = 0; k < blanks; ++k) std::fputc(' ', out);
  std::fputs(text, out);
  for (int k = 0; k <= extra_newlines; ++k) std::fputc('\n', out);
}

namespace {

constexpr double warn_error_percent = 2.0;  // typical largest event balance error
constexpr double surface_share = 0.05;      // surface remainder that suppresses "No Warnings."

void write_header(const model_state &s, std::FILE *out) {
  const date_record &d = s.event_start_date;
  if (!s.long_term) {
    std::fprintf(out, "         TOLVA EVENT RUNOFF SIMULATION SUMMARY\n");
    std::fprintf(out, "            Event began on %2.2d/%2.2d/%4.4d at %2.2d:%2.2d\n", d.month,
                 d.day, d.year, d.hour, d.minute);
    return;
  }
  if (s.event_number + 1 > 1)
    std::fprintf(
        out,
        "\n\n"
        "------------------------------------------------------------------------------\n");
  std::fprintf(out, "       TOLVA LONG-TERM RUNOFF SIMULATION SUMMARY- EVENT %ld\n",
               static_cast<long>(s.event_number + 1));
  std::fprintf(out, "Event began on strict Julian date:                    %16.8lf\n",
               s.event_due_time);
  std::fprintf(out, "Event ended on strict Julian date:                    %16.8lf\n", s.sim_time);
  std::fprintf(out, "Event began on %2.2ld/%2.2ld/%4.4ld at %2.2ld:%2.2ld  GMT %3.1f hours.\n\n",
               static_cast<long>(d.month), static_cast<long>(d.day), static_cast<long>(d.year),
               static_cast<long>(d.hour), static_cast<long>(d.minute), s.gmt_offset);
  if (s.hmet_samson_on) std::fprintf(out, "TOLVA used NCDC/SAMSON hydrometeorological data.\n");
  std::fprintf(out, "\n");
}

void write_timing(const model_state &s, std::FILE *out) {
  if (s.uniform_rain || !s.precip_from_file)
    std::fprintf(out, "   With uniform rainfall of %6.1lf mm/h for %6.1lf minutes.\n\n",
                 s.rain_intensity, s.rain_duration);
  if (s.precip_from_file) {
    std::fprintf(out, "With raingage data ");
    std::fprintf(out, s.precip_thiessen ? "using Thiessen polygon interpolation.\n\n"
                                        : "using inverse-distance squared interpolation.\n\n");
  }
  if (s.precip_radar) std::fprintf(out, "With radar-rainfall estimates ");
  std::fprintf(out, s.units == 0 ? "elevation and gridsize are in meters\n"
                                 : "elevation and gridsize were converted from feet to meters\n");
  std::fprintf(out, "timestep                                   %5.1lf seconds\n", s.dt_seconds);
  std::fprintf(out, "number of timesteps with rain:             %d\n", s.rain_steps);
  std::fprintf(out, "elapsed time when rain began:              %5.2lf\n \n",
               s.first_rain_minutes - s.dt_seconds / 60.0);
  if (s.event_peak_q > 0.0) {
    const date_record &p = s.peak_date;
    std::fprintf(out, "peak occured on strict Julian date:       %16.8lf\n", s.peak_time);
    std::fprintf(out, "date/time of peak discharge:              %d/%d/%d  %d:%2.2d:%2.2d\n",
                 p.month, p.day, p.year, p.hour, p.minute, p.second);
  }
  std::fprintf(out, "Event peak discharge (cubic meters per second):  %12.4lf\n\n", s.event_peak_q);
  std::fprintf(out, "Note: all volumes in cubic meters.\n");
}

void write_volumes(const model_state &s, std::FILE *out) {
  const bool channel = s.chan_routing_on != 0;
  if (s.lakes_on)
    std::fprintf(out, "initial volume in lakes               %16.1lf\n", s.event_initial_lake);
  std::fprintf(out, "initial volume of overland flow:      %16.1lf\n", s.initial_ov_volume);
  if (channel)
    std::fprintf(out, "initial volume in channels:           %16.1lf\n", s.event_initial_channel);
  std::fprintf(out, "initial liquid-equiv. volume of snow: %16.1lf\n \n", 0.0);
  std::fprintf(out, "volume of rainfall to overland:      %16.1lf\n",
               s.event_rain_volume + s.event_vol_interception);
  std::fprintf(out, "volume of interception:              %16.1lf\n", s.event_vol_interception);
  std::fprintf(out, "volume of direct evaporation:        %16.1lf\n", 0.0);
  std::fprintf(out, "volume of infiltrated water:         %16.1lf\n", s.event_vol_infil);
  std::fprintf(out, "volume of water exfiltrated:         %16.1lf\n", s.event_vol_exfil);
  std::fprintf(out, "volume of discharge:                 %16.1lf\n", s.outlet_volume_event);
  if (channel && s.lakes_on) {
    std::fprintf(out, "volume precip to lake:               %16.1lf\n", s.event_lake_rain_volume);
    std::fprintf(out, "volume overland to lake:             %16.1lf\n", s.lake_in_volume_event);
    std::fprintf(out, "volume overland from lake:           %16.1lf\n", s.lake_out_volume_event);
  }
  std::fprintf(out, "volume from overland point sources:  %16.1lf\n", s.ov_point_event_volume);
  std::fprintf(out, "\n");
  if (s.lakes_on)
    std::fprintf(out, "volume remaining in lakes            %16.1lf\n", s.event_vol_lake_final);
  std::fprintf(out, "volume remaining on surface:         %16.1lf\n", s.event_surface_left);
  if (channel)
    std::fprintf(out, "final volume in channels (cu. m):    %16.1lf\n", s.event_vol_chan_final);
  std::fprintf(out, "final volume of snow (cu. m):        %16.1lf\n \n", s.event_vol_snow_final);
  if (s.event_vol_snow_final > 0.0)
    std::fprintf(out, "********WARNING - YOU HAVE SNOW ACCUMULATION !!!!!!!!!!!!!!!!\n");
}

void write_balance(const model_state &s, std::FILE *out) {
  const bool no_input = s.event_mass_error == -1.0;
  std::fprintf(out, "mass conservation error:                         %9.6lf percent\n",
               s.event_mass_error * 100.0);
  if (s.event_mass_error < 0.0 && !no_input)
    std::fprintf(out, "Note: negative mass conservation error indicates mass was gained.\n");
  else
    std::fprintf(out, "Note: positive mass conservation error indicates mass was created.\n");
  std::fprintf(out, "Mass input + original mass:           %9.6lf m3\n", s.event_mass_in);
  std::fprintf(out, "Mass output + final mass:             %9.6lf m3\n", s.event_mass_out);
  std::fprintf(out, "mass cleanup error from overland:     %9.6lf m3\n", 0.0);
  std::fprintf(out, "\n");
  if (no_input) std::fprintf(out, "Note: no rainfall was input.\n");
}

void write_groundwater(const model_state &s, std::FILE *out) {
  if (s.gw_simulation_on) {
    std::fprintf(out, "\n \n GROUNDWATER CALCULATION SUMMARIES FOR EVENT \n \n");
    std::fprintf(out, "volume of water directly to surface from groundwater (cu. m): %9.1lf\n",
                 s.event_vol_exfil);
    std::fprintf(out, "beginning vol of water exfiltrated this event (cu. m):        %9.1lf\n",
                 s.event_start_exfil_volume);
    std::fprintf(out, "total vol of water exfiltrated this run (cu. m):              %9.1lf\n",
                 s.exfil_volume);
    std::fprintf(out, "vol from gw to unsat this event, w/o recharge (cu. m):        %9.1lf\n",
                 s.gw_to_unsat_volume_event);
  }
  std::fprintf(out, "\n");
}

void write_warnings(const model_state &s, std::FILE *out) {
  std::fprintf(out, "THE FOLLOWING WARNINGS ARE GIVEN:\n");
  const bool balance = std::fabs(s.event_mass_error * 100.0) > warn_error_percent;
  if (balance)
    std::fprintf(out,
                 "-Mass conservation error (absolute) is larger than typical values (<2 percent).\n"
                 " This indicates a problem with your data set, or that you are using the model\n"
                 " to simulate an extreme event which violates one or more assumptions made\n"
                 " in the development of TOLVA.  You should first check for errors in the\n"
                 " channel inputs, including cross-sectional data.  A decrease in the model\n"
                 " time step may also help alleviate this problem.\n\n");
  const bool xsec = s.chan.xsec_table_exceeded != 0;
  if (xsec)
    std::fprintf(out,
                 "-Depths exceeded the range of look-up table X-section data.\n"
                 " This is usually a source of error, particularly near hydrograph peaks.\n");
  if (!balance && !xsec && !(s.event_surface_left > surface_share * s.event_rain_volume))
    std::fprintf(out, "No Warnings.\n");
}

void write_lists(const model_state &s, std::FILE *out) {
  std::fprintf(out, "\n THE FOLLOWING INPUTS WERE READ:\n");
  std::fprintf(out, "A KTZ Project File was used.\n");
  std::fprintf(out, "Floating point GRASS maps were read.\n");
  if (s.in_hyd_location_out)
    std::fprintf(out, "Locations where discharge hydrographs are to be written.\n");
  std::fprintf(out, "\n THE FOLLOWING PROCESSES WERE SIMULATED:\n");
  if (s.chan_routing_on) std::fprintf(out, "Explicit diffusive-wave channel routing.\n");
  if (s.interception_on) std::fprintf(out, "Interception losses.\n");
  if (s.manning_n_on) std::fprintf(out, "Uniform overland roughness.\n");
  if (s.lakes_on) std::fprintf(out, "Lakes were simulated.\n");
  if (s.retention_on) std::fprintf(out, "Uniform retention depth.\n");
  if (s.inf_redist_on) std::fprintf(out, "Infiltration with redistribution.\n");
  if (s.green_ampt_on) std::fprintf(out, "Green & Ampt infiltration.\n");
  if (s.richards_on) std::fprintf(out, "Infiltration by Richards Eq.\n");
  if (s.layered_soil_on) std::fprintf(out, "G&A Infiltration through layered soils.\n");
  std::fprintf(out, "\n THE FOLLOWING OUTPUT MAPS WERE WRITTEN EVERY %d TIMESTEP(S):\n",
               s.map_interval_steps);
  if (s.inf_redist_on)
    std::fprintf(out,
                 "Soil surface moisture maps were output.\nInfiltration rate maps were output.\n");
  std::fprintf(out, "\n THE FOLLOWING ASCII OUTPUT FILES WERE WRITTEN TO EVERY %d TIMESTEP(S):\n",
               s.hyd_interval_steps);
  std::fprintf(out, "     hydrograph at the catchment outlet.\n");
  if (s.in_hyd_location_out) std::fprintf(out, "     hydrographs at selected locations.\n");
}

}  // namespace

void write_event_summary(model_state &s) {
  std::FILE *out = s.summary_file.file;
  if (out == nullptr) return;
  write_header(s, out);
  write_timing(s, out);
  write_volumes(s, out);
  write_balance(s, out);
  write_groundwater(s, out);
  if (event_constituent_summary != nullptr) event_constituent_summary(s, out);
  if (event_sediment_summary != nullptr) event_sediment_summary(s, out);
  write_warnings(s, out);
  write_lists(s, out);
}
