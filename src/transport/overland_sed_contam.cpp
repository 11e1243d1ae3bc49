// Sediment-bound contaminants on the overland: overland_sed_contam_step.
// Not simulated yet: the step leaves the model state as it is.
#include "transport/transport.h"

void overland_sed_contam_step(model_state &) {}
