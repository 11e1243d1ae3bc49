// Overland lakes step: olake_step.
// Not simulated yet: the step leaves the model state as it is.
#include "overland/overland.h"

void olake_step(model_state &) {}
