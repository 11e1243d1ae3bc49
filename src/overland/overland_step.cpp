// Overland flow routing step: overland_step.
// Not simulated yet: the step leaves the model state as it is.
#include "overland/overland.h"

void overland_step(model_state &) {}
