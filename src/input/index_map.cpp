// Index maps of the mapping-table file: read_index_map reads the IDs of the
// active cells into an ID grid, counts them per ID and checks the map's size;
// make_index_map_context gathers what it reads against from the model state;
// read_index_map_file, table_rows and id_grid_block serve the table readers.
#include "input/input.h"

#include <vector>

#include "input/map_reading.h"
#include "model/model_state.h"

namespace {

// Shorthand for errors that concern a map as a whole or one position in it; the two integers stay
// 0 unless a row and column are passed.
void report_code(int code, const char *name, int ival1 = 0, int ival2 = 0) {
  report_table_error(code, nullptr, name, ival1, ival2);
}

// Reads the values row by row; false after a reported error.
bool read_index_values(guarded_file &file, const char *name, const index_map_context &ctx, int rows,
                       int cols, int **id_grid, int largest_id, bool zero_allowed,
                       std::vector<int> &counts) {
  for (int r = 1; r <= rows; r++) {
    for (int c = 1; c <= cols; c++) {
      int id = 0;
      const map_word got = read_map_int(file.file, id);
      // Tested before the position is looked at, so a file that ends early fails even when the
      // missing values lie outside the watershed.
      if (got == map_word::end_of_file) {
        report_code(70, name);
        return false;
      }
      // Positions outside the model grid or the watershed are read and dropped.
      if (r > ctx.model_rows || c > ctx.model_cols || ctx.mask[r][c] == 0) continue;
      // Tested after the skip above, so a word that is not an integer stops the read only at an
      // active cell.
      if (got == map_word::not_integer) {
        raise_explained("Index ID is not an integer, file: %s [row %d:col %d]\n", name, r, c);
        return false;
      }
      // Also keeps the index into counts in range, since that vector ends at largest_id. With a
      // largest_id of 5, an ID of 7 is refused with its row and column.
      if (id > largest_id) {
        report_code(71, name, r, c);
        return false;
      }
      // An allowed zero means the cell has no ID: it is not counted, and id_grid keeps whatever
      // the caller put there. Negative IDs fall through to the next test and are refused even when
      // zero is allowed.
      if (id == 0 && zero_allowed) continue;
      if (id < 1) {
        raise_explained("Index ID %d below 1 at an active cell, file: %s [row %d:col %d]\n", id,
                        name, r, c);
        return false;
      }
      id_grid[r][c] = id;
      counts[id]++;
    }
  }
  return true;
}

}  // namespace

// The header fields and the log are pointers into the state, so the state must outlive the
// context, and reading a map header overwrites the state's own values. The mask, the model size
// and the console switch are taken as they are now, so call this after they are set.
index_map_context make_index_map_context(model_state &state) {
  index_map_context ctx;
  ctx.north = &state.map_north;
  ctx.south = &state.map_south;
  ctx.east = &state.map_east;
  ctx.west = &state.map_west;
  ctx.rows = &state.map_rows;
  ctx.cols = &state.map_cols;
  ctx.mask = state.mask;
  ctx.model_rows = state.grid_rows;
  ctx.model_cols = state.grid_cols;
  ctx.log = &state.summary_file;
  ctx.console_off = state.optimiser_mode;
  return ctx;
}

// Runs header, values, category report and size check in that order. Because the size comes last,
// id_grid may already be filled when the result is false.
bool read_index_map(guarded_file &file, const char *name, const index_map_context &ctx,
                    int **id_grid, int largest_id, bool zero_allowed) {
  if (!read_map_header(file, name, *ctx.north, *ctx.south, *ctx.east, *ctx.west, *ctx.rows,
                       *ctx.cols))
    return false;
  const int rows = *ctx.rows;
  const int cols = *ctx.cols;
  // Indexed directly by ID, with entry 0 unused; a largest_id of zero or less still gives a vector
  // of one entry.
  std::vector<int> counts(static_cast<std::size_t>(largest_id > 0 ? largest_id : 0) + 1, 0);
  if (!read_index_values(file, name, ctx, rows, cols, id_grid, largest_id, zero_allowed, counts))
    return false;

  for (int id = 1; id <= largest_id; id++) {
    if (counts[id] == 0) continue;
    // Silences the console only; the log receives the counts either way.
    if (ctx.console_off == 0)
      std::printf("In map %s category %d has %d values\n", name, id, counts[id]);
    if (ctx.log != nullptr && ctx.log->is_open())
      std::fprintf(ctx.log->file, "In map %s category %d has %d values\n", name, id, counts[id]);
  }

  // The double mismatch has to be tested first, or it would be reported as wrong rows alone. For a
  // model of 10 by 20, a map of 12 by 25 gives code 72, 12 by 20 gives 73 and 10 by 25 gives 74.
  if (rows != ctx.model_rows && cols != ctx.model_cols) {
    report_code(72, name);
    return false;
  }
  if (rows != ctx.model_rows) {
    report_code(73, name);
    return false;
  }
  if (cols != ctx.model_cols) {
    report_code(74, name);
    return false;
  }
  return true;
}

table_rows::~table_rows() {
  free_vector(&ids);
  free_matrix(&values);
}

// The limit is checked before n and k change, so a refused table leaves the object as it was. If
// only one of the two allocations succeeds, the destructor releases it.
bool table_rows::allocate(int rows, int columns) {
  if (rows > table_id_limit) {
    raise_explained("Error: a table of %d rows is more than the %d rows a table may hold.\n", rows,
                    table_id_limit);
    return false;
  }
  n = rows;
  k = columns;
  alloc_ivector_named(&ids, n, "Table IDs");
  // At least one column is requested, so a table of IDs without values does not look like a failed
  // allocation.
  alloc_matrix_named(n, k > 0 ? k : 1, &values, "Table Data");
  if (ids != nullptr && values != nullptr) return true;
  raise_explained("Error: not enough memory for a table of %d rows.\n", n);
  return false;
}

// Uses the sizes and arrays left by allocate, which must have succeeded first.
bool table_rows::read(guarded_file &file, const char *table) {
  return read_table_rows(file, table, n, k, ids, values, largest);
}

bool id_grid_block::allocate(int rows, int cols, const char *name) {
  alloc_int_matrix_named(&grid, rows, cols, name);
  if (grid != nullptr) return true;
  raise_explained("Error: not enough memory for the grid %s.\n", name);
  return false;
}

void report_table_error(int code, const char *what, const char *name, int ival1, int ival2) {
  raise_error(code, what, name, ival1, ival2);
  report_error(global_error);
}

// Three outcomes: -1 if the file cannot be opened, with no error raised here, 0 if reading or
// checking failed, and 1 on success. Compare with 1, since -1 also counts as true.
int read_index_map_file(const char *index_file, const index_map_context &ctx, int **grid,
                        int largest_id, bool zero_allowed) {
  guarded_file map;
  if (!map.open(index_file, "r")) return -1;
  const bool ok = read_index_map(map, index_file, ctx, grid, largest_id, zero_allowed);
  map.close();
  return ok ? 1 : 0;
}
