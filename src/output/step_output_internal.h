// Helpers shared by the time-series output files of this folder.
#pragma once

#include <cstdio>

struct model_state;

// Channel and superlink link/node blocks (the channel sediment-flux block
// among them) of one hydrograph output time.
void write_step_linknode_output(model_state &state);
// One step of every constituent link/node writer.
void write_constituent_linknode_steps(model_state &state);
// Sediment rows of one hydrograph output time (t_lt the long-term time): the
// outlet sediment rows, and the flux and TSS series at the sediment locations.
void write_step_sediment_output(model_state &state, double t_lt);
void write_sediment_location_rows(model_state &state, double t_lt);
// Every step: the overland sediment that left the outlet in this step.
void track_outlet_sediment(model_state &state);
// The time that begins every location row.
void put_location_time(std::FILE *f, const model_state &state, double t_lt);
// Time of the outlet hydrograph row: the long-term time, the Julian date with
// strict Julian dates, else the elapsed minutes.
double outlet_row_time(const model_state &state, double t_lt);
// Decimal year of the model time for long-term series (or the Julian date
// with strict Julian dates).
double long_term_time(const model_state &state);
// Depth of one cell for maps and cell series: the overland depth, or the lake
// level above the ground in a cell under a lake of the channel network.
double cell_map_depth(const model_state &state, int cell);
