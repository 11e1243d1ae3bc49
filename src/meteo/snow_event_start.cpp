// Event start of the snow: init_event_snow. The event snow volumes are not
// kept yet, so the hook leaves the model state as it is.
#include "meteo/meteo.h"

void init_event_snow(model_state &) {}
