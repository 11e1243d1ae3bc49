// Writer of one gridded quantity over a run: map_writer::bind, open_dataset,
// write_step, write_end and the destructor. In grid-file form every output
// time is its own ESRI grid named directory/name + prefix + ".0001" + suffix;
// in the dataset forms every output time is appended to one open file.
#include "output/output.h"

#include <cstdio>
#include <cstring>

#include "model/model_state.h"

namespace {

// Follows one gridded quantity through a run, either as a growing dataset or as a new grid file
// per output time. bind supplies the grid and the values, open_dataset fixes the form and names,
// write_step runs once per output time and write_end closes the sequence. The mask and values are
// kept as pointers and read at each step, so they must stay valid and current. The form chosen at
// opening steers the later calls.
bool ends_with_separator(const char *text) {
  const std::size_t n = std::strlen(text);
  return n > 0 && (text[n - 1] == '/' || text[n - 1] == '\\');
}

}  // namespace

map_writer::~map_writer() {
  // Closing adds no end record, so write_end has to run before the writer is destroyed.
  file.close();
}

void map_writer::bind(int *const *mask_rows, const double *cell_values, int grid_rows,
                      int grid_cols, double n, double s, double e, double w, double size) {
  mask = mask_rows;
  values = cell_values;
  rows = grid_rows;
  cols = grid_cols;
  north = n;
  south = s;
  east = e;
  west = w;
  cell_size = size;
}

void map_writer::open_dataset(int writer_form, const char *dir, const char *name_prefix,
                              const char *name_suffix, int object_id, const char *dataset_name,
                              model_state &state) {
  form = writer_form;
  copy_text(prefix, name_prefix);
  copy_text(suffix, name_suffix);
  copy_text(directory, dir);
  copy_text(name, dataset_name);
  // Clearing the flag lets a writer that was opened again write a new end record.
  ended = 0;
  if (form != map_form_ascii && form != map_form_binary) return;
  char file_name[file_name_size];
  // Here directory and prefix are joined with no separator, unlike in write_step, so the caller
  // must pass a directory that already completes the path.
  const int length = std::snprintf(file_name, sizeof file_name, "%s%s", directory, prefix);
  // snprintf returns the length it wanted, so a result at or above the buffer size means a cut
  // name, which must not be opened.
  if (length < 0 || length >= file_name_size) {
    raise_error(59, nullptr, directory);
    return;
  }
  // The header takes its size from state while the steps use the bound rows and cols, so both must
  // describe the same grid.
  const int cells = state.mask_rows * state.mask_cols;
  if (form == map_form_binary)
    write_binary_dataset_header(file_name, file, object_id, name, cells);
  else
    write_ascii_dataset_header(file_name, file, object_id, name, cells);
}

void map_writer::write_step(double time) {
  if (form == map_form_ascii || form == map_form_binary) {
    write_dataset_timestep(file, time, rows, cols, mask, values, form == map_form_binary);
    return;
  }
  if (form != map_form_grid_files) return;
  // Folder and name are joined with '/' (an empty folder adds nothing).
  const char *separator = directory[0] != '\0' && !ends_with_separator(directory) ? "/" : "";
  char file_name[file_name_size];
  const int length = std::snprintf(file_name, sizeof file_name, "%s%s%s%s.%04d%s", directory,
                                   separator, name, prefix, step_counter, suffix);
  if (length < 0 || length >= file_name_size) {
    raise_explained("Error: the map file name %s%s%s... is too long.\n", directory, separator,
                    name);
    return;
  }
  msg_printf("opening file %s\n", file_name);
  if (!file.open(file_name, "w")) {
    raise_explained("Can't open map for writing: %s\n", file_name);
    return;
  }
  write_esri_grid(file.file, mask, north, south, east, west, rows, cols, values, cell_size);
  file.close();
  // Reached only after a grid was written, so a step that failed leaves its number to the next one
  // and the file numbers have no gaps.
  ++step_counter;
}

void map_writer::write_end() {
  // The flag makes a second call harmless; without it the dataset would get two end records.
  if (ended || (form != map_form_ascii && form != map_form_binary)) return;
  write_dataset_end(file, form == map_form_binary);
  ended = 1;
}
