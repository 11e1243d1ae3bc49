// Printed sections of the run summary: write_gw_section (groundwater
// balance), write_sacramento_section (the sub-basin's own check),
// write_simulation_totals ("SIMULATION TOTALS" and the balance lines) and
// write_lake_and_dike_lines (overland-lake, lake and drain balances and the
// cells whose dikes were overtopped).
#include "output/run_summary_terms.h"

#include "model/model_state.h"
#include "output/event_summary_sections.h"

namespace {

// Prints one row when its condition holds and writes nothing at all otherwise, so a skipped row
// leaves no blank line. The format must take exactly one double, since value is the only argument
// handed over.
void row(std::FILE *out, bool on, const char *format, double value) {
  if (on) std::fprintf(out, format, value);
}

// Prints the content of each soil zone in mm and as a share of its capacity. The caller picks the
// moment: content_start gives the initial state, content the final one.
void zone_lines(std::FILE *out, const sac_balance_record &r, const double *content, bool last) {
  // The zone number indexes this table directly, which is why slot 0 is blank. The labels must
  // stay in the order of the sac_zone values, or contents print under the wrong zone.
  static const char *const labels[6] = {
      "", "uztwc:  ", "uzfwc:  ", "lztwc:  ", "lzfpc:  ", "lzfsc:  "};
  for (int z = sac_zone::uztw; z <= sac_zone::lzfs; ++z) {
    // A zone without capacity reads 0 percent instead of dividing by zero. With 30 mm held in a
    // zone of 120 mm the share is 25.00.
    const double share = r.capacity[z] > 0.0 ? content[z] / r.capacity[z] * 100.0 : 0.0;
    std::fprintf(out, "%s%10.3lf mm, %8.2lf%%\n", labels[z], content[z], share);
  }
  if (last) std::fprintf(out, "\n");
}

// Initial volumes come mostly from the run terms, final ones from the model state. Both must be
// complete by now: final_storages fills the final volumes, and in a Sacramento run
// sacramento_balance has replaced the soil and groundwater figures at both ends.
void write_storage_lines(const model_state &s, const run_terms &t, std::FILE *out) {
  // Changes only the wording of the two soil rows; the volumes printed are the same ones in either
  // case. Both alternatives must therefore keep a single double conversion.
  const bool simple = t.soil_et && !t.groundwater;
  std::fprintf(out, "Initial volume on surface=                      %14.2lf \n", t.surface_init);
  std::fprintf(out, "Initial volume in channels=                     %14.2lf \n", t.chan_init);
  std::fprintf(out,
               simple ? "Initial volume in soil over simple soil depth   %14.2lf \n"
                      : "Initial volume in soils=                        %14.2lf \n",
               t.soil_init);
  std::fprintf(out, "Initial volume in groundwater=                  %14.2lf \n", t.gw_init);
  row(out, t.lakes, "Initial volume in perennial lakes               %14.2lf \n", t.lake_init);
  row(out, t.pipes, "Initial volume in drains=                       %14.2lf \n",
      s.run_vol_drain_init);
  std::fprintf(out, "\n");
  std::fprintf(out, "Final volume on surface=                        %14.2lf\n",
               s.event_surface_left);
  // Depends on the map having been given, not on t.olakes. With a map but overland lakes switched
  // off the row still appears and reads 0.00, because olake_of then assigns no cell to a lake.
  row(out, s.run_params.overland_lake_map_given,
      "Final volume in overland lakes=                 %14.2lf\n", s.vol_olake_final);
  std::fprintf(out, "Final volume in channels=                       %14.2lf\n",
               s.event_vol_chan_final);
  row(out, t.pipes, "Final volume in drains=                         %14.2lf\n",
      s.drain_vol_remaining);
  std::fprintf(out,
               simple ? "Final volume in soil over simple soil depth     %14.2lf\n"
                      : "Final volume in soils=                          %14.2lf\n",
               s.vol_soil_final);
  std::fprintf(out, "Final volume in groundwater=                    %14.2lf\n", s.vol_gw_final);
  std::fprintf(out, "Final volume of snow=                           %14.2lf\n", s.vol_snow_final);
  row(out, t.lakes, "Final volume in perennial lakes                 %14.2lf\n", s.vol_lake_final);
  std::fprintf(out, "\n");
}

// Prints run totals in m3 and drops the rows that do not apply to the run. With Sacramento on, the
// exfiltration, recharge, pumping, downward flux and groundwater boundary rows give way to the
// deep recharge row.
void write_flux_lines(const model_state &s, const run_terms &t, std::FILE *out) {
  const bool sac = t.sacramento;
  std::fprintf(out, "Total amount of precip=                         %14.2lf\n", t.precip);
  std::fprintf(out, "Total amount of interception=                   %14.2lf\n", t.interception);
  std::fprintf(out, "Total amount of infiltration=                   %14.2lf\n", t.infil);
  // Do not add the next row to this one. In runs without Sacramento this total already covers
  // direct evaporation, either within the soil result or added by run_terms_of. With Sacramento it
  // is the sub-basin's own AET turned into a volume.
  std::fprintf(out, "Total amount of evaporation=                    %14.2lf\n", t.evap);
  std::fprintf(out, "Total direct evaporation=                       %14.2lf\n", t.direct_evap);
  row(out, !sac, "Total amount of exfiltration=                   %14.2lf\n", t.exfil);
  std::fprintf(out, "\n");
  row(out, !sac && t.groundwater, "Total recharge inputs to groundwater=           %14.2lf\n",
      t.gw_recharge);
  row(out, !sac && t.groundwater, "Total pumping from groundwater=                 %14.2lf\n",
      s.run_vol_gw_pumping);
  // Contains the recharge printed above: run_terms_of adds gw_recharge_volume_run to
  // run_vol_unsat_down. With 300 m3 of recharge and 200 m3 of other downward flux this row reads
  // 500.
  row(out, !sac, "Total downward flux from unsaturated zone=      %14.2lf\n", t.unsat_down);
  row(out, !sac, "Total flux of gw across bounds=                 %14.2lf\n", s.run_vol_gw_bound);
  // Already a volume here, because sacramento_balance multiplies recharge_deep by area / 1000 in
  // place. Over 2000000 m2, 5 mm becomes 10000 m3. Running that conversion twice, or printing
  // before it, would give a wrong figure.
  row(out, sac, "Total recharge to deep g.w.=                    %14.2lf\n", s.sac.recharge_deep);
  std::fprintf(out, "Total overland point sources=                   %14.2lf\n", t.ov_point_src);
  row(out, t.pumps, "Total overland pumping=                         %14.2lf\n", t.ov_pump);
  std::fprintf(out, "Total channel point sources=                    %14.2lf\n\n",
               t.chan_point_src);
  // Narrower than t.boundaries, which head_bound_on alone also sets. A run with only that switch
  // on prints the two head rows and none of the slope and discharge rows.
  const bool ovb = s.ov_boundary_on || s.xy_ov_depth_input_on;
  row(out, t.boundaries, "Volume lost to specified head boundary:         %14.2lf\n",
      t.bound_head_out);
  row(out, t.boundaries, "Volume gained from specified head boundary:     %14.2lf\n",
      t.bound_head_in);
  row(out, ovb, "Volume lost to specified slope boundary:        %14.2lf\n", t.bound_slope_out);
  row(out, ovb, "Volume gained from specified discharge boundary:%14.2lf\n", t.bound_q_in);
  row(out, ovb, "Volume lost from specified discharge boundary:  %14.2lf\n", t.bound_q_out);
  // For information only: the unmet volume never entered the model, so global_balance counts it
  // neither as boundary inflow nor as outflow.
  row(out, ovb, "Volume of specified discharge boundary unmet:   %14.2lf\n", t.bound_q_unmet);
  std::fprintf(out, "\n");
}

// Prints the channel exchanges, then a block each for lakes, pipes and XY boundaries. Each block
// writes its own leading blank line, so blocks that are off leave no gap.
void write_channel_lake_lines(const model_state &s, const run_terms &t, std::FILE *out) {
  // A net figure that the balance errors do not use; they count the discharge and the individual
  // sources and exchanges instead.
  std::fprintf(out, "Total lateral inflow into channels=             %14.2lf\n", t.qlat_net);
  std::fprintf(out, "Total amount of discharge=                      %14.2lf\n", t.discharge);
  row(out, t.stream_loss, "Total flux from river to gw=                    %14.2lf\n",
      t.river_to_gw);
  // Needs a water table besides stream loss. In a Sacramento run the value is the sub-basin's
  // runoff as a volume, since that is what sacramento_balance puts in gw_to_river.
  row(out, t.stream_loss && s.water_table_on,
      "Total flux from gw to river=                    %14.2lf\n", t.gw_to_river);
  if (t.lakes) {
    std::fprintf(out, "\n");
    std::fprintf(out, "Volume precip to lakes=                         %14.2lf\n", t.rain_to_lake);
    std::fprintf(out, "Volume of flow into lakes=                      %14.2lf\n", t.lake_in);
    std::fprintf(out, "Volume of flow from lakes=                      %14.2lf\n", t.lake_out);
    std::fprintf(out, "Volume of lake evap=                            %14.2lf\n", t.lake_evap);
    row(out, s.chan.mlake_on, "Total flux from lakes to gw=                    %14.2lf\n",
        t.lake_to_gw);
    row(out, s.chan.mlake_on, "Total flux from gw to lakes=                    %14.2lf\n",
        t.gw_to_lake);
  }
  if (t.pipes) {
    std::fprintf(out, "\n");
    std::fprintf(out, "Volume of overland to subsurface drains         %14.2lf\n",
                 s.run_vol_ov_to_drain);
    std::fprintf(out, "Volume of subsurface drains to overland         %14.2lf\n",
                 s.run_vol_drain_to_ov);
    std::fprintf(out, "Volume of subsurface drains to channels         %14.2lf\n",
                 s.run_vol_drain_to_chan);
    std::fprintf(out, "Volume of groundwater to tile drains            %14.2lf\n",
                 s.run_vol_gw_to_tile);
    std::fprintf(out, "Volume of subsurface drains out of the model    %14.2lf\n",
                 s.run_vol_drain_outside);
    // The solver's corrections are reported here but are a term of neither global_balance nor
    // drain_balance_error, so they have to be read beside those errors.
    std::fprintf(out, "Error of the subsurface drain solver m^3=       %14.4lf\n",
                 s.run_vol_drain_cleanup);
    std::fprintf(out, "Error of the subsurface drain solver percent=   %14.6lf\n",
                 drain_error_percent(s, true));
  }
  // The condition governs the printing alone. The gain and loss enter the overall balance whether
  // or not these rows appear.
  if (t.xy_groundwater) {
    std::fprintf(out, "\n");
    std::fprintf(out, "Volume gained from XY boundaries                %14.2lf\n",
                 s.xy_gw_run_gain);
    std::fprintf(out, "Volume lost to XY boundaries                    %14.2lf\n",
                 s.xy_gw_run_loss);
  }
  std::fprintf(out, "\n");
}

}  // namespace

// Called only when groundwater is simulated, after gw_mass_error is set and before
// sacramento_balance. That order matters: the latter overwrites gw_init and vol_gw_final with
// sub-basin storages, and this section would then no longer show the aquifer's volumes.
void write_gw_section(const model_state &s, const run_terms &t, std::FILE *out) {
  std::fprintf(out, "\n \n");
  std::fprintf(out, "GROUNDWATER CALCULATIONS \n\n");
  std::fprintf(out, "GW volume start =                %14.2lf \n", t.gw_init);
  std::fprintf(out, "GW volume end =                  %14.2lf \n", s.vol_gw_final);
  std::fprintf(out, "Sat/unsat. trickery (into gw) =  %14.2lf \n", s.run_vol_gw_trickery);
  std::fprintf(out, "Exfiltration back on overland =  %14.2lf \n", t.exfil);
  std::fprintf(out, "Recharge to groundwater =        %14.2lf \n", t.gw_recharge);
  std::fprintf(out, "Total inputs to groundwater=     %14.2lf \n", s.run_vol_gw_inputs);
  std::fprintf(out, "Flux across head boundaries=     %14.2lf \n", s.run_vol_gw_bound);
  std::fprintf(out, "Leakage to deep aquifer+         %14.2lf \n", s.run_vol_gw_deep);
  std::fprintf(out, "Pumping                          %14.2lf \n", s.run_vol_gw_pumping);
  std::fprintf(out, "To tile drains                   %14.2lf \n", s.run_vol_gw_to_tile);
  std::fprintf(out, "Gain from XY boundaries          %14.2lf \n", s.xy_gw_run_gain);
  std::fprintf(out, "Loss to XY boundaries            %14.2lf \n", s.xy_gw_run_loss);
  // Built from start, end, total inputs, head boundary flux and XY gain and loss; the other rows
  // are not separate terms of it. Starting at 1000 and ending at 1080 with inputs of 70 and no
  // boundary flux gives 1.00 percent, positive when storage rose more than the fluxes explain. An
  // empty aquifer at the start reads 0.
  std::fprintf(out, "Mass Balance error =             %14.2lf %%  \n", s.gw_mass_error);
  std::fprintf(out, "\n");
  std::fprintf(out, "If you have any head boundaries \n");
  std::fprintf(out, "Mass balance errors are likely due to flux across boundary \n");
  std::fprintf(out, "Which is not exactly calculated \n");
}

// Must run before sacramento_balance, while recharge_deep is still in mm. It also writes to the
// record, storing final_storage_mm and mm_to_m3, and write_run_summary skips it when there is no
// summary file, so those two are not set here in such a run.
void write_sacramento_section(model_state &s, std::FILE *out) {
  sac_balance_record &r = s.sac;
  double final_mm = 0.0;
  for (int z = sac_zone::uztw; z <= sac_zone::lzfs; ++z) final_mm += r.content[z];
  r.final_storage_mm = final_mm;
  std::fprintf(out, "\n\nSimulation summary for the Sacramento Soil Moisture Accounting Model\n");
  std::fprintf(out, "as incorporated in the Tolvanor\n");
  std::fprintf(out, "(TOLVA) Model.  Internal SAC-SMA mass conservation check.\n\n");
  std::fprintf(out, "Initial state variable values:\n");
  zone_lines(out, r, r.content_start, false);
  std::fprintf(out, "Final state variable values:\n");
  zone_lines(out, r, r.content, true);
  std::fprintf(out, "\nMass Balance Information:\n\n");
  std::fprintf(out, "Initial subsurface storage(mm):        %10.3lf\n", r.storage_start_mm);
  std::fprintf(out, "Input rainfall (mm):                   %10.3lf\n", r.rain_mm);
  std::fprintf(out, "PET calculated by TOLVA (mm):          %10.3lf\n", r.pet_mm);
  std::fprintf(out, "AET calculated by Sacramento (mm):     %10.3lf\n", r.aet_mm);
  std::fprintf(out, "Subsurface runoff (mm):                %10.3lf\n", r.runoff_mm);
  std::fprintf(out, "Recharge to deep g.w. (mm):            %10.3lf\n", r.recharge_deep);
  std::fprintf(out, "Final volume of subsurface water (mm): %10.3lf\n", final_mm);
  // What the sub-basin received and held at the start, less what left and what remains. For
  // example 200 + 100 - 60 - 30 - 5 - 204 leaves 1 mm unaccounted for.
  std::fprintf(
      out, "Residual (neg. means mass created (mm):%10.3lf\n",
      r.storage_start_mm + r.rain_mm - r.aet_mm - r.runoff_mm - r.recharge_deep - final_mm);
  std::fprintf(out, "\n");
  std::fprintf(out, "Sacramento simulation total residual water balance: %18.16f mm\n",
               r.residual_mm);
  // One mm over all cells as m3: 10000 cells of 30 m give 900 * 10000 / 1000 = 9000 m3 per mm.
  // sacramento_balance uses the record's area for its own conversion.
  r.mm_to_m3 = s.cell_size * s.cell_size * s.num_cells / 1000.0;
  const double k = r.mm_to_m3;
  std::fprintf(out, "\nSacramento storages and fluxes expressed as volumes (m^3):\n");
  std::fprintf(out, "Initial volume=   %10.1lf\n", k * r.init_total_mm);
  std::fprintf(out, "Volume of ET=     %10.1lf\n", k * r.et_total_mm);
  std::fprintf(out, "Volume of precip= %10.1lf\n", k * r.precip_total_mm);
  std::fprintf(out, "Volume of outflow=%10.1lf\n", k * r.runoff_mm);
  std::fprintf(out, "Final volume=     %10.1lf\n", k * final_mm);
  std::fprintf(out, "Residual=         %10.1lf\n",
               k * (r.init_total_mm - r.et_total_mm + r.precip_total_mm - r.runoff_mm - final_mm));
}

// Only prints: the errors must already have been computed by global_balance and, for Sacramento,
// replaced by sacramento_balance.
void write_simulation_totals(const model_state &s, const run_terms &t, std::FILE *out) {
  std::fprintf(out, "\n \nSIMULATION TOTALS\n");
  std::fprintf(out, "GLOBAL MASS BALANCE CALCULATIONS \n");
  std::fprintf(out, "All volumes are in cubic meters \n \n");
  write_storage_lines(s, t, out);
  write_flux_lines(s, t, out);
  write_channel_lake_lines(s, t, out);
  // A zero need not mean that the balance closes, since percent also returns 0 when the
  // denominator is not positive or the result is not finite.
  std::fprintf(out, "Mass balance error of surface components =              %10.6lf percent\n\n",
               s.run_surface_error);
  // The sign reads differently in the two cases. global_balance subtracts final storage and
  // outputs from what was available, so a positive error is missing water; sacramento_balance
  // takes final minus initial, so a positive error is surplus water.
  if (t.sacramento)
    std::fprintf(out,
                 "Overall mass balance error =                    %10.6lf percent\n \n"
                 "*overall mass balance error will not be zero when using the Sacramento\n"
                 "model because of errors associated with interpolating hourly outflows to\n"
                 "the channel routing time step, which is generally much less than one\n"
                 "hour.  However, this error should be less than one percent, except for\n"
                 "simulations of very short events (only a few hours long).\n \n",
                 s.run_mass_error);
  else
    std::fprintf(out, "Overall mass balance error =                        %14.6lf percent\n \n",
                 s.run_mass_error);
  // Relative to infiltration plus initial soil water. With 900 m3 at the start, 100 infiltrated,
  // 850 left, 100 evaporated from the soil and 45 drained down, 5 of 1000 m3 are missing and the
  // row reads 0.5. Without initial soil water it reads 0.
  if (t.soil_et)
    std::fprintf(out, "Simple soil moisture mass balance =             %19.6lf percent \n\n",
                 s.soil_simple_error);
}

// The errors here are residuals in m3, not percentages, and a positive one means water that cannot
// be accounted for.
void write_lake_and_dike_lines(const model_state &s, const run_terms &t, std::FILE *out) {
  if (t.olakes) {
    std::fprintf(out, "Volume of flow into overland lakes:             %14.2lf\n", t.olake_in);
    std::fprintf(out, "Volume of flow from overland lakes:             %14.2lf\n", t.olake_out);
    std::fprintf(out, "Volume of evaporation from lakes:               %14.2lf\n", t.lake_evap);
    std::fprintf(out, "Overland lake mass bal error m^3:               %14.2lf\n\n",
                 s.olake_mass_error);
  }
  if (t.lakes)
    std::fprintf(out, "Perennial lake mass bal error m^3=              %14.2lf\n\n",
                 s.lake_mass_error);
  // Computed on the spot from the state rather than stored beforehand like the two lake errors.
  if (t.pipes)
    std::fprintf(out, "Subsurface drain mass bal error m^3=            %14.2lf\n\n",
                 drain_balance_error(s));
  // The dike report needs both inputs. Leaving here ends the function, so output meant for every
  // run has to go above this line.
  if (!(s.run_params.dike_map_given && s.run_params.lowspot_file_given)) return;
  std::fprintf(out, "You specifed overland dikes and lowspots \n");
  std::fprintf(out, "The following cells experienced flow from over the embankment \n");
  std::fprintf(out, "If no cells are listed then there was no flow overtopping the dike \n");
  std::fprintf(out, "Check the 'maskmap' to see the location of these cells \n");
  // Without the flag array the heading still prints and no cell follows, which looks the same as a
  // run without overtopping. Cells count from 1, and only a flag of exactly 1 is listed.
  if (s.low_spot_flow_cell != nullptr)
    for (int i = 1; i <= s.num_cells; ++i)
      if (s.low_spot_flow_cell[i] == 1) std::fprintf(out, "Dike Overtopped in cell:  %d \n", i);
  std::fprintf(out, "\n");
}
