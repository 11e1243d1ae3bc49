// Mapping tables with a layout of their own, for sediments, soil erosion,
// wells and wetlands: read_sediment_table, read_soil_erosion_table,
// read_well_table and read_wetland_table.
#include "input/input.h"

#include <cstring>
#include <vector>

#include "input/map_reading.h"
#include "overland/overland.h"
#include "soil/soil.h"

namespace {

// A value whose conversion to int is defined (its truncation fits).
bool fits_int(double x) {
  // The bounds are open and one beyond the int range because truncation drops the fraction:
  // -2147483648.5 still becomes -2147483648. A NaN fails both comparisons.
  return x > -2147483649.0 && x < 2147483648.0;
}

constexpr int class_value_column = 40;  // zero-based: class values begin at character 41
// Limits the largest ID used in the map, not the number of wetlands.
constexpr int max_wetland_id = 300;
constexpr int sediment_name_size = 1024;

// Opens the table file (64 when it does not), looks the table up and reads its
// count: n > 0, or 0 after a reported failure.
int open_table(guarded_file &file, const char *path, int code, const char *kind, char *index_file) {
  if (!file.open(path, "r")) {
    report_table_error(64, nullptr, path);
    return 0;
  }
  // On success the file stands after the NUM_IDS line. index_file is filled before the rows are
  // read and is needed again for read_table_map.
  const int n = find_table_index_map(file, code, index_file) ? read_num_ids(file) : 0;
  if (n > 0) return n;
  report_table_error(66, kind, nullptr);
  return 0;
}

// Reads the index map of a table into `grid`; 65 when it does not open.
bool read_table_map(const char *index_file, const index_map_context &ctx, int **grid, int largest,
                    bool zero_allowed = false) {
  const int got = read_index_map_file(index_file, ctx, grid, largest, zero_allowed);
  // A result of 0 was already reported by the map reader, so only -1 needs a message here.
  if (got < 0) report_table_error(65, nullptr, index_file);
  return got > 0;
}

bool read_sediment_classes(guarded_file &file, const char *path, int g, double *spec_grav,
                           double *part_diam, char **names, double *f_bind) {
  std::vector<char> buffer(line_buffer_size);
  char *line = buffer.data();
  // The column header is dropped unread; class 1 is the line after it.
  if (!read_line(line, file, line_buffer_size)) {
    raise_explained("Error: the SEDIMENTS table in %s ends before its column header.\n", path);
    return false;
  }
  for (int c = 1; c <= g; c++) {
    char token[token_size];
    // The line must be longer than 40 characters, so that line + 40 points at text and not at or
    // past the terminator.
    bool ok = read_line(line, file, line_buffer_size) &&
              std::strlen(line) > static_cast<std::size_t>(class_value_column);
    if (ok) {
      char *values = line + class_value_column;
      // Each read starts where the one before it stopped, so this order is the order of the file.
      // The && chain stops at the first failure, and the values read before it are already stored.
      ok = next_real(values, &spec_grav[c]) == 1 && next_real(values, &part_diam[c]) == 1 &&
           next_real(values, &f_bind[c]) == 1 && next_token(values, token) &&
           copy_text(names[c], sediment_name_size, token);
    }
    if (!ok) {
      raise_explained(
          "Error: sediment class %d of the SEDIMENTS table in %s does not read: from "
          "character 41 it needs the specific gravity, the diameter, f_bind and an output "
          "file name.\n",
          c, path);
      return false;
    }
  }
  return true;
}

// Wetland number of each id of the map, in order of first appearance.
int number_wetlands(int **grid, int rows, int cols, std::vector<int> &number) {
  int distinct = 0;
  for (int r = 1; r <= rows; r++)
    for (int c = 1; c <= cols; c++) {
      const int id = grid[r][c];
      // number needs an element for each ID up to the largest and must start at zero, since 0
      // means not seen yet. Map rows 7 7 3 and 0 3 7 give number[7] = 1, number[3] = 2 and the
      // result 2.
      if (id > 0 && number[static_cast<std::size_t>(id)] == 0)
        number[static_cast<std::size_t>(id)] = ++distinct;
    }
  return distinct;
}

// Table values in file order: millimetres to metres, per day to per second.
void fill_wetland_record(wetland_record &w, const double *v) {
  // The values are placed by position, so their order must follow the fields of wetland_record.
  // The sixth field starts at 0 and has no table value, so v[6] goes to the seventh. A v[1] of 250
  // becomes 0.25, and a v[3] of 864 becomes 0.01.
  w = wetland_record{v[1] / 1000.0,  v[2] / 1000.0, v[3] / 86400.0, v[4] / 1000.0,
                     v[5] / 86400.0, 0.0,           v[6],           v[7] / 1000.0};
}

}  // namespace

int read_sediment_table(const char *path, int &count, double **spec_grav, double **part_diam,
                        char ***output_filename, double **f_bind) {
  // The function returns 0 on every path, so count is the only sign of success: it stays 0 until
  // all classes have been read.
  count = 0;
  guarded_file file;
  if (!file.open(path, "r")) {
    report_table_error(64, nullptr, path);
    return 0;
  }
  const int g = seek_sediment_table(file) ? read_num_sed(file) : 0;
  // Tested before anything is allocated, as g sets the size of all four arrays.
  if (g < 0 || g > table_id_limit) {
    raise_explained("Error: the SEDIMENTS table in %s gives %d classes.\n", path, g);
    return 0;
  }
  if (g == 0) return 0;
  // The arrays belong to the caller through the output pointers and stay allocated when a class
  // line fails, although count is then 0.
  alloc_vector_named(spec_grav, g, "spec_grav");
  alloc_vector_named(part_diam, g, "part_diam");
  alloc_vector_named(f_bind, g, "f_bind");
  alloc_char_matrix_named(g, sediment_name_size, output_filename, "output_filename");
  if (*spec_grav == nullptr || *part_diam == nullptr || *f_bind == nullptr ||
      *output_filename == nullptr) {
    raise_explained("Error: not enough memory for %d sediment classes.\n", g);
    return 0;
  }
  if (read_sediment_classes(file, path, g, *spec_grav, *part_diam, *output_filename, *f_bind))
    count = g;
  return 0;
}

int read_soil_erosion_table(const char *path, double *splash_K, double *detach_coef,
                            double *detach_exp, double *detach_crit, double *sed_K,
                            double ***sed_fract, const index_map_context &ctx, int num_classes) {
  if (!ts_index_was_read()) read_time_series_index(path);
  guarded_file file;
  char index_file[file_name_size];
  const int n =
      open_table(file, path, table_type::soil_erosion_props, "SOIL_EROSION_PROPS", index_file);
  if (n == 0) return 0;
  const int g = read_num_sed(file);
  // NUM_SED must follow NUM_IDS directly. g has to equal num_classes because it sets both the
  // width of a row and the classes written to sed_fract.
  if (g != num_classes) {
    raise_error(91, nullptr, nullptr, num_classes, g);
    return 0;
  }
  skip_table_header(file);
  table_rows rows;
  id_grid_block ids;
  // Five soil values come first, then one fraction for each class: with g = 3 a row has 8 values,
  // and class 2 is column 7.
  if (!rows.allocate(n, 5 + g) || !ids.allocate(ctx.model_rows, ctx.model_cols, "Index File Data"))
    return 0;
  if (!rows.read(file, "SOIL_EROSION_PROPS")) return 0;
  if (!read_table_map(index_file, ctx, ids.grid, rows.largest)) return 0;

  std::vector<double> lookup(static_cast<std::size_t>(rows.largest) + 1, 0.0);
  // In the order of the table columns 1 to 5; a null pointer skips its column.
  double *columns[5] = {splash_K, detach_coef, detach_exp, detach_crit, sed_K};
  for (int i = 1; i <= 5; i++) {
    if (columns[i - 1] == nullptr) continue;
    build_id_value_lookup(rows.values, n, i, rows.ids, rows.largest, lookup.data());
    ids_to_cell_values(columns[i - 1], lookup.data(), rows.largest, ids.grid, ctx.mask,
                       ctx.model_rows, ctx.model_cols);
  }
  for (int c = 1; c <= g && sed_fract != nullptr; c++) {
    build_id_value_lookup(rows.values, n, 5 + c, rows.ids, rows.largest, lookup.data());
    int k = 0;
    for (int r = 1; r <= ctx.model_rows; r++)
      for (int col = 1; col <= ctx.model_cols; col++) {
        if (ctx.mask[r][col] == 0) continue;
        // Counts active cells in the same order as ids_to_cell_values, so k is the same cell here
        // as in the five columns above.
        k++;
        // lookup is indexed without a range test, which relies on the map reader holding the IDs
        // to rows.largest. Element 0 keeps its initial 0.0.
        sed_fract[k][c][1] = lookup[static_cast<std::size_t>(ids.grid[r][col])];
      }
  }
  return 1;
}

int read_well_table(const char *path, const index_map_context &ctx) {
  if (!ts_index_was_read()) read_time_series_index(path);
  guarded_file file;
  char index_file[file_name_size];
  const int n = open_table(file, path, table_type::well_table, "WELL_TABLE", index_file);
  if (n == 0) return 0;
  skip_table_header(file);
  table_rows rows;
  id_grid_block ids;
  if (!rows.allocate(n, 3) || !ids.allocate(ctx.model_rows, ctx.model_cols, "Index File Data"))
    return 0;
  if (!rows.read(file, "WELL_TABLE")) return 0;
  // Zero is accepted as a map ID here, unlike in the soil erosion table, so a cell may have no
  // well.
  if (!read_table_map(index_file, ctx, ids.grid, rows.largest, true)) return 0;

  for (int i = 1; i <= n; i++) {
    const double *v = rows.values[i];
    // The well kind, and the series index of a series well, become integers.
    const bool series_well = v[1] != 0.0;
    // The second value must fit an int only when it is a series index; as a rate it may be any
    // number.
    if (!fits_int(v[1]) || (series_well && !fits_int(v[2]))) {
      // Entries of earlier rows are already linked, so the list is emptied and no partial well
      // table remains.
      well_table_free();
      raise_explained(
          "Error: the WELL_TABLE row of ID %d gives the well kind %g and the rate or series "
          "index %g: the kind, and the index of a series well, are whole numbers.\n",
          rows.ids[i], v[1], v[2]);
      return 0;
    }
    well_entry *entry = new (std::nothrow) well_entry;
    if (entry == nullptr) {
      well_table_free();
      raise_explained("Error: not enough memory for the well table.\n");
      return 0;
    }
    entry->id = rows.ids[i];
    entry->use_series = static_cast<int>(v[1]);
    // Only one meaning of the second value is kept: the pair 1, 12 gives series index 12 and rate
    // 0, while 0, 0.002 gives rate 0.002 and series index 0.
    entry->rate = entry->use_series == 0 ? v[2] : 0.0;
    entry->series_index = entry->use_series != 0 ? static_cast<int>(v[2]) : 0;
    // Each entry goes in at the head, so the list runs from the last row of the table to the
    // first.
    entry->next = well_table;
    well_table = entry;
  }
  // Comes after the loop, when every row is linked into well_table.
  wells_from_index_map(ids.grid, ctx.mask, ctx.model_rows, ctx.model_cols);
  return 1;
}

int read_wetland_table(const char *path, int &num_wetlands, guarded_array<wetland_record> &records,
                       int *wetland_mask, const index_map_context &ctx) {
  guarded_file file;
  char index_file[file_name_size];
  const int n =
      open_table(file, path, table_type::wetland_properties, "WETLAND_PROPERTIES", index_file);
  if (n == 0) return 0;
  skip_table_header(file);
  table_rows rows;
  id_grid_block ids;
  if (!rows.allocate(n, 7) || !ids.allocate(ctx.model_rows, ctx.model_cols, "Index File Data"))
    return 0;
  if (!rows.read(file, "WETLAND_PROPERTIES")) return 0;
  if (!read_table_map(index_file, ctx, ids.grid, rows.largest, true)) return 0;

  // The map's ids are at most the largest row id (the map reader checks it).
  std::vector<int> number(static_cast<std::size_t>(rows.largest) + 1, 0);
  const int distinct = number_wetlands(ids.grid, ctx.model_rows, ctx.model_cols, number);
  // Equal counts are needed but not enough: rows 3 and 3 against map IDs 3 and 7 pass this test,
  // so the two loops below compare the IDs themselves.
  if (distinct != n) {
    report_table_error(67, nullptr, nullptr, distinct, n);
    return 0;
  }
  // Set before the remaining checks, so the return value, not this count, tells whether the table
  // was read.
  num_wetlands = n;
  int largest_map_id = 0;
  // IDs are visited in rising order, so the last one found in the map is the largest.
  for (int id = 1; id <= rows.largest; id++)
    if (number[static_cast<std::size_t>(id)] > 0) largest_map_id = id;
  if (largest_map_id > max_wetland_id) {
    report_table_error(68, nullptr, nullptr);
    return 0;
  }
  // Every map id needs a row and every row an id of the map, or a wetland
  // would silently keep zero parameters.
  std::vector<char> has_row(static_cast<std::size_t>(rows.largest) + 1, 0);
  for (int i = 1; i <= n; i++) {
    const int id = rows.ids[i];
    // A row ID that is absent from the map still has the number 0.
    if (number[static_cast<std::size_t>(id)] == 0) {
      raise_explained(
          "Error: wetland ID %d of the WETLAND_PROPERTIES table is not in the "
          "index map %s.\n",
          id, index_file);
      return 0;
    }
    has_row[static_cast<std::size_t>(id)] = 1;
  }
  for (int id = 1; id <= rows.largest; id++) {
    if (number[static_cast<std::size_t>(id)] > 0 && !has_row[static_cast<std::size_t>(id)]) {
      raise_explained(
          "Error: wetland ID %d of the index map %s has no row in the "
          "WETLAND_PROPERTIES table.\n",
          id, index_file);
      return 0;
    }
  }
  // Records are reached by wetland number, not by ID. Numbers run from 1 to n, and n distinct
  // positive IDs have a largest of at least n, so this size covers them. Anything held in records
  // before is dropped.
  if (!struct_alloc(largest_map_id, records)) return 0;
  for (int i = 1; i <= n; i++)
    fill_wetland_record(records[number[static_cast<std::size_t>(rows.ids[i])]], rows.values[i]);
  for (int r = 1; r <= ctx.model_rows; r++)
    for (int c = 1; c <= ctx.model_cols; c++) {
      // The mask value itself is the cell number here, unlike the running count used for the soil
      // erosion fractions.
      const int cell = ctx.mask[r][c];
      // number[0] is still 0, so a cell with map ID 0 gets 0, meaning no wetland; others get the
      // index of their record.
      if (cell > 0) wetland_mask[cell] = number[static_cast<std::size_t>(ids.grid[r][c])];
    }
  return 1;
}
