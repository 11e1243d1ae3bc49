// Folder-private: the bookkeeping of the explicit routing after every sub-step.
#pragma once

#include "channel/chan_routing.h"

// Volumes across lake links, the aquifer, the overbank cells, the constituent
// and sediment totals, the outlet and the calibration locations for the
// sub-step of h seconds just taken; remaining is what is left of the step.
// With pairs_booked, book_stream_pairs has booked the stream-aquifer pairs
// of the sub-step, and only their totals are left.
void book_substep(model_state &state, double h, double remaining, route_outputs &out,
                  bool pairs_booked = false);
// Whether the threads of a region can book the stream-aquifer pairs apart,
// stream cell by stream cell (no grid cell under two stream cells).
bool stream_pairs_apart(const model_state &state);
// The stream-aquifer booking of sub-step h for the pairs of stream cells
// first..last, their volumes kept in chan_route.pair_volume for the totals.
void book_stream_pairs(model_state &state, double h, int first, int last);
// What the start of a sub-step keeps besides the nodes: the marker of the
// first sub-step and the cell depths of the overbank exchange; counts the
// sub-step in the run.
void keep_substep_start(model_state &state);
// The end of a sub-step of h seconds that was taken, with `remaining` seconds
// of the step left: the lateral and pipe-network volumes of its last
// iteration into out, book_substep and the call's counters.
void end_substep(model_state &state, double h, double remaining, route_outputs &out,
                 bool pairs_booked = false);
