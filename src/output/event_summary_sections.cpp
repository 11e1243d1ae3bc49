// Later sections of the event block: write_event_balance (water balance),
// write_event_richards (soil columns), write_event_groundwater,
// write_event_warnings (with every warning the run printed) and write_event_lists (inputs read,
// processes simulated, outputs written).
#include "output/event_summary_sections.h"

#include <cmath>
#include <vector>

#include "model/model_state.h"

namespace {

// Writes the later parts of an event's block: the water balance, soil columns, groundwater,
// warnings, and the lists of inputs, processes and outputs. Each part reads finished totals and
// flags from the model state and changes none of them. Option flags decide which fixed lines
// appear, while map lines mostly follow a bit set of the quantities mapped so far. The pipe error
// percentage is computed in one place and serves both the warning test and the volume lines of the
// event block. The warnings part combines its own limit checks with the messages collected during
// the run before it can say there were none.
constexpr double warn_error_percent = 2.0;   // typical largest event balance error
constexpr double surface_share = 0.05;       // surface remainder that suppresses "No Warnings."
// The unit is percent, so the limit is one part in ten thousand: a correction of more than 1 m3
// for 10000 m3 of pipe inflow.
constexpr double drain_warn_percent = 0.01;  // pipe corrections above this share are warned of

// Uses fputs, so a percent sign in the line is printed as it stands, and the line must bring its
// own newline.
void text(std::FILE *out, bool on, const char *line) {
  if (on) std::fputs(line, out);
}

// The warnings the run has printed so far, each once: "-" before its first
// line, a blank before the others, and how often it was given when more than
// once; warnings of one kind about several places show the first. True when
// there was any.
bool write_run_warnings(std::FILE *out) {
  // The list is held by reference while it is walked, so nothing in this loop may raise a new
  // warning.
  const std::vector<run_warning> &list = run_warnings();
  for (const run_warning &w : list) {
    std::fputc('-', out);
    // Copied character by character so that each inner line break is followed by a blank: "a\nb"
    // comes out as "-a" and then " b", which keeps later lines under the first.
    for (const char c : w.text) {
      std::fputc(c, out);
      if (c == '\n') std::fputc(' ', out);
    }
    std::fputc('\n', out);
    if (w.count > 1 && w.varied)
      std::fprintf(out, " (given %d times in this run, the first of them shown)\n", w.count);
    else if (w.count > 1)
      std::fprintf(out, " (given %d times in this run)\n", w.count);
  }
  // Warnings left out of the list are only counted here, yet they still make the result true, so
  // the block does not claim there were none.
  const int dropped = run_warnings_dropped();
  if (dropped > 0)
    std::fprintf(out, "-and %d further warnings, printed on the console.\n", dropped);
  return !list.empty() || dropped > 0;
}

// The lines reflect option flags and not what happened in the event, so they are the same for
// every event while the flags stay unchanged. The first lines under the inputs heading are written
// unconditionally.
void write_input_and_process_lists(const model_state &s, std::FILE *out,
                                   const event_conditions &c) {
  const run_params &rp = s.run_params;
  text(out, true, "\n THE FOLLOWING INPUTS WERE READ:\n");
  text(out, true, "A KTZ Project File was used.\n");
  text(out, true, "Floating point GRASS maps were read.\n");
  text(out, s.in_hyd_location_out, "Locations where discharge hydrographs are to be written.\n");
  text(out, s.in_gwflux_location_out, "Point stream/groundwater fluxes were written.\n");
  text(out, s.in_celldepdis_location_out, "cell depth, discharge were written.\n");
  text(out, true, "\n THE FOLLOWING PROCESSES WERE SIMULATED:\n");
  text(out, c.channel, "Explicit diffusive-wave channel routing.\n");
  text(out, s.drain_mode, "This was a channel initialation run using the DRAIN method.\n");
  text(out, s.trap_slots_on, "Trapezoidal cross-sections with Preissmann slots were simulated.\n");
  text(out, s.table_slots_on,
       "Look-up table cross-sections with Preissmann slots were simulated.\n");
  text(out, s.table_data_read, "Look-up table data were read.\n");
  text(out, s.interception_on, "Interception losses.\n");
  // A roughness map that was given counts by itself; otherwise roughness must be on without the
  // uniform Manning value, which has its own line below.
  text(out, rp.roughness_given || (s.roughness_on && !s.manning_n_on),
       "Distributed overland roughness.\n");
  text(out, s.manning_n_on, "Uniform overland roughness.\n");
  // Either a moisture map or a mapping table is enough, since both count here as distributed
  // moisture.
  text(out, rp.moisture_given || rp.mapping_table_given, "Distributed initial soil moisture.\n");
  text(out, c.lakes, "Lakes were simulated.\n");
  text(out, s.reten_depth_on, "Spatially varied retention.\n");
  text(out, s.retention_on, "Uniform retention depth.\n");
  text(out, s.inf_redist_on, "Infiltration with redistribution.\n");
  text(out, s.green_ampt_on, "Green & Ampt infiltration.\n");
  text(out, s.richards_on, "Infiltration by Richards Eq.\n");
  text(out, s.layered_soil_on, "G&A Infiltration through layered soils.\n");
  text(out, rp.soil_erosion_given, "Overland soil erosion.\n");
  text(out, s.chan_sediment_on, "Sediment transport in channels using Yang's eqn. for sand.\n");
  text(out, c.sacramento, "Base flow using the Sacramento Soil Moisture Accounting Model.\n");
}

// The map lines stand only for quantities the run has mapped so far.
bool mapped(const model_state &s, int kind) {
  // Each kind has one bit: with maps_written at 10, bits 1 and 3 are set, so kinds 1 and 3 are
  // mapped and kind 2 is not. A kind must stay below the number of bits in an unsigned int for the
  // shift to be defined.
  return (s.maps_written & (1u << kind)) != 0;
}

void write_output_lists(const model_state &s, std::FILE *out) {
  const run_params &rp = s.run_params;
  const int map_type = s.grid_time_params.map_type;
  const bool erosion = rp.soil_erosion_given != 0;
  namespace k = map_dataset_kind;
  // Guards the format headings, so a run that has mapped nothing yet names no map format, though
  // the section title with its interval is still printed.
  const bool any = s.maps_written != 0;
  std::fprintf(out, "\n THE FOLLOWING OUTPUT MAPS WERE WRITTEN EVERY %d TIMESTEP(S):\n",
               s.map_interval_steps);
  text(out, map_type == 0 && any, "Floating point GRASS output maps were written.\n");
  // Surface moisture and infiltration rate are tested again in the indented list below, so each of
  // them appears in two wordings when mapped.
  text(out, mapped(s, k::surface_moisture), "Soil surface moisture maps were output.\n");
  text(out, mapped(s, k::infiltration_rate), "Infiltration rate maps were output.\n");
  text(out, (map_type == 1 || map_type == 2 || map_type == 4) && any, "ASCII KTZ maps of:\n");
  text(out, map_type == 2 && any, "BINARY KTZ maps of:\n");
  text(out, mapped(s, k::depth), "     overland flow depth.\n");
  text(out, mapped(s, k::discharge), "     discharge.\n");
  // The channel lines follow the run's option flags and not the mapped bits, so they can appear
  // before any map has been written.
  text(out, rp.chan_discharge_given, "     discharge in channels.\n");
  text(out, mapped(s, k::rain), "     distributed rainfall rate.\n");
  text(out, mapped(s, k::infiltrated_depth), "     distributed infiltration depth.\n");
  text(out, mapped(s, k::infiltration_rate), "     distributed infiltration rate.\n");
  text(out, mapped(s, k::surface_moisture), "     distributed surface moisture.\n");
  text(out, mapped(s, k::gw_recharge_cum), "     groundwater recharge cumulative.\n");
  text(out, mapped(s, k::gw_recharge_inc), "     groundwater recharge incremental.\n");
  text(out, rp.chan_depth_given, "     channel depth.\n");
  text(out, rp.chan_discharge_given, "     channel discharge.\n");
  text(out, mapped(s, k::sediment_volume), "     net volume of erosion/deposition.\n");
  text(out, mapped(s, k::suspended_sediment_conc), "     suspended sediment volume.\n");
  text(out, mapped(s, k::sediment_flux), "     sediment flux.\n");
  text(out, rp.chan_sed_flux_given, "      channel sediment flux.\n");
  // These files have their own interval, hyd_interval_steps, separate from the one for maps
  // printed above.
  std::fprintf(out, "\n THE FOLLOWING ASCII OUTPUT FILES WERE WRITTEN TO EVERY %d TIMESTEP(S):\n",
               s.hyd_interval_steps);
  text(out, true, "     hydrograph at the catchment outlet.\n");
  text(out, s.in_hyd_location_out, "     hydrographs at selected locations.\n");
  text(out, erosion, "     sediment outflow at the catchment outlet.\n");
  text(out, rp.in_sed_loc_given, "     sediment hydrographs at selected locations.\n");
  text(out, rp.superlink_junc_flow_given, "Flows to/from selected superjunctions.\n");
  text(out, rp.superlink_node_flow_given, "Flows to/from selected superlink nodes.\n");
  text(out, s.in_gwflux_location_out, "Stream/groundwater exchange fluxes.\n");
}

}  // namespace

void write_event_balance(const model_state &s, std::FILE *out) {
  // Exactly -1.0 marks an event without rainfall input. The comparison is exact, so the marker has
  // to be stored as that very value; -0.999999 would count as a real gain of mass.
  const bool no_input = s.event_mass_error == -1.0;
  // The error is stored as a fraction, so 0.0123 prints as 1.230000 percent.
  std::fprintf(out, "mass conservation error:                         %9.6lf percent\n",
               s.event_mass_error * 100.0);
  if (s.event_mass_error < 0.0 && !no_input)
    std::fprintf(out, "Note: negative mass conservation error indicates mass was gained.\n");
  else
    std::fprintf(out, "Note: positive mass conservation error indicates mass was lost.\n");
  std::fprintf(out, "Mass input + original mass:           %9.6lf m3\n", s.event_mass_in);
  std::fprintf(out, "Mass output + final mass:             %9.6lf m3\n", s.event_mass_out);
  std::fprintf(out, "mass cleanup error from overland:     %9.6lf m3\n", s.event_cleanup_error);
  std::fprintf(out, "\n");
  if (s.long_term)
    std::fprintf(out, "final basin-averaged soil water content: %5.2lf percent\n",
                 s.event_soil_moist_final * 100.0);
  if (no_input) std::fprintf(out, "Note: no rainfall was input.\n");
}

// Nothing at all is written when the Richards solution is off, not even a blank line.
void write_event_richards(const model_state &s, std::FILE *out) {
  if (!s.richards_on) return;
  std::fprintf(out, "\n \n Richard's EQ. Computations \n \n");
  std::fprintf(out, "volume lost due to dir. evap (cu. m):  %9.1lf\n", s.event_vol_direct_evap);
  std::fprintf(out, "net vol infiltrated to soil (cu. m.):  %9.1lf\n", s.rich_vol_net_infil);
  std::fprintf(out, "vol groundwater recharge (cu. m):      %9.1lf\n", s.event_vol_gw_recharge);
  std::fprintf(out, "Initial volume in soils (cu. m.):      %9.1lf\n", s.richards_water_sum);
  std::fprintf(out, "Final volume in soils (cu. m.):        %9.1lf\n", s.vol_soil_final);
  // This error is printed as stored and so is already in percent, unlike event_mass_error: 0.5
  // means half a percent here but 50 percent there.
  std::fprintf(out, "Richard equation mass balance error         %5.4lf percent\n",
               s.rich_mass_error);
  std::fprintf(out, "Number of cells at start of event   %12d\n", s.richards_cell_count);
  std::fprintf(out, "Number of cells at end of event     %12d\n", s.rich_cells_end);
  std::fprintf(out, "net volume of infiltration is infiltration minus evaporation\n");
}

// Groundwater lines use looser conditions than the volume lines earlier in the block: channel
// exchange appears in a Sacramento run too, lake exchange does not ask for mlake_on, and the tile
// drain line does not ask for leaky pipes.
void write_event_groundwater(const model_state &s, std::FILE *out, const event_conditions &c) {
  if (s.gw_simulation_on) {
    std::fprintf(out, "\n \n GROUNDWATER CALCULATION SUMMARIES FOR EVENT \n \n");
    std::fprintf(out, "volume of water directly to surface from groundwater (cu. m): %9.1lf\n",
                 s.event_vol_exfil);
    // This is the running total saved at the event's start. With 120 here and 150 on the next
    // line, 30 m3 came out since then.
    std::fprintf(out, "beginning vol of water exfiltrated this event (cu. m):        %9.1lf\n",
                 s.event_start_exfil_volume);
    std::fprintf(out, "total vol of water exfiltrated this run (cu. m):              %9.1lf\n",
                 s.exfil_volume);
    std::fprintf(out, "vol from gw to unsat this event, w/o recharge (cu. m):        %9.1lf\n",
                 s.gw_to_unsat_volume_event);
    std::fprintf(out, "vol groundwater recharge (cu. m):                             %9.1lf\n",
                 s.event_vol_gw_recharge);
    if (c.channel) {
      std::fprintf(out, "vol from gw to chan  this event (cu. m):                      %9.1lf\n",
                   s.gw_to_chan_event);
      std::fprintf(out, "vol from chan to gw  this event (cu. m):                      %9.1lf\n",
                   s.chan_to_gw_event);
    }
    if (c.channel && c.lakes) {
      std::fprintf(out, "vol from gw to lakes this event (cu. m):                      %9.1lf\n",
                   s.gw_to_lake_event);
      std::fprintf(out, "vol from lakes to gw this event (cu. m):                      %9.1lf\n",
                   s.lake_to_gw_event);
    }
    if (c.pipes)
      std::fprintf(out, "vol gw to tile dtrains (cu. m):                               %9.1lf\n",
                   s.event_vol_gw_to_tile);
    if (c.xy_groundwater) {
      std::fprintf(out, "vol gain for gw from XY boundaries:                           %9.1lf\n",
                   s.xy_gw_vol_gain);
      std::fprintf(out, "vol loss for gw from XY boundaries:                           %9.1lf\n",
                   s.xy_gw_vol_loss);
    }
  }
  // Stands outside the condition, so the following section is set apart even when groundwater was
  // not simulated.
  std::fprintf(out, "\n");
}

// Run and event totals must be built from the same two parts, surface capture and tile drains, or
// the percentages for the two would not be comparable.
double drain_inflow(const model_state &s, bool run) {
  return run ? s.run_vol_ov_to_drain + s.run_vol_gw_to_tile
             : s.event_vol_ov_to_superlink + s.event_vol_gw_to_tile;
}

double drain_error_percent(const model_state &s, bool run) {
  const double in = drain_inflow(s, run);
  const double error = run ? s.run_vol_drain_cleanup : s.event_vol_drain_cleanup;
  // The test avoids a division by zero when the pipes took in nothing. The sign of the correction
  // is kept: -0.3 m3 on 600 m3 gives -0.05, so a caller comparing with a limit has to take the
  // absolute value.
  return in > 0.0 ? error * 100.0 / in : 0.0;
}

void write_event_warnings(const model_state &s, std::FILE *out) {
  std::fprintf(out, "THE FOLLOWING WARNINGS ARE GIVEN:\n");
  // Gains and losses count alike: a stored -0.03 becomes 3 percent and warns, while exactly 2
  // percent does not.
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
  // With the pipe network off, the test stops at the first condition. An event without pipe inflow
  // gives 0 percent and raises no warning, whatever was corrected.
  const bool pipes =
      s.superlink_on && std::fabs(drain_error_percent(s, false)) > drain_warn_percent;
  if (pipes)
    std::fprintf(out,
                 "-The pipe network's solver corrected %.4lf m3 of water (%.6lf percent of the\n"
                 " water the pipes took in), which its balance shows as an error.\n",
                 s.event_vol_drain_cleanup, drain_error_percent(s, false));
  // Called on its own line because it prints as well as reports. Placed inside the condition
  // below, it would be skipped whenever an earlier test had already decided the result, and the
  // run's warnings would be lost from the file.
  const bool printed = write_run_warnings(out);
  // Much water left on the surface withholds the all-clear without a message of its own: after
  // 1000 m3 of rain the limit is 50 m3, so 60 m3 left over suppresses the line. The rain volume
  // used here is the one without interception.
  if (!balance && !xsec && !pipes && !printed &&
      !(s.event_surface_left > surface_share * s.event_rain_volume))
    std::fprintf(out, "No Warnings.\n");
}

// Inputs and processes come before outputs; the output list needs no event conditions because it
// works from the mapped bits and the run's own flags.
void write_event_lists(const model_state &s, std::FILE *out, const event_conditions &c) {
  write_input_and_process_lists(s, out, c);
  write_output_lists(s, out);
}
