// The overland point-source file of the "ov_point_source" card:
// setup_ov_point_sources and read_ov_point_source_file fill the run's source
// list (ov_point_sources, in file order), from which apply_cell_sources takes
// each cell's discharge at its due times. The file's first card is
// OVERLAND_POINT_SOURCES; then one line per source,
//   SOURCE <row> <column> <series name>
// the series giving the discharge (m3/s, positive adds water) against time.
// The series files come earlier in the project file. Blank lines and lines
// starting with '#' are skipped; several sources in one cell add up.
#include "overland/overland.h"

#include <cstring>

#include "core/model_state.h"

namespace {

constexpr const char *header_card = "OVERLAND_POINT_SOURCES";
constexpr const char *source_card = "SOURCE";

bool blank_or_comment(const char *line) {
  const char *c = line;
  while (*c == ' ' || *c == '\t') ++c;
  return *c == '\0' || *c == '#';
}

// One SOURCE line; false after a reported error.
bool read_source(model_state &s, char *line, const char *path, int line_no, ov_point_source &src) {
  char card[token_size];
  char name[token_size];
  int row = 0;
  int col = 0;
  if (!next_token(line, card) || std::strcmp(card, source_card) != 0 || !next_int(line, &row) ||
      !next_int(line, &col) || !next_token(line, name)) {
    raise_explained(
        "Error in the overland point source file %s, line %d: expected SOURCE <row> <column> "
        "<series name>.\n",
        path, line_no);
    return false;
  }
  if (s.mask == nullptr || row < 1 || row > s.mask_rows || col < 1 || col > s.mask_cols ||
      s.mask[row][col] < 1) {
    raise_explained(
        "Error in the overland point source file %s, line %d: row %d, column %d is not a cell of "
        "the watershed.\n",
        path, line_no, row, col);
    return false;
  }
  src.cell = s.mask[row][col];
  src.series = ts_find(name);
  if (src.series == nullptr) {
    raise_explained(
        "Error in the overland point source file %s, line %d: no time series named %s.\n", path,
        line_no, name);
    return false;
  }
  return true;
}

bool read_sources(model_state &state, const char *path) {
  guarded_file file;
  if (!file.open(path, "r")) {
    raise_explained("Error: unable to open the overland point source file %s.\n", path);
    return false;
  }
  char line[line_buffer_size];
  int line_no = 0;
  bool header = false;
  while (read_line(line, file, line_buffer_size)) {
    ++line_no;
    if (global_error.error_flag || global_error.code != 0) return false;
    if (blank_or_comment(line)) continue;
    if (!header) {
      char card[token_size];
      if (!next_token(line, card) || std::strcmp(card, header_card) != 0) break;
      header = true;
      continue;
    }
    ov_point_source src;
    if (!read_source(state, line, path, line_no, src)) return false;
    guarded_array<ov_point_source> &list = state.ov_point_sources;
    const int n = list.count;
    if (list.grow(1) != n + 1) {
      raise_explained("Error allocating memory for variable %s\n", "ov_point_sources");
      return false;
    }
    list[n + 1] = src;
  }
  if (!header) {
    raise_explained("Error: the overland point source file %s does not start with %s.\n", path,
                    header_card);
    return false;
  }
  return true;
}

}  // namespace

bool read_ov_point_source_file(model_state &state, const char *path) {
  state.ov_point_sources = guarded_array<ov_point_source>();
  state.ov_point_sources.set_name("ov_point_sources");
  if (read_sources(state, path)) return true;
  state.ov_point_sources = guarded_array<ov_point_source>();
  return false;
}

void setup_ov_point_sources(model_state &state) {
  if (!state.ov_point_source_on) return;
  read_ov_point_source_file(state, state.ov_point_source_path);
}
