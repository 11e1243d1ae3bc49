// Precipitation events: begin_precip_event.
// Not simulated yet: the step leaves the model state as it is.
#include "meteo/meteo.h"

void begin_precip_event(model_state &) {}
