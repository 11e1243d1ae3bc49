// Sediment-bound contaminants in channels: channel_sed_contam_step.
// Not simulated yet: the step leaves the model state as it is.
#include "transport/transport.h"

void channel_sed_contam_step(model_state &) {}
