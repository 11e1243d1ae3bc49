// Folder-private: the bookkeeping of the explicit routing after every sub-step.
#pragma once

#include "channel/chan_routing.h"

// Volumes across lake links, the aquifer, the overbank cells, the constituent
// and sediment totals, the outlet and the calibration locations for the
// sub-step of h seconds just taken; remaining is what is left of the step.
void book_substep(model_state &state, double h, double remaining, route_outputs &out);
