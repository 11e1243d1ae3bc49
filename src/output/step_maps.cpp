// Map output at the map interval: write_step_maps writes one ESRI grid per
// quantity (grid-file mode) or appends one step to every open map dataset,
// then the nutrient outputs and the constituent and snow temperature
// writers; cell_map_depth gives the depth a cell shows on the maps.
#include "output/output.h"

#include <cmath>
#include <cstdio>
#include <cstring>

#include "model/model_state.h"
#include "output/step_output_internal.h"

namespace {

constexpr double sed_flux_scale = 1.0e6;  // m3/s to cm3/s
constexpr double net_sed_scale = 1000.0;  // m to mm over the cell area

// Lets a quantity whose array was not made appear on the map as 0 in the cells. Cells are counted
// from 1.
double value_at(const double *v, int cell) {
  return v != nullptr ? v[cell] : 0.0;
}

// Accepts both kinds of slash. The length test comes first, so an empty text gives false and
// text[n - 1] is never read before the start.
bool ends_with_separator(const char *text) {
  const std::size_t n = std::strlen(text);
  return n > 0 && (text[n - 1] == '/' || text[n - 1] == '\\');
}

// The per-run map vectors, made at the first output time.
bool ensure_map_buffers(model_state &s) {
  // map_depth alone is the sign that the buffers exist, so the four must be made and released as
  // one set. A run without cells passes with no buffers at all.
  if (s.num_cells < 1 || s.map_depth != nullptr) return true;
  alloc_vector_named(&s.map_depth, s.num_cells, "map_depth");
  alloc_vector_named(&s.map_discharge, s.num_cells, "map_discharge");
  alloc_vector_named(&s.map_work, s.num_cells, "map_work");
  alloc_vector_named(&s.gw_recharge_prev, s.num_cells, "gw_recharge_prev");
  if (s.map_depth && s.map_discharge && s.map_work && s.gw_recharge_prev) return true;
  // Gives back whichever of the four were made, so that a partial set is not taken for a complete
  // one.
  for (double **v : {&s.map_depth, &s.map_discharge, &s.map_work, &s.gw_recharge_prev})
    free_vector(v);
  raise_error(error_explained);
  return false;
}

void fill_depths(model_state &s) {
  for (int c = 1; c <= s.num_cells; ++c) s.map_depth[c] = cell_map_depth(s, c);
}

// Discharge of each cell from its two face discharges; `scale` 1 gives m3/s,
// 1 / cell size the unit-width flow.
void fill_discharge(model_state &s, double scale) {
  // The face discharges are combined as the sides of a right angle: 3 and 4 m3/s give 5 m3/s. With
  // 10 m cells and scale 0.1 the map shows 0.5 m2/s.
  for (int c = 1; c <= s.num_cells; ++c)
    s.map_discharge[c] = std::hypot(value_at(s.ov_qx, c), value_at(s.ov_qy, c)) * scale;
}

// Sums the size classes of each cell. The result goes into map_work, which the net sediment and
// recharge fills also use, so it must be written out before another of them runs.
void fill_sed_flux(model_state &s) {
  for (int c = 1; c <= s.num_cells; ++c) {
    double sum = 0.0;
    for (int k = 1; k <= s.num_sed_classes && s.ov_qsmax != nullptr; ++k) sum += s.ov_qsmax[c][k];
    s.map_work[c] = sum * sed_flux_scale;
  }
}

void fill_net_sed(model_state &s) {
  const double area = s.cell_size * s.cell_size;
  for (int c = 1; c <= s.num_cells; ++c)
    s.map_work[c] = area > 0.0 ? value_at(s.ov_net_sed, c) * net_sed_scale / area : 0.0;
}

// Recharge since the last map output; the copy then takes the current total.
void fill_recharge_increment(model_state &s) {
  // Call this once per output: a second call at the same time would find total equal to
  // gw_recharge_prev and give 0 everywhere. With 0.010 stored and a total of 0.012, the map gets
  // 0.002 and 0.012 is stored.
  for (int c = 1; c <= s.num_cells; ++c) {
    const double total = value_at(s.gw_recharge_cum, c);
    s.map_work[c] = total - s.gw_recharge_prev[c];
    s.gw_recharge_prev[c] = total;
  }
}

void mark_written(model_state &s, int kind) {
  // One bit per quantity: kind 3 sets the value 8. Kinds must stay below the bit width of
  // maps_written.
  s.maps_written |= 1u << kind;
}

// values is copied when the table is built, before fill runs, so the buffers must already exist
// then. fill changes their contents, not their address.
struct grid_row {
  int kind;            // map_dataset_kind of the quantity
  int on;              // the quantity's card is given
  const char *folder;  // card text
  const char *name;    // file name part
  void (*fill)(model_state &);
  const double *values;  // written vector (after fill)
  const char *message;   // open failure
};

// One grid file; false (code 4000 reported) when it will not open.
bool write_grid_file(model_state &s, const grid_row &g) {
  // Folder and name are joined with '/'; an empty folder adds nothing.
  const char *separator = g.folder[0] != '\0' && !ends_with_separator(g.folder) ? "/" : "";
  char file_name[file_name_size];
  // snprintf returns the length the full name would need, so a result at or above the buffer size
  // means it was cut off. Folder maps, name depth and counter 7 give maps/depth.0007.asc.
  const int length = std::snprintf(file_name, sizeof file_name, "%s%s%s.%04d.asc", g.folder,
                                   separator, g.name, s.map_counter);
  if (length < 0 || length >= file_name_size) {
    raise_explained("Error: the map file name %s%s%s... is too long.\n", g.folder, separator,
                    g.name);
    return false;
  }
  msg_printf("opening file %s\n", file_name);
  guarded_file file;
  if (!file.open(file_name, "w")) {
    // The row's message serves as the format, so each one needs exactly one %s for the file name.
    raise_explained(g.message, file_name);
    return false;
  }
  write_esri_grid(file.file, s.mask, s.map_north, s.map_south, s.map_east, s.map_west, s.mask_rows,
                  s.mask_cols, g.values, s.cell_size);
  return true;
}

void write_grid_files(model_state &s) {
  const run_params_values &rp = s.run_params;
  // Raised once per output time and before any file is opened, so the files of one time share a
  // number.
  ++s.map_counter;
  const bool erosion = rp.soil_erosion_given != 0;
  const int infiltration = s.grid_time_params.infiltration_model;
  namespace k = map_dataset_kind;
  // Rows are written in this order. Sediment rows also need the erosion card, and the infiltration
  // rate a model other than 0. The moisture name depends on the card text: out/ gives
  // out/surf.0001.asc, out gives out/smoist.0001.asc.
  const grid_row rows[] = {
      {k::depth, rp.depth_given, rp.depth, "depth", fill_depths, s.map_depth,
       "Can't open depth map for writing: %s\n"},
      {k::snow_water_equivalent, rp.snow_swe_file_given, rp.snow_swe_file, "swe", nullptr, s.swe,
       "Can't open depth map for writing: %s\n"},
      {k::discharge, rp.discharge_given, rp.discharge, "discharge",
       [](model_state &m) { fill_discharge(m, m.cell_size > 0.0 ? 1.0 / m.cell_size : 0.0); },
       s.map_discharge, "Can't open discharge map for writing: %s\n"},
      {k::rain, rp.dis_rain_given, rp.dis_rain, "rain", nullptr, s.cell_rain_rate,
       "Can't open rainfall map for writing: %s\n"},
      {k::infiltrated_depth, rp.inf_depth_given, rp.inf_depth, "infdep", nullptr,
       s.infiltrated_depth, "Can't open Cum. infilt. depth map for writing: %s\n"},
      {k::infiltration_rate, rp.rate_of_infil_given && infiltration != 0, rp.rate_of_infil,
       "infrate", nullptr, s.infiltration_rate,
       "Can't open infiltration rate map for writing: %s\n"},
      {k::surface_moisture, rp.surf_moist_given, rp.surf_moist,
       ends_with_separator(rp.surf_moist) ? "surf" : "smoist", nullptr, s.surface_moisture,
       "Can't open surface moisture content map for writing: %s\n"},
      {k::sediment_flux, erosion && rp.max_sed_flux_given, rp.max_sed_flux, "max_sed_flux",
       fill_sed_flux, s.map_work, "Can't open sediment flux map for writing: %s\n"},
      {k::groundwater_head, rp.gw_output_given, rp.gw_output, "gw_head", nullptr, s.elevgw,
       "Can't open groundwater head map for writing: %s\n"},
      {k::gw_recharge_cum, rp.gw_recharge_cum_given, rp.gw_recharge_cum, "gwrechargecum", nullptr,
       s.gw_recharge_cum, "Can't open cum gw recharge map for writing: %s\n"},
      {k::gw_recharge_inc, rp.gw_recharge_inc_given, rp.gw_recharge_inc, "gwrechargeinc",
       fill_recharge_increment, s.map_work,
       "Can't open incremental groundwater recharge map for writing: %s\n"},
      {k::sediment_volume, erosion && rp.net_sed_volume_given, rp.net_sed_volume, "net_sed_volume",
       fill_net_sed, s.map_work, "Can't open depth map for writing: %s\n"}};
  for (const grid_row &g : rows) {
    if (!g.on) continue;
    // Filled directly before writing because several rows share map_work; filling them all ahead
    // would leave just the last quantity in it.
    if (g.fill != nullptr) g.fill(s);
    // The first failure ends this output time: later rows are neither filled nor written, and the
    // failed quantity gets no written bit.
    if (!write_grid_file(s, g)) return;
    mark_written(s, g.kind);
  }
}

void write_dataset_steps(model_state &s) {
  const int binary = map_writer_kind(s) == map_form_binary ? 1 : 0;
  const double t = s.elapsed_minutes;
  const auto step = [&](int kind, const double *values) {
    // The bit is set only for an open dataset, since the plain quantities below call step without
    // testing that themselves.
    if (s.map_dataset_files[kind].is_open()) mark_written(s, kind);
    write_dataset_timestep(s.map_dataset_files[kind], t, s.mask_rows, s.mask_cols, s.mask, values,
                           binary);
  };
  namespace k = map_dataset_kind;
  if (s.map_dataset_files[k::depth].is_open()) {
    fill_depths(s);
    step(k::depth, s.map_depth);
  }
  step(k::snow_water_equivalent, s.swe);
  if (s.map_dataset_files[k::discharge].is_open()) {
    // Scale 1 keeps m3/s here, whereas the grid files show the flow per unit width.
    fill_discharge(s, 1.0);
    step(k::discharge, s.map_discharge);
  }
  step(k::groundwater_head, s.elevgw);
  step(k::rain, s.cell_rain_rate);
  step(k::gw_recharge_cum, s.gw_recharge_cum);
  // The test does more than save work: filling moves the stored total forward, which should happen
  // only when the increment is written.
  if (s.map_dataset_files[k::gw_recharge_inc].is_open()) {
    fill_recharge_increment(s);
    step(k::gw_recharge_inc, s.map_work);
  }
  step(k::infiltrated_depth, s.infiltrated_depth);
  step(k::infiltration_rate, s.infiltration_rate);
  step(k::surface_moisture, s.surface_moisture);
  if (!s.run_params.soil_erosion_given) return;
  if (s.map_dataset_files[k::sediment_flux].is_open()) {
    fill_sed_flux(s);
    step(k::sediment_flux, s.map_work);
  }
  if (s.map_dataset_files[k::sediment_volume].is_open()) {
    fill_net_sed(s);
    step(k::sediment_volume, s.map_work);
  }
  step(k::suspended_sediment_conc, s.ov_conc);
}

}  // namespace

// A lake cell shows the lake level above its ground: level 101.5 over ground 100.2 gives 1.3.
// Other cells, and cells whose lake number is out of range, show the overland depth. A cell number
// outside the grid gives 0.
double cell_map_depth(const model_state &state, int cell) {
  if (cell < 1 || cell > state.num_cells) return 0.0;
  const channel_network &net = state.chan;
  if (net.lakes_on && net.lake_mask != nullptr && net.lake_elev != nullptr &&
      state.ground_elev != nullptr) {
    const int lake = net.lake_mask[cell];
    if (lake > 0 && lake <= net.num_lakes) return net.lake_elev[lake] - state.ground_elev[cell];
  }
  return value_at(state.ov_depth, cell);
}

void write_step_maps(model_state &state) {
  // Counting from step 1 puts the first map on the first step: an interval of 10 writes at steps
  // 1, 11 and 21. The interval is tested before the modulo, so 0 cannot reach it.
  if (state.step_count < 1 || state.map_interval_steps <= 0 ||
      (state.step_count - 1) % state.map_interval_steps != 0)
    return;
  if (!ensure_map_buffers(state)) return;
  if (map_writer_kind(state) == map_form_grid_files)
    write_grid_files(state);
  else
    write_dataset_steps(state);
  // The map writers return nothing, so a failure in them is seen only through global_error. The
  // remaining outputs are then skipped.
  if (global_error.code != 0 || global_error.error_flag) return;
  if (state.vqt != nullptr) write_nutrient_maps(state);
  // Each row holds two writers, at positions 1 and 2. Both are stepped before the error flag is
  // tested.
  for (int i = 1; i <= state.contam_map_writers.row_count; ++i) {
    map_writer *row = state.contam_map_writers.row(i);
    row[1].write_step(state.elapsed_minutes);
    row[2].write_step(state.elapsed_minutes);
    if (global_error.error_flag) return;
  }
  if (state.run_params.snow_temp_given) state.snow_temp_writer.write_step(state.elapsed_minutes);
}
