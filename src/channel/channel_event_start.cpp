// Event start of the channels and the pipe network: init_event_channel_state
// and init_event_pipe_network. The channel and pipe event totals are not kept
// yet, so both hooks leave the model state as it is.
#include "channel/channel.h"

void init_event_channel_state(model_state &) {}

void init_event_pipe_network(model_state &) {}
