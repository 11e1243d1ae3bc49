// Folder-private: the bookkeeping of the explicit routing after every sub-step.
#pragma once

#include "channel/chan_routing.h"

// Volumes across lake links, the aquifer, the overbank cells, the constituent
// and sediment totals, the outlet and the calibration locations for the
// sub-step of h seconds just taken; remaining is what is left of the step.
void book_substep(model_state &state, double h, double remaining, route_outputs &out);
// What the start of a sub-step keeps besides the nodes: the marker of the
// first sub-step and the cell depths of the overbank exchange; counts the
// sub-step in the run.
void keep_substep_start(model_state &state);
// The end of a sub-step of h seconds that was taken, with `remaining` seconds
// of the step left: the lateral and pipe-network volumes of its last
// iteration into out, book_substep and the call's counters.
void end_substep(model_state &state, double h, double remaining, route_outputs &out);
