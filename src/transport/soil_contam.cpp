// Soil-column constituents: soil_contam_step.
// Not simulated yet: the step leaves the model state as it is.
#include "transport/transport.h"

void soil_contam_step(model_state &) {}
