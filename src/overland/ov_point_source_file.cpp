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

#include "model/model_state.h"
#include "overland/cell_list_file.h"

namespace {

constexpr cell_list_format source_format = {"point source", "OVERLAND_POINT_SOURCES", "SOURCE",
                                            "SOURCE <row> <column> <series name>"};

bool read_sources(model_state &state, const char *path) {
  bool opened = false;
  const bool read = read_cell_list_file(
      state, path, source_format, opened, [&](char *rest, int cell, int line_no) {
        char name[token_size];
        if (!next_token(rest, name)) return cell_entry::bad_syntax;
        ov_point_source src;
        src.cell = cell;
        src.series = ts_find(name);
        if (src.series == nullptr) {
          raise_explained(
              "Error in the overland point source file %s, line %d: no time series named %s.\n",
              path, line_no, name);
          return cell_entry::failed;
        }
        guarded_array<ov_point_source> &list = state.ov_point_sources;
        const int n = list.count;
        if (list.grow(1) != n + 1) {
          raise_explained("Error allocating memory for variable %s\n", "ov_point_sources");
          return cell_entry::failed;
        }
        list[n + 1] = src;
        return cell_entry::ok;
      });
  if (!opened) raise_explained("Error: unable to open the overland point source file %s.\n", path);
  return read;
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
