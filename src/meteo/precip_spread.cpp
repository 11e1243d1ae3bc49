// Spreading precipitation to the cells: update_precip.
// Not simulated yet: the step leaves the model state as it is.
#include "meteo/meteo.h"

void update_precip(model_state &) {}
