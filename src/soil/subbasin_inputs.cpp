// Sub-basin parameter files: read_sacramento_input and
// read_conceptual_gw_input.
// Not simulated yet: both leave the model state as they find it.
#include "soil/soil.h"

void read_sacramento_input(guarded_file &, model_state &) {}

void read_conceptual_gw_input(guarded_file &, model_state &) {}
