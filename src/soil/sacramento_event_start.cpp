// Event start of the Sacramento model: init_event_sacramento. The model is
// not simulated yet, so the hook leaves the model state as it is.
#include "soil/soil.h"

void init_event_sacramento(model_state &) {}
