// Run parameters into the model state: read_run_params reads the project file
// and turns the card values into the model-state members the rest of the run
// reads (switches derived from choice cards, conditional copies, conversions,
// file names with fixed endings, the start date of uniform rain);
// print_startup_info writes the start-up block of the summary file;
// run_params::~run_params.
#include "input/input.h"

#include <cstdio>
#include <cstring>

#include "input/run_params_copies.h"
#include "model/model_state.h"

namespace {

// Turns the parsed project cards into the switches, paths and start values of the model state.
// After the file is read and its dates are checked, a chain of take_ functions fills the state,
// each covering one subject. Their order matters: the mapping tables are checked before the
// surface and soil switches, which look at the resulting table_present flags. Most choices follow
// one pattern, clearing a group of switches and then setting those that match the card value.
// Failures are reported through the shared global_error state, and the steps that compose file
// names also return false to end the chain.
constexpr int map_type_hvcf = 4;             // map form this program cannot write
constexpr double min_event_min_q = 0.00001;  // m3/s; a smaller cutoff takes the default
constexpr double default_event_min_q = 0.05;
constexpr double default_uniform_moisture = 0.15;
constexpr double m_to_cm = 100.0;

// Used before and after the project file is read. The first call sees the super_quiet value the
// state already had, the second the value from the project.
bool console_lines(const model_state &s) {
  return global_run_control.process_index == 0 && s.super_quiet != 1 && s.optimiser_mode != 1;
}

constexpr int last_year = 9999;

// A calendar date and time of day; every fourth year is a leap year, as for
// the clock.
bool is_date(int year, int month, int day, int hour, int minute) {
  // The month is tested before it indexes days_per_month, so an invalid month never reaches the
  // array.
  if (year < 1 || year > last_year || month < 1 || month > 12) return false;
  // 29 February 2024 passes and 29 February 2023 fails, because 2023 leaves 3 when divided by 4.
  // Under this rule 1900 also has 29 days in February, unlike in the Gregorian calendar.
  const int days = month == 2 ? (year % 4 == 0 ? 29 : 28) : days_per_month[month];
  return day >= 1 && day <= days && hour >= 0 && hour <= 23 && minute >= 0 && minute <= 59;
}

// The start and end dates, when given, must be dates: month 13 or day 45
// would become another day without a word. A start date of only zeros is
// the relative time 0 of a run without one.
bool dates_ok(const grid_time_params &g, const char *path) {
  // One nonzero part is enough to count as a given date, so 2003 0 0 is tested and refused for its
  // month.
  const bool start_given = g.start_year != 0 || g.start_month != 0 || g.start_day != 0;
  // The time is passed as 0 0 so that a bad hour or minute is reported by the next test, under its
  // own card.
  if (start_given && !is_date(g.start_year, g.start_month, g.start_day, 0, 0)) {
    raise_explained(
        "Error: the start date %d %d %d (card start_date) is not a date (project file %s).\n",
        g.start_year, g.start_month, g.start_day, path);
    return false;
  }
  // Without a start date, 1 1 1 takes its place, so this test can fail on the time alone.
  if (!is_date(start_given ? g.start_year : 1, start_given ? g.start_month : 1,
               start_given ? g.start_day : 1, g.start_hour, g.start_minute)) {
    raise_explained(
        "Error: the start time %d %d (card start_time) is not a time of day (project file %s).\n",
        g.start_hour, g.start_minute, path);
    return false;
  }
  // The end date counts as given by its year alone, the same condition that take_run_controls uses
  // to set end_time_given.
  if (g.end_year != 0 && !is_date(g.end_year, g.end_month, g.end_day, g.end_hour, g.end_minute)) {
    raise_explained(
        "Error: the end time %d %d %d %d %d (card end_time) is not a date and time (project file "
        "%s).\n",
        g.end_year, g.end_month, g.end_day, g.end_hour, g.end_minute, path);
    return false;
  }
  return true;
}

// dst = prefix + text + suffix; false (an explained error) when it does not fit.
bool compose_name(char (&dst)[file_name_size], const char *prefix, const char *text,
                  const char *suffix, const char *card) {
  const int n = std::snprintf(dst, file_name_size, "%s%s%s", prefix, text, suffix);
  // snprintf returns the length the full name needs, without the closing zero. A result equal to
  // file_name_size therefore means the name was cut: a buffer of 8 holds 7 characters. The
  // destination is then emptied so that no shortened path can be opened later.
  if (n >= 0 && n < file_name_size) return true;
  dst[0] = '\0';
  raise_explained("Error: the file name of the project card %s is longer than %d characters.\n",
                  card, file_name_size - 1);
  return false;
}

// Opens the shared q5_inflow_output for writing and puts the column headings in, so later rows can
// follow directly.
void open_q5_inflow(const model_state &s) {
  if (!q5_inflow_output.open(s.run_params.q5_input, "w")) {
    raise_error(4, "Q5 inflow", s.run_params.q5_input);
    return;
  }
  std::fprintf(q5_inflow_output.file, "  output from %s\n", "TOLVA");
  std::fprintf(q5_inflow_output.file, "\n");
  std::fprintf(q5_inflow_output.file, "    JDAY     QIN\n");
}

// Steps before the map form test: end time, nutrients, Q5, flood outputs.
void take_run_controls(model_state &s) {
  run_params &p = s.run_params;
  const grid_time_params &g = s.grid_time_params;
  if (p.pause) pause_flag = 1;
  if (g.end_year != 0) {
    s.end_time_given = 1;
    // The end time is kept as a Julian date with 0 seconds, the same form that sim_time takes for
    // uniform rain.
    s.end_time_jd = julian_date(g.end_year, g.end_month, g.end_day, g.end_hour, g.end_minute, 0.0);
  }
  s.nutrients_on = p.nutrients;
  if (s.nutrients_on) {
    // The model state owns the module from here on.
    s.vqt = p.nutrient_model;
    // Clearing the pointer keeps the destructor of run_params from deleting a module that the
    // model state still uses. With nutrients off, the pointer stays put and the destructor frees
    // it.
    p.nutrient_model = nullptr;
  }
  // This points into the state's own run_params, so it stays valid only as long as that object
  // lives and is not moved.
  if (p.q5_input_given || p.q5_fluxes) s.q5_params = &p;
  // The map type is tested here already, because read_run_params refuses this form right
  // afterwards and the run should not leave a new Q5 file behind.
  if (p.q5_input_given && g.map_type != map_type_hvcf) open_q5_inflow(s);
  s.ov_boundary_on = p.ov_boundary;
  s.xy_ov_depth_input_on = p.xy_ov_depth_input;
  if (p.flood_grid_given) {
    s.max_depth_on = 1;
    copy_text(s.flood_grid_path, p.flood_grid);
  }
  if (p.flood_stream_given) {
    s.flood_stream_on = 1;
    copy_text(s.flood_stream_path, p.flood_stream);
  }
  if (p.flush_buffer_given) {
    s.flush_buffer_on = 1;
    s.flush_buffer = p.flush_buffer;
  }
}

// Copies each path before checking it, because the checks work on the copy in the state. The
// table_present flags handed to the first check decide many switches in the functions that follow.
void take_mapping_tables(model_state &s) {
  const run_params &p = s.run_params;
  s.use_mapping_table = p.mapping_table_given;
  if (s.use_mapping_table) {
    copy_text(s.mapping_table_path, p.mapping_table);
    check_mapping_tables(s.mapping_table_path, s.table_present, s.optimiser_mode);
  }
  s.use_st_mapping_table = p.st_mapping_table_given;
  if (s.use_st_mapping_table) {
    copy_text(s.st_mapping_table_path, p.st_mapping_table);
    check_stream_mapping_table_file(s.st_mapping_table_path, s.st_table_present, s.optimiser_mode);
  }
}

// Overland, weather, evapotranspiration and calibration switches.
void take_surface_switches(model_state &s) {
  const run_params &p = s.run_params;
  const int *table = s.table_present;
  if (p.ov_con_trans == 1) {
    // Overland transport turns on the general con_trans_on switch; take_channel_choice can turn it
    // on for channels too, and neither function clears it.
    s.ov_con_inputs_on = 1;
    s.con_trans_on = 1;
  }
  // When a uniform Manning value is given, only a roughness map can turn on distributed roughness;
  // the mapping table is then ignored. Without that value, either the map or the table is enough.
  s.roughness_on =
      p.manning_n_given ? p.roughness_given : (p.roughness_given || table[table_check::roughness]);
  if (p.snow_darcy_given) s.snow_darcy = p.snow_darcy;
  if (p.snow_reynolds_given) s.snow_reynolds = p.snow_reynolds;
  s.lakes_on = 0;
  s.wetlands_on = table[table_check::wetlands];
  if (p.hmet_surfaways || p.hmet_samson || p.hmet_zan || p.hmet_ascii || p.hmet_ascii_pet)
    copy_text(s.hmet_file_path, p.hmet_file);
  // One evapotranspiration table can stand in for five separate maps, so its flag is combined with
  // the card of each.
  const int et_table = table[table_check::evapotranspiration];
  s.albedo_on = p.albedo_given || et_table;
  s.vheight_on = p.vheight_given || et_table;
  s.tcoeff_on = p.tcoeff_given || et_table;
  s.canopy_on = p.canopy_given || et_table;
  s.wilting_point_on = p.wilting_point_given || et_table;
  // A cutoff of 0 becomes 0.05 m3/s, while exactly 0.00001 is kept because the comparison is
  // strict.
  s.event_min_q = p.event_min_q < min_event_min_q ? default_event_min_q : p.event_min_q;
  // The project gives these depths in metres and the state holds them in centimetres: 0.5 becomes
  // 50.
  s.soil_moist_depth_cm = p.soil_moist_depth * m_to_cm;
  s.top_layer_depth_cm = p.top_layer_depth * m_to_cm;
  s.mixing_layer_depth_cm = p.mixing_layer_depth * m_to_cm;
  s.calib_run = p.optimize_given;
  if (p.optimize_given) copy_text(s.optimize_path, p.optimize);
  s.calib_sediment = p.optimize_sed;
  s.sediment_control.on = p.soil_erosion_given;
  s.adjust_channel_bed_on = p.adjust_channel_bed;
}

void take_channel_choice(model_state &s) {
  const run_params &p = s.run_params;
  // Clearing first means that a routing value without a case below leaves channel routing off
  // altogether.
  s.mesh_routing = s.drain_routing = s.chan_routing_on = s.drain_mode = 0;
  s.chan_flag_a = s.chan_flag_b = s.chan_flag_c = s.chan_flag_d = s.chan_flag_e = 0;
  switch (s.grid_time_params.channel_routing) {
    case 3:
      s.chan_routing_on = 1;
      break;
    // Values 2 and 5 both select drain routing and differ only in drain_mode.
    case 2:
      s.drain_routing = 1;
      s.drain_mode = 1;
      break;
    case 5:
      s.drain_routing = 1;
      break;
    case 4:
      s.mesh_routing = 1;
      break;
    default:
      break;
  }
  // From here on the settings belong to explicit channel routing, value 3; the other choices leave
  // them untouched.
  if (!s.chan_routing_on) return;
  s.explicit_channels_on = 1;
  copy_explicit_channel_values(s);
  s.m_lake_option = 0;
  // Two cards can ask for the same hot start, one for writing and one for reading, and either of
  // each pair is enough.
  s.write_chan_hotstart_on = p.explic_backwater || p.write_chan_hotstart ? 1 : 0;
  s.read_chan_hotstart_on = p.explic_hotstart || p.read_chan_hotstart ? 1 : 0;
  if (p.chan_con_trans == 1) s.con_trans_on = 1;
}

// Sets the infiltration model and the soil maps it needs. The infiltration switches must come
// first, since the Green-Ampt table flag further down depends on them.
void take_soil_choices(model_state &s) {
  const run_params &p = s.run_params;
  s.green_ampt_on = s.inf_redist_on = s.richards_on = s.layered_soil_on = 0;
  switch (s.grid_time_params.infiltration_model) {
    case 1:
      s.green_ampt_on = 1;
      break;
    case 2:
      s.inf_redist_on = 1;
      s.soil_moist_on = 1;
      // Redistribution is continuous unless the project card opts out, so the sense of the card is
      // inverted here.
      s.inf_redist_continuous = p.no_cont_inf_redist == 0 ? 1 : 0;
      break;
    case 3:
      s.layered_soil_on = 1;
      s.soil_moist_on = 1;
      break;
    case 4:
      s.richards_on = 1;
      break;
    default:
      break;
  }
  // With a mapping table, moisture counts as available whether or not a moisture map is given.
  s.moisture_on = s.use_mapping_table ? 1 : p.moisture_given;
  s.moisture_uniform_on = 0;
  if (p.water_table_given) copy_groundwater_values(s);

  s.sacramento_on = p.sacramento_given;
  if (s.sacramento_on) {
    s.topo_index_on = p.topo_index;
    // The default switch is the opposite of the topographic index switch, so exactly one of them
    // is on; the conceptual groundwater block below does the same.
    s.sacramento_topo_default = p.topo_index ? 0 : 1;
    copy_text(s.sacramento_path, p.sacramento);
  }
  s.cgw_on = p.conceptual_gw_given;
  if (s.cgw_on == 1) {
    s.topo_index_cgs_on = p.topo_index_cgs;
    s.conceptual_gw_topo_default = p.topo_index_cgs ? 0 : 1;
    copy_text(s.conceptual_gw_path, p.conceptual_gw);
  }

  // The Green-Ampt table serves these maps only where an infiltration model
  // or a long-term run reads them.
  const int table = s.green_ampt_on || s.inf_redist_on || s.long_term
                        ? s.table_present[table_check::green_ampt_infiltration]
                        : 0;
  // A map given by its own card always counts; the table adds to it and never turns a map off.
  s.conductivity_on = p.conductivity_given || table;
  s.capillary_on = p.capillary_given || table;
  s.porosity_on = p.porosity_given || table;
  s.pore_index_on = p.pore_index_given || table;
  s.residual_sat_on = p.residual_sat_given || table;
}

// Sets up rain from a file or one uniform event. File rain leaves the clock and the event times
// alone, and a mode other than 0 or 1 leaves all the precipitation switches off.
void take_precipitation(model_state &s) {
  const precip_params &pp = s.precip_params;
  const grid_time_params &g = s.grid_time_params;
  s.uniform_rain = s.precip_from_file = s.precip_idw = s.precip_thiessen = 0;
  s.precip_radar = s.precip_gages = s.precip_rates = 0;
  if (pp.precip_mode == 1) {
    s.precip_from_file = 1;
    s.raining = 0;
    if (pp.rain_interpolation == 0) s.precip_idw = 1;
    if (pp.rain_interpolation == 1) s.precip_thiessen = 1;
    return;
  }
  if (pp.precip_mode != 0) return;
  s.uniform_rain = 1;
  s.rain_intensity = pp.rain_intensity;
  s.rain_duration = pp.rain_duration;
  s.cal_year = g.start_year;
  s.cal_month = g.start_month;
  s.cal_day = g.start_day;
  s.cal_hour = g.start_hour;
  s.cal_minute = g.start_minute;
  s.cal_second = 0;
  // Packs the time and date into decimal digits: 14:05 gives 1405, and 9 July 2003 gives (2003 *
  // 100 + 7) * 100 + 9 = 20030709.
  s.start_hhmm = g.start_hour * 100 + g.start_minute;
  s.start_yyyymmdd = (g.start_year * 100 + g.start_month) * 100 + g.start_day;
  s.event_start_date.year = g.start_year;
  s.event_start_date.month = g.start_month;
  s.event_start_date.day = g.start_day;
  s.event_start_date.hour = g.start_hour;
  s.event_start_date.minute = g.start_minute;
  s.raining = 1;
  s.sim_time =
      julian_date(g.start_year, g.start_month, g.start_day, g.start_hour, g.start_minute, 0.0);
  s.start_date_time = s.sim_time;
  // The one event of uniform rain; an event file makes its own table.
  if (s.event_time_table == nullptr) alloc_vector_named(&s.event_time_table, 1, "event_time_table");
  // The allocation may have failed, hence the second null test. The first event is due at the
  // start time itself, so rain begins with the run.
  if (s.event_time_table != nullptr) s.event_time_table[0] = s.sim_time;
  s.event_due_time = s.sim_time;
}

// Map form, output names and the closing values; false after an explained
// error.
bool take_outputs(model_state &s) {
  const run_params &p = s.run_params;
  const grid_time_params &g = s.grid_time_params;
  // The binary data set is a variant of the data set, so type 2 sets both switches.
  s.map_dataset_on = s.map_dataset_binary = s.map_grids_on = 0;
  if (g.map_type == 0) s.map_grids_on = 1;
  if (g.map_type == 1) s.map_dataset_on = 1;
  if (g.map_type == 2) s.map_dataset_on = s.map_dataset_binary = 1;
  // Without an infiltration model there is no rate to write, so the output stays off even if its
  // card is given.
  s.rate_of_infil_out = g.infiltration_model != 0 ? p.rate_of_infil_given : 0;
  copy_text(s.exchange_day_name, "data1");
  // One card value yields a depth and a flow file: run1 becomes run1.dht and run1.qht. The chain
  // stops at the first name that does not fit.
  if (!compose_name(s.chan_hotstart_in_depth_path, "", p.chan_hotstart_in, ".dht",
                    "chan_hotstart_in") ||
      !compose_name(s.chan_hotstart_in_flow_path, "", p.chan_hotstart_in, ".qht",
                    "chan_hotstart_in") ||
      !compose_name(s.chan_hotstart_out_flow_path, "", p.chan_hotstart_out, ".qht",
                    "chan_hotstart_out") ||
      !compose_name(s.chan_hotstart_out_depth_path, "", p.chan_hotstart_out, ".dht",
                    "chan_hotstart_out"))
    return false;
  s.daily_output.given = p.daily_output_given;
  copy_text(s.daily_output.name, p.daily_output);
  copy_text(s.daily_output_path, p.daily_output);
  if (p.nwsrfs_elev_snow_given == 1) copy_text(s.nwsrfs_elev_snow_path, p.nwsrfs_elev_snow);
  if (p.hmet_orog_gages_given == 1) copy_text(s.hmet_orog_gages_path, p.hmet_orog_gages);
  s.uniform_moisture_value = default_uniform_moisture;
  // The card value is used only when retention is switched on; otherwise 0 makes it have no
  // effect.
  s.retention = s.retention_on ? p.retention : 0.0;
  s.event_q_offset = 0.0;
  return true;
}

// Co-run model files live in the exchange folder.
struct exchange_name {
  char (run_params_values::*from)[file_name_size];
  char (model_state::*to)[file_name_size];
  const char *card;
};

// Files in both directions, to and from the other model, share this table. A further exchange file
// needs just a new row here, along with its two members.
constexpr exchange_name exchange_names[] = {
    {&run_params_values::quib, &model_state::quib_day_file_path, "quib"},
    {&run_params_values::moist_to_quib, &model_state::quib_moist_out_path, "moist_to_quib"},
    {&run_params_values::ksat_to_quib, &model_state::quib_ksat_out_path, "ksat_to_quib"},
    {&run_params_values::rough_to_quib, &model_state::quib_rough_out_path, "rough_to_quib"},
    {&run_params_values::poros_to_quib, &model_state::quib_poros_out_path, "poros_to_quib"},
    {&run_params_values::erosivity_to_quib, &model_state::quib_erosivity_out_path,
     "erosivity_to_quib"},
    {&run_params_values::crop_fact_to_quib, &model_state::quib_crop_fact_out_path,
     "crop_fact_to_quib"},
    {&run_params_values::net_erosion_to_quib, &model_state::quib_net_erosion_out_path,
     "net_erosion_to_quib"},
    {&run_params_values::moist_from_quib, &model_state::quib_moist_in_path, "moist_from_quib"},
    {&run_params_values::ksat_from_quib, &model_state::quib_ksat_in_path, "ksat_from_quib"},
    {&run_params_values::rough_from_quib, &model_state::quib_rough_in_path, "rough_from_quib"},
    {&run_params_values::erosivity_from_quib, &model_state::quib_erosivity_in_path,
     "erosivity_from_quib"},
    {&run_params_values::crop_fact_from_quib, &model_state::quib_crop_fact_in_path,
     "crop_fact_from_quib"},
    {&run_params_values::et_demand_from_quib, &model_state::quib_et_demand_in_path,
     "et_demand_from_quib"},
};

bool take_exchange_names(model_state &s) {
  for (const exchange_name &e : exchange_names)
    if (!compose_name(s.*e.to, "exchange/", s.run_params.*e.from, "", e.card)) return false;
  return true;
}

}  // namespace

// Deleting a null pointer does nothing, so this also holds after take_run_controls has handed the
// module over.
run_params::~run_params() {
  delete nutrient_model;
  delete[] nutrient_km_koc;
}

// The entry point of the chain. It returns early on an unopened file, a flagged error, a bad date,
// a refused map form or a name that is too long; the state is then only partly filled, so callers
// have to look at the error state before going on.
void read_run_params(const char *path, model_state &s) {
  if (!s.calib_run && console_lines(s))
    std::printf("reading run parameters from project file: %s\n", path);
  read_project_file(path, s.run_params, s.grid_time_params, s.precip_params, s.optimiser_mode);
  if (s.grid_time_params.project_open_failed) {
    raise_error(3);
    global_error.error_flag = 1;
    return;
  }
  if (global_error.error_flag || !dates_ok(s.grid_time_params, path)) return;
  take_run_controls(s);
  // Tested before the mapping tables are touched, so a refused run ends without checking them.
  if (s.grid_time_params.map_type == map_type_hvcf) {
    raise_error(5);
    global_error.error_flag = 1;
    return;
  }
  take_mapping_tables(s);
  copy_plain_card_values(s);
  take_surface_switches(s);
  take_channel_choice(s);
  take_soil_choices(s);
  take_precipitation(s);
  // The exchange names come first; if one fails, the output settings are not made either, and
  // super_quiet keeps its earlier value.
  if (!take_exchange_names(s) || !take_outputs(s)) return;
  s.super_quiet = s.run_params.super_quiet;
  if (console_lines(s)) std::printf("\nfinished reading project file\n");
}

// Does nothing without an open summary file. The replacement values are added only when
// replacement is on.
void print_startup_info(model_state &s, const char *path) {
  std::FILE *f = s.summary_file.file;
  if (f == nullptr) return;
  std::fprintf(f, "\n\n");
  std::fprintf(f, "_________TOLVA start-up information________\n");
  std::fprintf(f, "Run parameters read from KTZ project file: %s\n", path);
  if (replace_on) print_replace_values(s.summary_file, s.optimiser_mode);
}
