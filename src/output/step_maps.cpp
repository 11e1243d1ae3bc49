// Map output at the map interval: write_step_maps.
// Not simulated yet: the step leaves the model state as it is.
#include "output/output.h"

void write_step_maps(model_state &) {}
