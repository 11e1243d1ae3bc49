// XY output for an inset model: open_xy_outputs and the xy_output steps
// setup (points, sources, weights and the headers of the overland and
// groundwater files), write_step (one dated row per file at a hydrograph
// output time) and the destructor that ends each file with "END_TS".
#include "output/output.h"

#include <cstdio>

#include "model/model_state.h"
#include "output/xy_output_parts.h"

namespace {

// The ids go out in the order of `points`, and write_point_row walks the same vector, so a value's
// place in its row is what ties it to a point.
void write_point_header(std::FILE *f, const char *card, const std::vector<xy_out_point> &points) {
  std::fprintf(f, "%s\n", card);
  std::fprintf(f, "%d\n", static_cast<int>(points.size()));
  std::fprintf(f, "DATE       TIME \t");
  for (const xy_out_point &p : points) std::fprintf(f, "  %8d", p.id);
  std::fprintf(f, "\n");
}

// `values` is indexed by cell number inside xy_out_point_value. `date` must already end with its
// separator, as write_step builds it.
void write_point_row(std::FILE *f, const char *date, const std::vector<xy_out_point> &points,
                     const double *values) {
  std::fputs(date, f);
  for (const xy_out_point &p : points) std::fprintf(f, "  %8.3lf", xy_out_point_value(p, values));
  std::fprintf(f, "\n");
}

// Opens one point output when its source exists and it has a name.
void open_point_output(guarded_file &file, int &on, const void *source, const char *name,
                       const char *invalid) {
  // Cleared first, so every early return leaves the output off. A missing source or name is
  // silent; only a failed open warns.
  on = 0;
  if (source == nullptr || name[0] == '\0') return;
  if (!file.open(name, "w")) {
    xy_out_warn(invalid);
    return;
  }
  on = 1;
}

}  // namespace

xy_output::~xy_output() {
  for (guarded_file *f : {&ov_file, &gw_file, &stream_file}) {
    if (!f->is_open()) continue;
    std::fprintf(f->file, "END_TS\n");
    f->close();
  }
  free_matrix(&mask);
}

void xy_output::setup(double grid_north, double grid_west, int grid_rows, int grid_cols,
                      double size, int *const *cell_numbers, const double *depth,
                      const double *head) {
  north = grid_north;
  west = grid_west;
  rows = grid_rows;
  cols = grid_cols;
  cell_size = size;
  cells = cell_numbers;
  // Both readers append, so a second setup would otherwise list the points twice.
  points.clear();
  if (mask_switch == 1)
    read_inset_mask_points(*this);
  else
    read_xy_output_file(*this);
  // Only the pointers are kept: write_step reads what the arrays hold at that moment, so they must
  // stay valid until the last row is written.
  ov_depth = depth;
  gw_head = head;
  open_point_output(gw_file, gw_on, gw_head, gw_head_file,
                    "Error: XY Groundwater output file name is not valid\n");
  open_point_output(ov_file, ov_on, ov_depth, ov_depth_file,
                    "Error: XY Overland Flow output file name is not valid\n");
  // The neighbour search divides by the cell size and reads the cell table, so it runs only with
  // both.
  if (cells != nullptr && cell_size > 0.0) xy_out_list_weights(*this);
  if (ov_on) write_point_header(ov_file.file, "XY_OV_DEPTH", points);
  if (gw_on) write_point_header(gw_file.file, "XY_GW_HEAD", points);
}

void xy_output::write_step(double t) {
  int year = 0, month = 0, day = 0, hour = 0, minute = 0;
  double seconds = 0.0;
  calendar_date(t, &year, &month, &day, &hour, &minute, &seconds);
  char date[64];
  // Seconds are dropped; 5:06 on 4 March 2001 gives "2001 03 04 05 06" and a tab.
  std::snprintf(date, sizeof date, "%4d %02d %02d %02d %02d\t", year, month, day, hour, minute);
  if (ov_on) write_point_row(ov_file.file, date, points, ov_depth);
  if (gw_on) write_point_row(gw_file.file, date, points, gw_head);
  if (!stream_on || !stream_file.is_open()) return;
  std::fputs(date, stream_file.file);
  // One column per crossing, in the order the stream header lists them.
  for (const xy_crossing &c : crossings)
    std::fprintf(stream_file.file, "   %12.4lf", flow[c.node][c.link]);
  std::fprintf(stream_file.file, "\n");
}

void open_xy_outputs(model_state &state) {
  run_params &p = state.run_params;
  if (!p.xy_output_on) return;
  // A null head, passed when groundwater is off, keeps the groundwater file from being opened.
  p.xy_output.setup(state.map_north, state.map_west, state.mask_rows, state.mask_cols,
                    state.cell_size, state.mask, state.ov_depth,
                    state.gw_simulation_on ? state.elevgw : nullptr);
  // Must follow setup, which reads the inset mask that the boundary sides are built from.
  p.xy_output.find_stream_crossings(state.chan_input_file.name, state.chan.qp, state.chan.links,
                                    state.chan.nx);
}
