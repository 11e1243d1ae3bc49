// Groundwater boundary heads of an inset model: xy_input::setup_gw_interp_cells
// and xy_input::apply_gw_heads.
// Not simulated yet: the boundary codes and heads stay as they are.
#include "output/output.h"

void xy_input::setup_gw_interp_cells(int *, int, const double *, const double *) {}

void xy_input::apply_gw_heads(double *, const double *, double, double &gain, double &loss,
                              double) {
  gain = 0.0;
  loss = 0.0;
}
