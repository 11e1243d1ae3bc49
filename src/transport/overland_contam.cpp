// Overland constituent sources, sinks and transport:
// overland_contam_processes, overland_contam_transport.
// Not simulated yet: the step leaves the model state as it is.
#include "transport/transport.h"

void overland_contam_processes(model_state &) {}

void overland_contam_transport(model_state &) {}
