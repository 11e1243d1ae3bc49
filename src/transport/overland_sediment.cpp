// Overland erosion, deposition and sediment transport by size class:
// overland_sediment_transport. Not simulated yet: the step leaves the model
// state as it is.
#include "transport/transport.h"

void overland_sediment_transport(model_state &, double) {}
