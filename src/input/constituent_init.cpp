// Constituent initial masses: init_constituent_masses.
// Not simulated yet: the step leaves the model state as it is.
#include "input/input.h"

void init_constituent_masses(model_state &) {}
