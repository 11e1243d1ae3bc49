// Saturated groundwater step: groundwater_step.
// Not simulated yet: the step leaves the model state as it is.
#include "soil/soil.h"

void groundwater_step(model_state &) {}
