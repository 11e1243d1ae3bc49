// Channel routing and pipe networks: the time-loop steps of the storm-sewer
// network, the channel routing, the channel point inputs and the peak flow.
#pragma once

struct model_state;

// Time-loop steps, in the order the driver calls them.
void superlink_step(model_state &state);
void channel_step(model_state &state);
void read_chan_point_step(model_state &state);
void track_peak_flow(model_state &state);
