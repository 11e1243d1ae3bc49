// Channel constituent processes and transport: channel_contam_processes,
// channel_contam_transport.
// Not simulated yet: the step leaves the model state as it is.
#include "transport/transport.h"

void channel_contam_processes(model_state &) {}

void channel_contam_transport(model_state &) {}
