// Helpers shared by the time-series output files of this folder.
#pragma once

struct model_state;

// Channel and superlink link/node blocks and the constituent link/node
// writers of one hydrograph output time.
void write_step_linknode_output(model_state &state);
// Decimal year of the model time for long-term series (or the Julian date
// with strict Julian dates).
double long_term_time(const model_state &state);
// Depth of one cell for maps and cell series: the overland depth, or the lake
// level above the ground in a cell under a lake of the channel network.
double cell_map_depth(const model_state &state, int cell);
