// Opening of the run files: open_run_files opens, in one fixed order, every
// input file a project card names for a later reader and every fixed output
// file of the run. The first file that will not open ends it with its role
// text and name in global_error. Once the summary file is open, error_log
// points at it, so every later message is echoed there.
#include "output/output.h"

#include <cstdio>
#include <iterator>
#include <string>

#include "model/model_state.h"

namespace {

// Positions of the mapping-table checks in table_present (check order).
constexpr int has_roughness = 0;
// Position 1 has no constant because no row here depends on it. The numbers must stay in step with
// whatever fills table_present.
constexpr int has_interception = 2;
constexpr int has_retention = 3;
constexpr int has_ga_infiltration = 4;
constexpr int has_ga_moisture = 5;
constexpr int has_multi_layer = 6;
constexpr int has_richards_havercamp = 7;
constexpr int has_richards_brooks = 8;
constexpr int has_evapotranspiration = 9;

// Error code that row raises by default; some location and series outputs pass 48 to 51 instead.
constexpr int open_code = 4;
constexpr const char *evap_out_name = "evap_out";

// Carries what the open_* functions share, so that each takes one argument. It holds references to
// the state and its parameters, hence it must not outlive them; open_run_files builds one on its
// stack for the length of the call.
struct opener {
  model_state &s;
  const run_params_values &rp;
  int model;       // infiltration model 0..4
  bool gw;         // saturated groundwater on
  bool explicit_;  // explicit channel routing

  bool has(int check) const { return s.table_present[check] != 0; }

  // Opens one row's file; a failure stores the role and name and stops.
  bool row(guarded_file &file, const char *name, const char *mode, const char *role,
           int code = open_code, const char *stored_name = nullptr) const {
    // On success the file stays open in its state member for the later reader or writer.
    if (file.open(name, mode)) return true;
    // stored_name replaces the opened name in the error record only; the file tried is still
    // `name`.
    raise_error(code, role, stored_name != nullptr ? stored_name : name);
    global_error.error_flag = 1;
    return false;
  }
  // A row the mapping table may stand in for: its failure counts only without the table.
  bool row_unless(bool supplied, guarded_file &file, const char *name, const char *role) const {
    // The open is tried even when the table can stand in, and its result is dropped. A true return
    // therefore does not mean that the file is open: whoever reads it later must test that first.
    if (supplied) {
      file.open(name, "r");
      return true;
    }
    return row(file, name, "r", role);
  }
};

// These four rows depend on no card flag, so a run cannot pass this point without all of them.
bool open_fixed_files(const opener &o) {
  model_state &s = o.s;
  if (!o.row(s.mask_file, o.rp.watershed_mask, "r", "watershed mask")) return false;
  if (!o.row(s.elevation_file, o.rp.elevation, "r", "elevation data")) return false;
  if (!o.row(s.summary_file, o.rp.summary, "w", "output summary")) return false;
  // error_log receives the address of the handle member, not the handle itself, so the state must
  // stay in place for as long as messages are echoed. A failure in the two rows above comes before
  // this link is made.
  error_log = &s.summary_file.file;
  return o.row(s.outlet_hydro_file, o.rp.outlet_hydro, "w", "output hydrograph");
}

// In each pair the location list is opened first. Mode "w" empties an existing file, so a missing
// list ends the run files before the earlier output is touched.
bool open_overland_points(const opener &o) {
  model_state &s = o.s;
  const run_params_values &rp = o.rp;
  if (rp.overland_depths_given) {
    if (!o.row(s.overland_depth_location_file, rp.overland_depth_location, "r",
               "overland depth locations") ||
        !o.row(s.overland_depths_file, rp.overland_depths, "w", "overland depth output"))
      return false;
  }
  if (rp.overland_wse_given) {
    if (!o.row(s.overland_wse_location_file, rp.overland_wse_location, "r",
               "overland wse locations") ||
        !o.row(s.overland_wse_file, rp.overland_wse, "w", "overland depth output"))
      return false;
  }
  return true;
}

// Must run before open_layered_soil_files, which looks at whether the water table and aquifer
// bottom are already open. Without groundwater nothing is tried here and true is returned.
bool open_groundwater_files(const opener &o) {
  model_state &s = o.s;
  const run_params_values &rp = o.rp;
  if (!o.gw) return true;
  if (!o.row(s.gw_boundary_file, rp.gw_boundfile, "r", "groundwater boundary")) return false;
  if (rp.gw_well_level_given) {
    if (!o.row(s.well_location_file, rp.out_well_location, "r", "well location") ||
        !o.row(s.well_level_file, rp.gw_well_level, "w", "well level output"))
      return false;
  }
  if (rp.gw_hycond_map_given &&
      !o.row(s.gw_hycond_file, rp.gw_hycond_map, "r", "groundwater hycond"))
    return false;
  if (rp.gw_porosity_map_given &&
      !o.row(s.gw_porosity_file, rp.gw_porosity_map, "r", "groundwater porosity"))
    return false;
  // Model 4 leaves its water table and aquifer bottom to open_layered_soil_files; the other models
  // need them opened here.
  if (o.model == 4) return true;
  if (rp.water_table_given && !o.row(s.water_table_file, rp.water_table, "r", "water table"))
    return false;
  return o.row(s.aquifer_bottom_file, rp.aquifer_bottom, "r", "aquifer bottom");
}

// Reached only through open_layered_soil_files, so models 0 and 1 make no such file. The name is
// fixed and relative, so a second run in the same directory overwrites the first one's file.
bool open_evap_summary(const opener &o) {
  guarded_file &f = o.s.evap_out_file;
  if (!o.row(f, evap_out_name, "w", "evaporation output")) return false;
  std::fputs(
      "yr/mo/day  hour     avg_theta    avg_pot      avgetrate    avgfav      avgbottomfav  CFGI  "
      "       temp(C)  ",
      f.file);
  // The header line is still unfinished here, so models 2 and 3 can add their two layer columns
  // before the newline closes it.
  if (o.model == 2 || o.model == 3) std::fputs(" avg_theta_L1  avg_theta_L2", f.file);
  std::fputc('\n', f.file);
  return true;
}

// Soil files of the layered and Richards models (2, 3, 4).
bool open_layered_soil_files(const opener &o) {
  model_state &s = o.s;
  const run_params_values &rp = o.rp;
  if (o.model < 2 || o.model > 4) return true;
  // Works on a local copy, since the name may have to be derived and the parameters are read-only
  // here. An empty card text is replaced by a name made from the mapping table and the Richards
  // option.
  char soil_map[file_name_size];
  copy_text(soil_map, rp.soil_type_map);
  if (soil_map[0] == '\0')
    richards_index_map_name(rp.mapping_table, rp.richards_c_option, soil_map);
  // The two soil files must open only when no table can replace them. Model 4 with
  // table_present[7] = 0 and [8] = 1 gives false, as one Richards table is enough; with both 0 it
  // gives true. Model 2 matches neither line, so for it a file that will not open is passed over.
  const bool required =
      (o.model == 4 && !o.has(has_richards_havercamp) && !o.has(has_richards_brooks)) ||
      (o.model == 3 && !o.has(has_multi_layer));
  if (!o.row_unless(!required, s.soil_type_file, soil_map, "soil type")) return false;
  if (!o.row_unless(!required, s.soil_layer_input_file, rp.soil_layer_input_file,
                    "multi-layer soil table"))
    return false;
  // With groundwater on, models 2 and 3 arrive with this file already open, and the test keeps it
  // from being opened twice. Model 4, or a run that gives a water table without groundwater, opens
  // it here.
  if (rp.water_table_given && !s.water_table_file.is_open() &&
      !o.row(s.water_table_file, rp.water_table, "r", "water table"))
    return false;
  // Same guard as for the water table, but the file is needed only with groundwater on.
  if (o.gw && !s.aquifer_bottom_file.is_open() &&
      !o.row(s.aquifer_bottom_file, rp.aquifer_bottom, "r", "aquifer bottom"))
    return false;
  return open_evap_summary(o);
}

// Green-Ampt soil maps (models 1 and 2).
bool open_green_ampt_files(const opener &o) {
  model_state &s = o.s;
  const run_params_values &rp = o.rp;
  if (o.model != 1 && o.model != 2) return true;
  // One table check covers the conductivity, capillary, porosity, pore index and residual
  // saturation maps; moisture has a check of its own.
  const bool infil = o.has(has_ga_infiltration);
  // A mapping table card alone is enough to try the moisture map. If that table has no moisture
  // part, table_present[5] is 0 and the map must open, even when no moisture card was given.
  if ((rp.moisture_given || rp.mapping_table_given) &&
      !o.row_unless(o.has(has_ga_moisture), s.moisture_file, rp.moisture, "soil moisture"))
    return false;
  if (rp.conductivity_given && !o.row_unless(infil, s.conductivity_file, rp.conductivity, "Ks"))
    return false;
  if (rp.capillary_given && !o.row_unless(infil, s.capillary_file, rp.capillary, "Hc"))
    return false;
  if (rp.porosity_given && !o.row_unless(infil, s.porosity_file, rp.porosity, "soil porosity"))
    return false;
  // Model 1 is done here; the pore index and residual saturation maps are for model 2 only.
  if (o.model != 2) return true;
  if (rp.pore_index_given &&
      !o.row_unless(infil, s.pore_index_file, rp.pore_index, "pore dist. index"))
    return false;
  return !rp.residual_sat_given ||
         o.row_unless(infil, s.residual_sat_file, rp.residual_sat, "residual saturation");
}

bool open_long_term_files(const opener &o) {
  model_state &s = o.s;
  const run_params_values &rp = o.rp;
  if (!rp.long_term) return true;
  // No table stands in for the hydromet data, so every long-term run must have this file.
  if (!o.row(s.hmet_input_file, rp.hmet_file, "r", "hydromet data")) return false;
  if (rp.hmet_orog_gages_given &&
      !o.row(s.orog_temp_file, rp.hmet_orog_gages, "r", "orog met data"))
    return false;
  const bool et = o.has(has_evapotranspiration);
  if (rp.albedo_given && !o.row_unless(et, s.albedo_file, rp.albedo, "albedo")) return false;
  // The albedo map above is tried for either evapotranspiration choice; the vegetation maps below
  // only when et_calc_penman is set.
  if (!rp.et_calc_penman) return true;
  if (rp.vheight_given && !o.row_unless(et, s.vheight_file, rp.vheight, "veg. height"))
    return false;
  if (rp.tcoeff_given && !o.row_unless(et, s.tcoeff_file, rp.tcoeff, "trans. coeff")) return false;
  if (rp.canopy_given && !o.row_unless(et, s.canopy_file, rp.canopy, "canopy resist."))
    return false;
  return !rp.wilting_point_given ||
         o.row_unless(et, s.wilting_point_file, rp.wilting_point, "wilting point");
}

bool open_surface_files(const opener &o) {
  model_state &s = o.s;
  const run_params_values &rp = o.rp;
  if (s.precip_params.precip_mode == 1 &&
      !o.row(s.raingage_file, s.precip_params.precip_file, "r", "raingage data"))
    return false;
  if (o.explicit_ && !o.row(s.grid_stream_file, rp.stream_cell, "r", "grid-stream connectivity"))
    return false;
  // The interception coefficient card decides for both files; the storage capacity has no flag
  // tested here.
  if (rp.interception_coeff_given) {
    const bool table = o.has(has_interception);
    if (!o.row_unless(table, s.storage_capacity_file, rp.storage_capacity,
                      "interception storage") ||
        !o.row_unless(table, s.interception_coeff_file, rp.interception_coeff,
                      "interception coeff."))
      return false;
  }
  if (rp.overland_lake_map_given) {
    if (!o.row(s.olake_map_file, rp.overland_lake_map, "r", "overland lake map") ||
        !o.row(s.olake_data_file, rp.overland_lake_file, "r", "overland lake data"))
      return false;
  }
  // A card given with an empty name counts as not given, so no open is tried on it.
  if (rp.reten_depth_given && rp.reten_depth[0] != '\0' &&
      !o.row_unless(o.has(has_retention), s.reten_depth_file, rp.reten_depth, "retention depth"))
    return false;
  // Without a roughness card the map is still tried when the Manning card is absent too and the
  // table has roughness. In that case has(0) is true, so a map that will not open does no harm.
  // With a Manning card and no roughness card the map is skipped.
  const bool roughness = rp.roughness_given || (!rp.manning_n_given && o.has(has_roughness));
  return !roughness ||
         o.row_unless(o.has(has_roughness), s.roughness_file, rp.roughness, "Manning roughness");
}

// The two files of a channel hot start: card text + ".dht" and + ".qht".
bool open_hotstart_pair(const opener &o, const char *card_text, const char *mode,
                        guarded_file &depth, guarded_file &flow) {
  // A card text of "run1" gives "run1.dht" and "run1.qht". The strings are named locals so that
  // the c_str() pointers hold through both calls.
  const std::string depth_name = std::string(card_text) + ".dht";
  const std::string flow_name = std::string(card_text) + ".qht";
  return o.row(depth, depth_name.c_str(), mode, "channel depth") &&
         o.row(flow, flow_name.c_str(), mode, "channel discharge");
}

bool open_channel_and_hotstart_files(const opener &o) {
  model_state &s = o.s;
  const run_params_values &rp = o.rp;
  if (o.explicit_) {
    if (!o.row(s.chan_input_file, rp.channel_input, "r", "channel input")) return false;
    // Either card opens the outgoing pair. write_chan_hotstart and write_chan_depth_table test
    // these handles at the run's end and write nothing when they are null. The pair is emptied
    // here, before the incoming pair is opened below, so the two cards must name different files.
    if ((rp.write_chan_hotstart || rp.explic_backwater) &&
        !open_hotstart_pair(o, rp.chan_hotstart_out, "w", s.chan_hotstart_depth_out_file,
                            s.chan_hotstart_flow_out_file))
      return false;
  }
  // write_ov_hotstart closes this file, if it is still open, before it writes the depths for a
  // later run; write_sm_hotstart does the same for the soil moisture file.
  if (rp.read_ov_hotstart_given &&
      !o.row(s.ov_hotstart_file, rp.read_ov_hotstart, "r", "overland hotstart"))
    return false;
  // Only mode 1 takes init_swe_depth as the name of a file.
  if (rp.init_swe_depth_mode == 1 &&
      !o.row(s.swe_hotstart_file, rp.init_swe_depth, "r", "SWE input hotstart"))
    return false;
  if (rp.read_sm_hotstart_given &&
      !o.row(s.sm_hotstart_file, rp.read_sm_hotstart, "r", "soil moisture hotstart"))
    return false;
  return !(o.explicit_ && (rp.read_chan_hotstart || rp.explic_hotstart)) ||
         open_hotstart_pair(o, rp.chan_hotstart_in, "r", s.chan_hotstart_file,
                            s.chan_hotstart_flow_file);
}

// The flag of the input card decides for both files: once it is set, the output must open as well,
// whatever its own card says. A failed input reports the default code, a failed output code 51.
bool open_location_pair(const opener &o, int given, guarded_file &in, const char *in_name,
                        const char *in_role, guarded_file &out, const char *out_name,
                        const char *out_role) {
  if (!given) return true;
  return o.row(in, in_name, "r", in_role) && o.row(out, out_name, "w", out_role, 51);
}

bool open_location_files(const opener &o) {
  model_state &s = o.s;
  const run_params_values &rp = o.rp;
  if (!open_location_pair(o, rp.in_hyd_location_given, s.hyd_location_file, rp.in_hyd_location,
                          "hydrograph location", s.hyd_location_out_file, rp.out_hyd_location,
                          "out hydrograph file") ||
      !open_location_pair(o, rp.in_gwflux_location_given, s.gwflux_location_file,
                          rp.in_gwflux_location, "groundwater flux location",
                          s.gwflux_location_out_file, rp.out_gwflux_location,
                          "out groundwater flux file") ||
      !open_location_pair(o, rp.in_celldepdis_location_given, s.cell_location_file,
                          rp.in_celldepdis_location, "dep dis cell location",
                          s.cell_location_out_file, rp.out_celldepdis_location,
                          "out cell dep dis file"))
    return false;
  if (rp.sig_outlet_hydro_given &&
      !o.row(s.sig_outlet_hydro_file, rp.sig_outlet_hydro, "w", "optional 6 digit hydrograph"))
    return false;
  if (rp.superlink_junc_location_given &&
      !o.row(s.sjunc_location_file, rp.superlink_junc_location, "r", "superjunction location"))
    return false;
  // On failure the error record holds the output's name in the place of the role, and the location
  // file's name as the stored name. The superlink node flow file below does the same.
  if (rp.superlink_junc_flow_given &&
      !o.row(s.sjunc_flow_file, rp.superlink_junc_flow, "w", rp.superlink_junc_flow, 51,
             rp.superlink_junc_location))
    return false;
  if (rp.superlink_node_location_given &&
      !o.row(s.slnode_location_file, rp.superlink_node_location, "r", "superlink node location"))
    return false;
  return !rp.superlink_node_flow_given ||
         o.row(s.slnode_flow_file, rp.superlink_node_flow, "w", rp.superlink_node_flow, 51,
               rp.superlink_node_location);
}

bool open_series_files(const opener &o) {
  model_state &s = o.s;
  const run_params_values &rp = o.rp;
  if (rp.lake_output_given && !o.row(s.lake_output_file, rp.lake_output, "w", "lake output"))
    return false;
  // The rows hold references, so opening one fills the member of the state itself. The codes
  // differ by row: 50 for the first, 49 for the other two.
  const struct {
    int given;
    guarded_file &file;
    const char *name;
    int code;
  } location_outputs[] = {
      {rp.out_dep_location_given, s.dep_location_out_file, rp.out_dep_location, 50},
      {rp.out_con_location_given, s.con_location_out_file, rp.out_con_location, 49},
      {rp.out_mass_location_given, s.mass_location_out_file, rp.out_mass_location, 49}};
  for (const auto &out : location_outputs)
    if (out.given && !o.row(out.file, out.name, "w", out.name, out.code, rp.in_hyd_location))
      return false;
  if (rp.in_theta_location_given) {
    if (!o.row(s.theta_location_file, rp.in_theta_location, "r", "in_theta location")) return false;
    // The stored text tells which card failed: an output "theta.txt" is recorded as "theta.txt
    // (out_theta_location_file)", with the input's name as the role.
    const std::string stored = std::string(rp.out_theta_location) + " (out_theta_location_file)";
    if (!o.row(s.theta_location_out_file, rp.out_theta_location, "w", rp.in_theta_location, 48,
               stored.c_str()))
      return false;
  }
  return true;
}

bool open_linknode_files(const opener &o) {
  model_state &s = o.s;
  const run_params_values &rp = o.rp;
  // Files are opened in row order. The pipe rows need both the storm sewer card and their own, so
  // a pipe card alone opens nothing.
  const struct {
    int given;
    guarded_file &file;
    const char *name;
    const char *role;
  } outputs[] = {
      {rp.chan_depth_given, s.chan_depth_file, rp.chan_depth, "output channel depth"},
      {rp.chan_discharge_given, s.chan_discharge_file, rp.chan_discharge,
       "output channel discharge"},
      {rp.chan_stage_given, s.chan_stage_file, rp.chan_stage, "output channel stage"},
      {rp.chan_velocity_given, s.chan_velocity_file, rp.chan_velocity, "output channel velocity"},
      {rp.flood_stream_given, s.flood_stream_file, rp.flood_stream, "output flood stream stage"},
      {rp.chan_sed_flux_given, s.chan_sed_flux_file, rp.chan_sed_flux, "output stream_sed_flux"},
      {rp.storm_sewer_given && rp.pipe_head_given, s.pipe_head_file, rp.pipe_head,
       "superlink head"},
      {rp.storm_sewer_given && rp.pipe_tile_given, s.pipe_tile_file, rp.pipe_tile,
       "superlink tile"},
      {rp.storm_sewer_given && rp.pipe_flow_given, s.pipe_flow_file, rp.pipe_flow,
       "superlink flow"}};
  // Index of the first row after the sediment flux file, here the pipe head. A row added or
  // removed above that point must change this number too.
  constexpr int before_nutrients = 6;  // the nutrient files follow the sediment flux file
  for (int k = 0; k < static_cast<int>(std::size(outputs)); ++k) {
    // Tested before the row's own flag, so the nutrient files are opened even when no pipe head is
    // wanted. A null vqt skips them.
    if (k == before_nutrients && s.vqt != nullptr) {
      open_nutrient_series_files(s);
      // The call's outcome is read from global_error, so an error still standing there from
      // earlier would also stop the opening at this point.
      if (global_error.code != 0 || global_error.error_flag) return false;
    }
    const auto &out = outputs[k];
    if (out.given && !o.row(out.file, out.name, "w", out.role)) return false;
  }
  return !rp.contam_map_given || o.row(s.contam_map_file, rp.contam_map, "r", "contam");
}

}  // namespace

// Returns nothing: the caller learns of a failure from global_error. Files opened before the
// failure are not closed here.
void open_run_files(model_state &state) {
  const run_params_values &rp = state.run_params;
  // The values follow the member order of opener. Groundwater counts as on only when both the
  // simulation and a water table are given, and only channel routing 3 counts as explicit.
  const opener o{state, rp, state.grid_time_params.infiltration_model,
                 rp.gw_simulation != 0 && rp.water_table_given != 0,
                 state.grid_time_params.channel_routing == 3};
  // The || chain fixes the order and stops at the first false, so no later group is tried after a
  // failure. Moving a group changes which missing file is reported first.
  if (!open_fixed_files(o) || !open_overland_points(o) || !open_groundwater_files(o) ||
      !open_layered_soil_files(o) || !open_green_ampt_files(o) || !open_long_term_files(o) ||
      !open_surface_files(o) || !open_channel_and_hotstart_files(o) || !open_location_files(o) ||
      !open_series_files(o))
    return;
  // The result can be dropped because nothing follows; a failure is already in global_error.
  open_linknode_files(o);
}
