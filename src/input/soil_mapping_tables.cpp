// Mapping tables handed on to the soil readers, and the rating curves of
// overland boundary cells: read_richards_mapping_table,
// read_multi_layer_soil_table and read_rating_curves.
#include "input/input.h"

#include <cstring>
#include <string>
#include <vector>

#include "input/map_reading.h"
#include "overland/overland.h"
#include "soil/soil.h"

namespace {

constexpr int richards_map_missing = 132;
constexpr int layered_map_missing = 136;

// Opens the table file and finds the table's card line and index map; the
// file is left after the card line. False after a reported error.
bool open_soil_table(guarded_file &file, const char *path, int code, char *index_file) {
  if (!file.open(path, "r")) {
    report_table_error(64, nullptr, path);
    return false;
  }
  if (find_table_index_map(file, code, index_file)) return true;
  char name[kind_text_size];
  table_type_name(code, name);
  report_table_error(66, name, nullptr);
  return false;
}

// Reads the soil index map into soil_ids; the ids must index soil_layer_table.
// 1 read, 0 after a reported error, -1 when the map does not open (the code
// is set, not reported).
int read_soil_index_map(const char *index_file, int missing_code, int *soil_ids,
                        const index_map_context &ctx) {
  guarded_file map;
  if (!map.open(index_file, "r")) {
    raise_error(missing_code, nullptr, index_file);
    return -1;
  }
  if (!read_ascii_map(map, index_file, map_index, *ctx.north, *ctx.south, *ctx.east, *ctx.west,
                      *ctx.rows, *ctx.cols, ctx.mask, nullptr, nullptr, soil_ids, ctx.model_rows,
                      ctx.model_cols, ctx.console_off))
    return 0;
  int k = 0;
  for (int r = 1; r <= ctx.model_rows; r++)
    for (int c = 1; c <= ctx.model_cols; c++) {
      if (ctx.mask[r][c] == 0) continue;
      const int id = soil_ids[++k];
      if (id < 0 || id >= soil_id_limit) {
        raise_explained("Error: soil ID %d outside 0 to %d, file: %s [row %d:col %d]\n", id,
                        soil_id_limit - 1, index_file, r, c);
        return 0;
      }
    }
  return 1;
}

// First elevation series whose name begins with `name`; none for an empty name.
elev_series *elev_series_by_prefix(const char *name) {
  const std::size_t length = std::strlen(name);
  if (length == 0) return nullptr;
  for (elev_series *s = elev_series_list; s != nullptr; s = s->next)
    if (std::strncmp(s->name, name, length) == 0) return s;
  return nullptr;
}

struct rating_row {
  int id;
  std::string series;
};

// The rows of the RATINGCURVES table (none when the table is missing). False
// after a reported error.
bool read_rating_rows(const char *path, std::vector<rating_row> &rows) {
  guarded_file file;
  if (!file.open(path, "r")) {
    report_table_error(64, nullptr, path);
    return false;
  }
  const int n = seek_rating_curve_table(file) ? read_num_ids(file) : 0;
  if (n <= 0) return true;
  skip_table_header(file);
  std::vector<char> buffer(line_buffer_size);
  char *line = buffer.data();
  for (int i = 1; i <= n; i++) {
    char head[7] = {};
    int id = 0;
    if (read_line(line, file, line_buffer_size)) std::memcpy(head, line, strnlen(line, 6));
    if (head[0] == '\0' || next_whole(head, &id) != 1) {
      raise_explained(
          "Error: row %d of the RATINGCURVES table in the mapping table file %s has no ID in "
          "characters 1 to 6.\n",
          i, path);
      return false;
    }
    char name[token_size];
    next_token(line + strnlen(line, 6), name);
    rows.push_back({id, name});
  }
  return true;
}

}  // namespace

int read_richards_mapping_table(const char *path, int option, int *soil_ids,
                                const index_map_context &ctx, const richards_table_args &args,
                                soil_layer_record *table) {
  if (option != 1 && option != 2) {
    raise_explained("Error: Richards option %d has no soil table; it must be 1 or 2.\n", option);
    return 0;
  }
  guarded_file file;
  char index_file[file_name_size];
  const int code = option == 1 ? table_type::richards_brooks : table_type::richards_havercamp;
  if (!open_soil_table(file, path, code, index_file)) return 0;
  const int got = read_soil_index_map(index_file, richards_map_missing, soil_ids, ctx);
  if (got <= 0) return got;
  richards_table_args pass = args;
  pass.table_type = option;
  pass.mapping_form = 1;
  pass.soiltype = soil_ids;
  return read_richards_soil_table(file, pass, table);
}

int read_multi_layer_soil_table(const char *path, int *soil_ids, soil_layer_record *table,
                                const index_map_context &ctx) {
  guarded_file file;
  char index_file[file_name_size];
  if (!open_soil_table(file, path, table_type::multi_layer_soil, index_file)) return 0;
  const int got = read_soil_index_map(index_file, layered_map_missing, soil_ids, ctx);
  if (got <= 0) return got;
  return read_soil_layer_table(file, table);
}

int read_rating_curves(const char *path, guarded_array<ov_boundary_record> &records,
                       const int *boundary_type, const double *boundary_param, int num_cells) {
  records = guarded_array<ov_boundary_record>();
  if (num_cells > 0 && records.grow(num_cells) != num_cells) {
    raise_explained("Error: not enough memory for the overland boundary records.\n");
    return 0;
  }
  bool any = false;
  for (int c = 1; c <= num_cells; c++) any = any || boundary_type[c] == 6 || boundary_type[c] == 7;
  if (!any) return 1;

  std::vector<rating_row> rows;
  if (!read_rating_rows(path, rows)) return 0;
  bool missing = false;
  for (int c = 1; c <= num_cells; c++) {
    if (boundary_type[c] != 6 && boundary_type[c] != 7) continue;
    const int id = static_cast<int>(boundary_param[c]);
    // Every row of the cell's id binds its series; the last one stays.
    bool bound = true;
    for (const rating_row &row : rows) {
      if (row.id != id) continue;
      records[c].rating_curve = elev_series_by_prefix(row.series.c_str());
      bound = records[c].rating_curve != nullptr;
    }
    if (records[c].rating_curve == nullptr || !bound) {
      std::printf("Boundary cell %d: rating curve ID %d has no elevation series in %s.\n", c, id,
                  path);
      missing = true;
    }
  }
  if (!missing) return 1;
  raise_error(86);
  global_error.error_flag = 1;
  return 0;
}
