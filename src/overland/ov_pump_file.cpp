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

#include <cstring>
#include <new>

#include "core/model_state.h"

namespace {

constexpr const char *header_card = "OVERLAND_PUMPS";
constexpr const char *pump_card = "PUMP";

bool blank_or_comment(const char *line) {
  const char *c = line;
  while (*c == ' ' || *c == '\t') ++c;
  return *c == '\0' || *c == '#';
}

// One PUMP line; false after a reported error.
bool read_pump(model_state &s, char *line, const char *path, int line_no, overland_pump &pump) {
  char card[token_size];
  char name[token_size];
  int row = 0;
  int col = 0;
  int kind = 0;
  if (!next_token(line, card) || std::strcmp(card, pump_card) != 0 || !next_int(line, &row) ||
      !next_int(line, &col) || !next_int(line, &kind) || !next_token(line, name)) {
    raise_explained(
        "Error in the overland pump file %s, line %d: expected PUMP <row> <column> <kind> "
        "<series name>.\n",
        path, line_no);
    return false;
  }
  if (s.mask == nullptr || row < 1 || row > s.mask_rows || col < 1 || col > s.mask_cols ||
      s.mask[row][col] < 1) {
    raise_explained(
        "Error in the overland pump file %s, line %d: row %d, column %d is not a cell of the "
        "watershed.\n",
        path, line_no, row, col);
    return false;
  }
  pump.cell = s.mask[row][col];
  pump.rate_kind = kind;
  if (kind == 1)
    pump.series = ts_find(name);
  else
    pump.rating = es_find(name);
  if (pump.series == nullptr && pump.rating == nullptr) {
    raise_explained("Error in the overland pump file %s, line %d: no %s series named %s.\n", path,
                    line_no, kind == 1 ? "time" : "elevation", name);
    return false;
  }
  return true;
}

// Reads the pumps into the (empty) list; false after a reported error.
bool read_pumps(model_state &state, const char *path) {
  guarded_file file;
  if (!file.open(path, "r")) {
    raise_error(83);
    return false;
  }
  char line[line_buffer_size];
  int line_no = 0;
  bool header = false;
  overland_pump **tail = &state.ov_pumps;
  while (read_line(line, file, line_buffer_size)) {
    ++line_no;
    if (global_error.error_flag || global_error.code != 0) return false;
    if (blank_or_comment(line)) continue;
    if (!header) {
      char card[token_size];
      if (!next_token(line, card) || std::strcmp(card, header_card) != 0) {
        raise_explained("Error: the overland pump file %s does not start with %s.\n", path,
                        header_card);
        return false;
      }
      header = true;
      continue;
    }
    overland_pump pump;
    if (!read_pump(state, line, path, line_no, pump)) return false;
    overland_pump *node = new (std::nothrow) overland_pump(pump);
    if (node == nullptr) {
      raise_explained("Error allocating memory for variable %s\n", "overland_pump");
      return false;
    }
    *tail = node;
    tail = &node->next;
  }
  if (!header) {
    raise_explained("Error: the overland pump file %s does not start with %s.\n", path,
                    header_card);
    return false;
  }
  return true;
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
