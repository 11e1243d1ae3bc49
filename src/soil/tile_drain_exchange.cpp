// Groundwater inflow into leaky pipes and tile drains: tile_drain_exchange.
// Not simulated yet: no drain takes water from the aquifer.
#include "soil/soil.h"

int tile_drain_exchange(model_state &, double) {
  return 0;
}
