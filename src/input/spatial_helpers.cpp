// Helpers of the spatial-input readers: spatial_console, spatial_message,
// spatial_message_unless_sq, summary_message, table_exists, read_table,
// read_real_map, read_index_cells, read_data_grid, location_cell,
// read_location_pairs, need_cells and cell_value_source.
#include "input/spatial_readers.h"

#include <cstdarg>
#include <cstdio>
#include <string>

namespace {

// Table codes in the order of the presence flags of table_present.
constexpr int presence_order[num_table_checks] = {1,  33, 2,  3,  4,  5,  201, 6,  7,  8,  9,
                                                  10, 11, 12, 14, 16, 17, 18,  19, 20, 21, 23,
                                                  22, 24, 25, 26, 27, 28, 29,  30, 31, 32};

std::string format_text(const char *format, std::va_list args) {
  // vsnprintf uses up its argument list, so the measuring pass runs on a copy and args stays fresh
  // for the writing pass.
  std::va_list again;
  va_copy(again, args);
  const int length = std::vsnprintf(nullptr, 0, format, again);
  va_end(again);
  std::string text;
  // An empty result and a formatting failure, which gives a negative length, both return an empty
  // string.
  if (length <= 0) return text;
  // One extra character makes room for the terminating null, which the last resize drops again:
  // "%d cells" with 12 measures 8, is written into 9 and ends as 8.
  text.resize(static_cast<std::size_t>(length) + 1);
  std::vsnprintf(text.data(), text.size(), format, args);
  text.resize(static_cast<std::size_t>(length));
  return text;
}

// The finished text goes out through fputs, so a percent sign that came in with a file name is not
// taken as a format.
void emit(model_state &s, bool console, const std::string &text) {
  if (console) std::fputs(text.c_str(), stdout);
  if (s.summary_file.is_open()) std::fputs(text.c_str(), s.summary_file.file);
}

}  // namespace

// Console output comes from process 0 alone, so a parallel run prints a message once; super_quiet
// and optimiser mode 1 silence it. The summary file does not depend on this test.
bool spatial_console(const model_state &s) {
  return !s.super_quiet && global_run_control.process_index == 0 && s.optimiser_mode != 1;
}

void spatial_message(model_state &s, const char *format, ...) {
  std::va_list args;
  va_start(args, format);
  const std::string text = format_text(format, args);
  va_end(args);
  emit(s, spatial_console(s), text);
}

// Differs from spatial_message in leaving out the optimiser test, so the text still reaches the
// console in optimiser mode 1.
void spatial_message_unless_sq(model_state &s, const char *format, ...) {
  std::va_list args;
  va_start(args, format);
  const std::string text = format_text(format, args);
  va_end(args);
  emit(s, !s.super_quiet && global_run_control.process_index == 0, text);
}

// Passes false for the console, so the text goes to the summary file if that is open and is
// otherwise dropped.
void summary_message(model_state &s, const char *format, ...) {
  std::va_list args;
  va_start(args, format);
  const std::string text = format_text(format, args);
  va_end(args);
  emit(s, false, text);
}

// The position of the code in presence_order is its index in table_present: code 201 stands
// seventh, so its flag is table_present[6]. A code that is not listed counts as absent, as does
// every code when no mapping table is given.
bool table_exists(const model_state &s, int code) {
  if (!s.run_params.mapping_table_given) return false;
  for (int i = 0; i < num_table_checks; i++)
    if (presence_order[i] == code) return s.table_present[i] == 1;
  return false;
}

// Only a result of 1 from read_mapping_table counts as read; any other value gives false.
bool read_table(model_state &s, int code, const table_destinations &dest) {
  return read_mapping_table(s.optimiser_mode, s.run_params.mapping_table, code, dest,
                            make_index_map_context(s)) == 1;
}

// Reads a map of real values for the active cells into dest. The file is closed whether or not the
// map reads, but a null dest returns before that and leaves it open for its owner.
bool read_real_map(model_state &s, guarded_file &file, double *dest) {
  if (dest == nullptr) {
    raise_explained("Error: no cell array to read the map %s into (%d active cells).\n", file.name,
                    s.num_cells);
    return false;
  }
  const bool ok = read_ascii_map(file, file.name, map_real, s.map_north, s.map_south, s.map_east,
                                 s.map_west, s.map_rows, s.map_cols, s.mask, dest, nullptr, nullptr,
                                 s.grid_rows, s.grid_cols, s.optimiser_mode);
  file.close();
  return ok;
}

bool read_index_cells(model_state &s, guarded_file &file, int *ids) {
  if (ids == nullptr) {
    raise_explained("Error: no cell array to read the map %s into (%d active cells).\n", file.name,
                    s.num_cells);
    return false;
  }
  // The ids take the last of the three destination slots and the map kind changes to map_index;
  // otherwise the call matches read_real_map.
  const bool ok = read_ascii_map(file, file.name, map_index, s.map_north, s.map_south, s.map_east,
                                 s.map_west, s.map_rows, s.map_cols, s.mask, nullptr, nullptr, ids,
                                 s.grid_rows, s.grid_cols, s.optimiser_mode);
  file.close();
  return ok;
}

bool read_data_grid(model_state &s, guarded_file &file) {
  if (s.data == nullptr) {
    raise_explained("Error: no grid to read the map %s into.\n", file.name);
    return false;
  }
  // Here s.data stands where the other readers pass s.mask, so the grid is filled by row and
  // column and the cell numbers in the mask stay intact.
  const bool ok = read_ascii_map(file, file.name, map_mask, s.map_north, s.map_south, s.map_east,
                                 s.map_west, s.map_rows, s.map_cols, s.data, nullptr, nullptr,
                                 nullptr, s.grid_rows, s.grid_cols, s.optimiser_mode);
  file.close();
  return ok;
}

// Returns the cell number at a row and column, or 0 after a reported error. That works because
// read_watershed_mask numbers the active cells from 1, so it has to run first.
int location_cell(model_state &s, const char *path, int row, int col) {
  // The bounds are tested before the mask is indexed; rows and columns count from 1.
  if (s.mask == nullptr || row < 1 || row > s.grid_rows || col < 1 || col > s.grid_cols) {
    raise_explained(
        "Error: the location at row %d, column %d in file %s lies outside the %d x %d grid.\n", row,
        col, path, s.grid_rows, s.grid_cols);
    return 0;
  }
  if (s.mask[row][col] == 0) {
    raise_explained(
        "Error: the location at row %d, column %d in file %s is not a cell of the watershed.\n",
        row, col, path);
    return 0;
  }
  return s.mask[row][col];
}

bool read_location_pairs(model_state &s, guarded_file &file, const char *array_names[2], int &count,
                         int *&rows, int *&cols) {
  // The count stays 0 until both arrays exist, so an early failure does not leave a count without
  // arrays behind it.
  count = 0;
  int n = 0;
  // A file that was never opened is reported in the same way as one without a count.
  if (file.file == nullptr || scan_numbers(file.file, &n) != 1) {
    raise_explained("End of file reached in file %s, exiting\n", file.name);
    return false;
  }
  if (n < 0) {
    raise_explained("Error: the location file %s gives a count of %d.\n", file.name, n);
    return false;
  }
  // Entries run from 1 to n, hence the size n + 1. The arrays are not freed here on a later
  // failure; they stay with the caller.
  alloc_ivector_named(&rows, n + 1, array_names[0]);
  alloc_ivector_named(&cols, n + 1, array_names[1]);
  if (rows == nullptr || cols == nullptr) {
    raise_explained("Error: no memory for %d locations of file %s.\n", n, file.name);
    return false;
  }
  count = n;
  for (int i = 1; i <= n; i++) {
    int r = 0;
    int c = 0;
    if (scan_numbers(file.file, &r, &c) != 2) {
      raise_explained("End of file reached in file %s, exiting\n", file.name);
      return false;
    }
    // location_cell has already raised the error, naming the row, column and file.
    if (location_cell(s, file.name, r, c) == 0) return false;
    rows[i] = r;
    cols[i] = c;
  }
  return true;
}

// Allocates just when the pointer is null, so several readers can ask for the same array and the
// values already in it are kept. The size of an existing array is not compared with n.
bool need_cells(double *&v, int n, const char *name) {
  if (v == nullptr) alloc_vector_named(&v, n, name);
  return v != nullptr;
}

bool need_cells(int *&v, int n, const char *name) {
  if (v == nullptr) alloc_ivector_named(&v, n, name);
  return v != nullptr;
}

std::string cell_value_source(const model_state &s, int cell, const char *map_name,
                              int table_code) {
  // A cell number outside 1 to num_cells gives row 0 and column 0 instead of an index beyond the
  // position arrays.
  const int row = cell >= 1 && cell <= s.num_cells ? s.cell_row[cell] : 0;
  const int col = cell >= 1 && cell <= s.num_cells ? s.cell_col[cell] : 0;
  char text[3 * file_name_size + 200];
  // A named map takes precedence; the mapping table is looked up only when the map name is null or
  // empty.
  if (map_name != nullptr && map_name[0] != '\0') {
    std::snprintf(text, sizeof text, "row %d, column %d of the map %s", row, col, map_name);
    return text;
  }
  char table[kind_text_size];
  table_type_name(table_code, table);
  char index_file[file_name_size];
  const char *path = s.run_params.mapping_table;
  // The lookup goes back to the index map for the cell's ID and fills in the map's name. A
  // negative ID means neither can be quoted, so the text then names just the table and its file.
  const int id = index_map_id_at(path, table_code, row, col, index_file);
  if (id < 0)
    std::snprintf(text, sizeof text, "the %s table of the mapping table file %s", table, path);
  else
    std::snprintf(text, sizeof text,
                  "ID %d of the %s table in the mapping table file %s (the ID of row %d, "
                  "column %d of the index map %s)",
                  id, table, path, row, col, index_file);
  return text;
}
