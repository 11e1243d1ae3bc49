// Channel point inputs: read_chan_point_step.
// Not simulated yet: the step leaves the model state as it is.
#include "channel/channel.h"

void read_chan_point_step(model_state &) {}
