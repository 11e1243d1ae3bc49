// Time-series output at the hydrograph interval: write_step_output.
// Not simulated yet: the step leaves the model state as it is.
#include "output/output.h"

void write_step_output(model_state &) {}
