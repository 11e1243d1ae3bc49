// Steps of other processes that the channel routing calls: the stream-aquifer
// exchange and the cell-to-channel sediment exchange with the channel
// sediment transport (chan_gw_exchange, channel_sediment_exchange).
// Not simulated yet: each leaves the model state as it is.
#include "channel/chan_routing.h"

int chan_gw_exchange(model_state &, double) {
  return 0;
}

void channel_sediment_exchange(model_state &, double) {}
