// Peak outlet discharge: track_peak_flow.
// Not simulated yet: the step leaves the model state as it is.
#include "channel/channel.h"

void track_peak_flow(model_state &) {}
