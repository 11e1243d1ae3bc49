// Conceptual groundwater reservoir: conceptual_gw_step.
// Not simulated yet: the step leaves the model state as it is.
#include "soil/soil.h"

void conceptual_gw_step(model_state &) {}
