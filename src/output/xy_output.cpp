// XY output for an inset model: open_xy_outputs.
// Not simulated yet: the step leaves the model state as it is.
#include "output/output.h"

void open_xy_outputs(model_state &) {}
