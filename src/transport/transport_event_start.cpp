// Event start of the constituents and sediment: init_event_constituents,
// init_event_sediment and set_chan_constituent_clocks. Their clocks and event
// totals are not kept yet, so the hooks leave the model state as it is.
#include "transport/transport.h"

void init_event_constituents(model_state &) {}

void init_event_sediment(model_state &) {}

void set_chan_constituent_clocks(model_state &) {}
