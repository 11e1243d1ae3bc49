// Storm-sewer pipe network step: superlink_step.
// Not simulated yet: the step leaves the model state as it is.
#include "channel/channel.h"

void superlink_step(model_state &) {}
