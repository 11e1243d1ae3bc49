// Rainfall on the cells after interception: apply_rainfall.
// Not simulated yet: the step leaves the model state as it is.
#include "meteo/meteo.h"

void apply_rainfall(model_state &) {}
