// Console progress line of the time step: print_step_progress.
// Not simulated yet: the step leaves the model state as it is.
#include "output/output.h"

void print_step_progress(model_state &) {}
