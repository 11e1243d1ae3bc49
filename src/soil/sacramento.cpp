// Sacramento soil-moisture accounting sub-basins: sacramento_step.
// Not simulated yet: the step leaves the model state as it is.
#include "soil/soil.h"

void sacramento_step(model_state &) {}
