// Infiltration step: run_infiltration.
// Not simulated yet: the step leaves the model state as it is.
#include "soil/soil.h"

void run_infiltration(model_state &) {}
