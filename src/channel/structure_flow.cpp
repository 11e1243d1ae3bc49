// Discharge of a structure link from its elements: structure_flow.
// Not simulated yet: both nodes keep the discharge they had.
#include "channel/chan_routing.h"

void structure_flow(model_state &, double **, int, double) {}
