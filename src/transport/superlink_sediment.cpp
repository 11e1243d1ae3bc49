// Suspended sediment carried into the pipe network with the water its inlets
// captured: superlink_sediment_transfer. Not simulated yet: the cells keep
// their sediment.
#include "transport/transport.h"

void superlink_sediment_transfer(model_state &) {}
