// Cell connectivity and slopes: build_cell_connectivity, compute_cell_slopes.
// Not simulated yet: the step leaves the model state as it is.
#include "input/input.h"

void build_cell_connectivity(model_state &) {}

void compute_cell_slopes(model_state &) {}
