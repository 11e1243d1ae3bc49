// Spatial-input reading order and watershed mask: read_spatial_inputs.
// Not simulated yet: the step leaves the model state as it is.
#include "input/input.h"

void read_spatial_inputs(model_state &) {}
