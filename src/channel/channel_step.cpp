// Channel routing step: channel_step.
// Not simulated yet: the step leaves the model state as it is.
#include "channel/channel.h"

void channel_step(model_state &) {}
