// Storm-sewer network set-up: setup_superlink_pipes and
// connect_superlink_channels.
// Not simulated yet: both leave the model state as it is.
#include "channel/channel.h"

void setup_superlink_pipes(model_state &) {}

void connect_superlink_channels(model_state &) {}
