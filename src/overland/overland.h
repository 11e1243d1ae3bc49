// Overland flow and lakes: the time-loop steps of the per-cell sources, the
// overland routing and the overland lakes.
#pragma once

struct model_state;

// Time-loop steps, in the order the driver calls them.
void apply_cell_sources(model_state &state);
void overland_step(model_state &state);
void olake_step(model_state &state);
