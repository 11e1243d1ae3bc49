// Channel initial state and co-run exchange maps: init_channel_state,
// read_quib_exchange_maps.
// Not simulated yet: the step leaves the model state as it is.
#include "input/input.h"

void init_channel_state(model_state &) {}

void read_quib_exchange_maps(model_state &) {}
