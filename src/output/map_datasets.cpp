// Map datasets of a run: the ASCII ("DATASET" ... "ENDDS") and binary (cards
// 3000, 200, 210) formats, map_writer_kind, open_map_datasets,
// open_map_dataset_by_type, open_dataset_file, write_ascii_dataset_header,
// write_binary_dataset_header, write_dataset_timestep, write_dataset_end and
// write_dataset_end_records.
#include "output/output.h"

#include <cstdint>
#include <cstdio>
#include <cstring>

#include "model/model_state.h"

namespace {

// Opens, fills and ends the datasets that collect a gridded quantity over time in one file. The
// map type selects text, binary or separate grid files; in the last case nothing is opened here,
// and the step and end functions pass over closed files. Kinds that are switched on are opened in
// a fixed order, and the first error stops the opening. Later each output time appends a record,
// and the end records are written once the run is over. Text and binary carry the same sequence:
// header, then activity flags and values per step, then an end mark.
constexpr int dataset_name_field = 40;  // bytes of the name in a binary header

struct dataset_entry {
  const char *name;  // dataset name
};

// Indexed by kind, like the rules table in kind_wanted; a new kind needs an entry at the same
// position in both and a place in open_order.
constexpr dataset_entry dataset_table[map_dataset_kind::count] = {{"depth"},
                                                                  {"discharge"},
                                                                  {"rain"},
                                                                  {"infiltrated_depth"},
                                                                  {"infiltration_rate"},
                                                                  {"surface_moisture"},
                                                                  {"groundwater_head"},
                                                                  {"sediment_flux"},
                                                                  {"sediment_volume"},
                                                                  {"suspended_sediment_conc"},
                                                                  {"contaminant_conc"},
                                                                  {"flood_grid"},
                                                                  {"gw_recharge_cum"},
                                                                  {"gw_recharge_inc"},
                                                                  {"snow_water_equivalent"}};

// Order in which open_map_datasets opens the kinds.
constexpr int open_order[map_dataset_kind::count] = {0, 1, 2, 12, 13, 3,  4, 5,
                                                     6, 7, 8, 9,  10, 11, 14};

// Little-endian binary records, whatever the host order.
void put_int(std::FILE *f, std::int32_t v) {
  const auto u = static_cast<std::uint32_t>(v);
  // The lowest byte goes first, so 3000 (hex 0BB8) is written as B8 0B 00 00. Shifting an unsigned
  // copy keeps this well defined for negative values.
  const unsigned char b[4] = {static_cast<unsigned char>(u), static_cast<unsigned char>(u >> 8),
                              static_cast<unsigned char>(u >> 16),
                              static_cast<unsigned char>(u >> 24)};
  std::fwrite(b, 1, 4, f);
}

void put_short(std::FILE *f, std::int16_t v) {
  const auto u = static_cast<std::uint16_t>(v);
  const unsigned char b[2] = {static_cast<unsigned char>(u), static_cast<unsigned char>(u >> 8)};
  std::fwrite(b, 1, 2, f);
}

void put_double(std::FILE *f, double v) {
  std::uint64_t u = 0;
  // The bits are copied and not converted, so the shifts below work on the exact representation of
  // the double.
  std::memcpy(&u, &v, sizeof u);
  unsigned char b[8];
  for (int i = 0; i < 8; ++i) b[i] = static_cast<unsigned char>(u >> (8 * i));
  std::fwrite(b, 1, 8, f);
}

// Whether the kind's switch is on and the name of the file that holds it.
bool kind_wanted(int kind, const model_state &s, const char *&file_name) {
  const run_params_values &rp = s.run_params;
  const int infiltration = s.grid_time_params.infiltration_model;
  const int erosion = rp.soil_erosion_given;
  struct rule {
    int on;
    const char *file;
  };
  // Some kinds need more than their own switch: infiltration rate needs an infiltration model, the
  // three sediment kinds need erosion, and the contaminant map needs overland contaminant
  // transport.
  const rule rules[map_dataset_kind::count] = {
      {rp.depth_given, rp.depth},
      {rp.discharge_given, rp.discharge},
      {rp.dis_rain_given, rp.dis_rain},
      {rp.inf_depth_given, rp.inf_depth},
      {rp.rate_of_infil_given && infiltration != 0, rp.rate_of_infil},
      {rp.surf_moist_given, rp.surf_moist},
      {rp.gw_output_given, rp.gw_output},
      {erosion && rp.max_sed_flux_given, rp.max_sed_flux},
      {erosion && rp.net_sed_volume_given, rp.net_sed_volume},
      {erosion && rp.vol_sed_susp_given, rp.vol_sed_susp},
      {rp.ov_con_trans && rp.ov_con_map_given, rp.ov_con_map},
      {rp.flood_grid_given, rp.flood_grid},
      {rp.gw_recharge_cum_given, rp.gw_recharge_cum},
      {rp.gw_recharge_inc_given, rp.gw_recharge_inc},
      {rp.snow_swe_file_given, rp.snow_swe_file}};
  // The name is set even when the kind is off, which open_map_dataset_by_type relies on. kind must
  // already be in range, as it is not checked here.
  file_name = rules[kind].file;
  return rules[kind].on != 0;
}

// Counts the whole rectangle, inactive cells included, because the datasets store a flag and a
// value for each cell of it.
int cell_count(const model_state &s) {
  return s.mask_rows * s.mask_cols;
}

void open_failed(const char *file_name) {
  raise_error(59, nullptr, file_name);
  global_error.error_flag = 1;
}

}  // namespace

int map_writer_kind(const model_state &state) {
  const int type = state.grid_time_params.map_type;
  if (type == 0) return map_form_grid_files;
  if (type == 2) return map_form_binary;
  // Any type other than 0 or 2 falls back to the text form.
  return map_form_ascii;
}

void write_ascii_dataset_header(const char *file_name, guarded_file &file, int object_id,
                                const char *dataset_name, int cells) {
  if (!file.open(file_name, "w")) {
    open_failed(file_name);
    return;
  }
  std::fprintf(file.file, "DATASET\nOBJTYPE grid2d\nBEGSCL\n");
  // ND and NC get the same number, since there is one value per cell.
  std::fprintf(file.file, "OBJID %d\nND %d\nNC %d\nNAME %s\n", object_id, cells, cells,
               dataset_name);
}

void write_binary_dataset_header(const char *file_name, guarded_file &file, int object_id,
                                 const char *dataset_name, int cells) {
  if (!file.open(file_name, "wb")) {
    open_failed(file_name);
    return;
  }
  std::FILE *f = file.file;
  // The order and width of these fields are the format. The header comes to 15 integers and the
  // name field, 60 + 40 = 100 bytes.
  for (std::int32_t v : {3000, 100, 4, 110, 8, 120, 2, 130, 160}) put_int(f, v);
  put_int(f, object_id);
  put_int(f, 170);
  put_int(f, cells);
  put_int(f, 180);
  put_int(f, cells);
  put_int(f, 190);
  // Zero-padded to the field; a longer name is cut.
  char field[dataset_name_field] = {};
  // strnlen stops at the field width, so a name of 40 bytes or more fills the field with no
  // terminating zero.
  std::memcpy(field, dataset_name, strnlen(dataset_name, dataset_name_field));
  std::fwrite(field, 1, dataset_name_field, f);
}

// Appends one output time. rows times cols must equal the cell count given in the header, or a
// reader will lose its place in the file.
void write_dataset_timestep(guarded_file &file, double time, int rows, int cols, int *const *mask,
                            const double *values, int binary) {
  if (!file.is_open()) return;
  std::FILE *f = file.file;
  // A binary step takes 14 bytes here, then 2 per flag and 8 per value: 100 cells make 1014 bytes.
  if (binary) {
    put_int(f, 200);
    put_short(f, 1);
    put_double(f, time);
  } else {
    std::fprintf(f, "TS 1 %lf\n", time);
  }
  // All flags are written before the first value, which is why the grid is walked twice.
  for (int r = 1; r <= rows; ++r)
    for (int c = 1; c <= cols; ++c) {
      const int on = mask != nullptr && mask[r][c] != 0 ? 1 : 0;
      if (binary)
        put_short(f, static_cast<std::int16_t>(on));
      else
        std::fprintf(f, "%d\n", on);
    }
  int k = 0;
  for (int r = 1; r <= rows; ++r)
    for (int c = 1; c <= cols; ++c) {
      double v = 0.0;
      if (mask != nullptr && mask[r][c] != 0) {
        // values is packed and starts at 1, so k moves only on active cells; inactive cells and a
        // null array give 0. A mask of 0 1 1 writes 0, values[1], values[2].
        ++k;
        if (values != nullptr) v = values[k];
      }
      if (binary)
        put_double(f, v);
      else
        std::fprintf(f, "%lf\n", v);
    }
}

void write_dataset_end(guarded_file &file, int binary) {
  if (!file.is_open()) return;
  if (binary)
    put_int(file.file, 210);
  else
    std::fputs("ENDDS\n", file.file);
  // The file stays open after its end mark, so the flush hands the buffered data to the system now
  // and not at the later close.
  std::fflush(file.file);
}

void open_dataset_file(int object_id, const char *file_name, const char *dataset_name,
                       guarded_file &file, model_state &state) {
  const int form = map_writer_kind(state);
  if (form == map_form_binary)
    write_binary_dataset_header(file_name, file, object_id, dataset_name, cell_count(state));
  else if (form == map_form_ascii)
    write_ascii_dataset_header(file_name, file, object_id, dataset_name, cell_count(state));
}

void open_map_dataset_by_type(int kind, model_state &state) {
  if (kind < 0 || kind >= map_dataset_kind::count) return;
  const char *file_name = nullptr;
  // The result is ignored on purpose of the lookup: only the name is needed, and a direct call
  // opens the kind whether or not its switch is on.
  kind_wanted(kind, state, file_name);
  // Object ids follow the kind number: depth, kind 0, gets 1010 and snow_water_equivalent, kind
  // 14, gets 1024.
  open_dataset_file(1010 + kind, file_name, dataset_table[kind].name, state.map_dataset_files[kind],
                    state);
}

void open_map_datasets(model_state &state) {
  for (int kind : open_order) {
    const char *file_name = nullptr;
    if (!kind_wanted(kind, state, file_name)) continue;
    open_map_dataset_by_type(kind, state);
    // Stopping here leaves the datasets already opened as they are; the snow temperature and vqt
    // outputs are skipped as well.
    if (global_error.code != 0) return;
  }
  if (state.run_params.snow_temp_given) {
    map_writer &w = state.snow_temp_writer;
    // Binding comes before opening so that the writer has its mask, values and extents by the time
    // a step is written.
    w.bind(state.mask, state.snow_temperature, state.mask_rows, state.mask_cols, state.map_north,
           state.map_south, state.map_east, state.map_west, state.cell_size);
    // snow_temp is passed as the directory with an empty prefix. In the dataset forms it is
    // therefore the whole file name, while in grid-file form it is the folder of the grids.
    w.open_dataset(map_writer_kind(state), state.run_params.snow_temp, "", "", 1060,
                   "Snow_Temperature", state);
  }
  if (global_error.code == 0 && state.vqt != nullptr) state.vqt->open_outputs(state);
}

void write_dataset_end_records(model_state &state) {
  // The form is worked out again from the map type, so that setting must not change between
  // opening and ending the datasets.
  const int binary = map_writer_kind(state) == map_form_binary ? 1 : 0;
  for (guarded_file &file : state.map_dataset_files) write_dataset_end(file, binary);
  state.snow_temp_writer.write_end();
  end_nutrient_datasets(state);
  // Rows and columns of the contaminant writers count from 1, and a row may be null.
  for (int i = 1; i <= state.contam_map_writers.row_count; ++i) {
    map_writer *row = state.contam_map_writers.row(i);
    for (int j = 1; row != nullptr && j <= state.contam_map_writers.width; ++j) row[j].write_end();
  }
}
