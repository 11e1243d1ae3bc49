// XY output for an inset model: open_xy_outputs and the xy_output steps
// setup, find_stream_crossings and write_step.
// Not simulated yet: no point list is built and no output file is opened, so
// the step rows have nothing to go to.
#include "output/output.h"

#include "model/model_state.h"

void xy_output::setup(double, double, int, int, double, int *const *, const double *,
                      const double *) {}

void xy_output::find_stream_crossings(const char *, double *const *) {}

void xy_output::write_step(double) {}

void open_xy_outputs(model_state &state) {
  run_params &p = state.run_params;
  if (!p.xy_output_on) return;
  p.xy_output.setup(state.map_north, state.map_west, state.mask_rows, state.mask_cols,
                    state.cell_size, state.mask, state.ov_depth,
                    state.gw_simulation_on ? state.elevgw : nullptr);
  p.xy_output.find_stream_crossings(state.chan_input_file.name, state.chan.qp);
}
