// Event start step: init_event.
// Not simulated yet: the step leaves the model state as it is.
#include "core/core.h"

void init_event(model_state &) {}
