// The overland pump file of the "ov_pump" card: setup_ov_pumps and
// read_ov_pump_file build the run's pump list (ov_pumps, in file order) and
// free_ov_pumps empties it. The file's first card is OVERLAND_PUMPS; then one
// line per pump,
//   PUMP <row> <column> <kind> <series name>
// kind 1 takes the rate (m3/s) from the named time series against time, any
// other kind from the named elevation series against the cell's depth (m).
// The series files come earlier in the project file. Blank lines and lines
// starting with '#' are skipped.
#include "overland/overland.h"

#include <new>

#include "model/model_state.h"
#include "overland/cell_list_file.h"

namespace {

constexpr cell_list_format pump_format = {"pump", "OVERLAND_PUMPS", "PUMP",
                                          "PUMP <row> <column> <kind> <series name>"};

// Reads the pumps into the (empty) list; false after a reported error.
bool read_pumps(model_state &state, const char *path) {
  overland_pump **tail = &state.ov_pumps;
  bool opened = false;
  const bool read =
      read_cell_list_file(state, path, pump_format, opened, [&](char *rest, int cell, int line_no) {
        char name[token_size];
        overland_pump pump;
        pump.cell = cell;
        if (next_whole(rest, &pump.rate_kind) != 1 || !next_token(rest, name))
          return cell_entry::bad_syntax;
        if (pump.rate_kind == 1)
          pump.series = ts_find(name);
        else
          pump.rating = es_find(name);
        if (pump.series == nullptr && pump.rating == nullptr) {
          raise_explained("Error in the overland pump file %s, line %d: no %s series named %s.\n",
                          path, line_no, pump.rate_kind == 1 ? "time" : "elevation", name);
          return cell_entry::failed;
        }
        overland_pump *node = new (std::nothrow) overland_pump(pump);
        if (node == nullptr) {
          raise_explained("Error allocating memory for variable %s\n", "overland_pump");
          return cell_entry::failed;
        }
        *tail = node;
        tail = &node->next;
        return cell_entry::ok;
      });
  if (!opened) raise_error(83);
  return read;
}

}  // namespace

void free_ov_pumps(overland_pump *&list) {
  while (list != nullptr) {
    overland_pump *next = list->next;
    delete list;
    list = next;
  }
}

bool read_ov_pump_file(model_state &state, const char *path) {
  free_ov_pumps(state.ov_pumps);
  if (read_pumps(state, path)) return true;
  free_ov_pumps(state.ov_pumps);
  return false;
}

void setup_ov_pumps(model_state &state) {
  if (!state.ov_pump_on) return;
  // The reading sequence stops on the error flag, so a numbered code is
  // reported here.
  if (!read_ov_pump_file(state, state.run_params.ov_pump) && global_error.code != 0)
    report_error(global_error);
}
