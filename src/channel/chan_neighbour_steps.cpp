// Steps of other processes that the channel routing calls: the lake extent
// update, the stream-aquifer exchange and the cell-to-channel sediment
// exchange with the channel sediment transport (update_lake_extent,
// chan_gw_exchange, channel_sediment_exchange).
// Not simulated yet: each leaves the model state as it is.
#include "channel/chan_routing.h"

void update_lake_extent(model_state &) {}

int chan_gw_exchange(model_state &, double) {
  return 0;
}

void channel_sediment_exchange(model_state &, double) {}
