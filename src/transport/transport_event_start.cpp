// Event start of the constituents: init_event_constituents and
// set_chan_constituent_clocks. Their clocks and event totals are not kept
// yet, so the hooks leave the model state as it is.
#include "transport/transport.h"

void init_event_constituents(model_state &) {}

void set_chan_constituent_clocks(model_state &) {}
