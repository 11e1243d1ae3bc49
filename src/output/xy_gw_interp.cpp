// Interpolated groundwater boundary cells of an inset model:
// xy_input::setup_gw_interp_cells.
// Not simulated yet: the boundary codes stay as read.
#include "output/output.h"

void xy_input::setup_gw_interp_cells(int *, int, const double *, const double *) {}
