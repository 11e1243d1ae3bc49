// Hourly hydrometeorology step: update_hydromet.
// Not simulated yet: the step leaves the model state as it is.
#include "meteo/meteo.h"

void update_hydromet(model_state &) {}
