// Step of another process that the channel routing calls: the cell-to-channel
// sediment exchange with the channel sediment transport
// (channel_sediment_exchange).
// Not simulated yet: it leaves the model state as it is.
#include "channel/chan_routing.h"

void channel_sediment_exchange(model_state &, double) {}
