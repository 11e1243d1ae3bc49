// Per-constituent writers: open_contam_map_writers binds a concentration and
// a mass map writer to every constituent flagged for output, and
// open_chan_contam_writers a concentration and a mass link/node writer.
#include "output/output.h"

#include <cstdio>

#include "model/model_state.h"

namespace {

// Opens the output writers of the constituents in two steps. The map step counts the flagged
// constituents and stores that count, and the link/node step reads it, so the map step has to run
// first. Both grow their writer table to the count, then fill slot 1 of each row with
// concentration and slot 2 with mass, stopping once an error is set.
const char *output_name(const model_state &s, int i) {
  return s.contam_output_names != nullptr ? s.contam_output_names[i] : "";
}

// Row i of a constituent matrix, null when the matrix is not made.
template <typename T>
T *constituent_row(T **matrix, int i) {
  return matrix != nullptr ? matrix[i] : nullptr;
}

// Binds the grid and values before opening the dataset; format takes j, so "conc_%02d" with j = 3
// names it conc_03.
void bind_map_writer(map_writer &w, model_state &s, const double *values, int form, int j,
                     const char *prefix, int object_id, const char *format) {
  char name[32];
  std::snprintf(name, sizeof name, format, j);
  w.bind(s.mask, values, s.mask_rows, s.mask_cols, s.map_north, s.map_south, s.map_east, s.map_west,
         s.cell_size);
  w.open_dataset(form, output_name(s, j), prefix, ".asc", object_id, name, s);
}

}  // namespace

void open_contam_map_writers(model_state &state) {
  int count = 0;
  // Only a flag of exactly 1 counts, and a null flag array leaves the count at 0.
  for (int i = 1; i <= state.num_constituents && state.con_output_flag != nullptr; ++i)
    if (state.con_output_flag[i] == 1) ++count;
  // Stored before the early return, so a run without flagged constituents leaves 0 here and the
  // link/node writers are skipped too.
  state.constituent_output_count = count;
  if (count == 0) return;
  if (!state.contam_map_writers.grow_objects(count)) {
    raise_error(error_explained);
    return;
  }
  const int form = map_writer_kind(state);
  const int n = state.num_constituents;
  for (int j = 1; j <= count; ++j) {
    map_writer *row = state.contam_map_writers.row(j);
    // Object ids step by n per row: with n = 3, row 2 gets 5003 here and 5004 for mass.
    bind_map_writer(row[1], state, constituent_row(state.ov_con_conc, j), form, j, ".conc",
                    (j - 1) * n + 5000, "conc_%02d");
    if (global_error.code != 0) return;
    bind_map_writer(row[2], state, constituent_row(state.ov_con_mass, j), form, j, ".mass",
                    (j - 1) * n + 5001, "mass_%02d");
    if (global_error.code != 0) return;
  }
}

void open_chan_contam_writers(model_state &state) {
  const int count = state.constituent_output_count;
  if (count <= 0 || !state.chan_con_trans) return;
  if (!state.contam_linknode_writers.grow_objects(count)) {
    raise_error(error_explained);
    return;
  }
  const channel_network &net = state.chan;
  for (int i = 1; i <= count; ++i) {
    linknode_writer *row = state.contam_linknode_writers.row(i);
    const struct {
      int kind;
      double **source;
      const char *part;
    } writers[2] = {{linknode_kind::concentration, state.chan_node_conc, ".conc"},
                    {linknode_kind::mass, state.chan_node_mass, ".mass"}};
    for (int k = 0; k < 2; ++k) {
      // The table counts from 0 but the writer slots from 1, hence k + 1.
      linknode_writer &w = row[k + 1];
      w.setup_1d(writers[k].kind, constituent_row(writers[k].source, i), net.nx1, net.og_nx1,
                 net.ltype, net.lake2link, net.lake_elev, net.num_lakes, net.links,
                 net.node_stride);
      if (global_error.code != 0) return;
      w.open(output_name(state, i), ".chan", writers[k].part, 1.0);
    }
  }
}
