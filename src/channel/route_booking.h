// Folder-private: the bookkeeping of the explicit routing after every sub-step.
#pragma once

#include "channel/chan_routing.h"

// Volumes across lake links, the aquifer, the overbank cells, the constituent
// and sediment totals, the outlet and the calibration locations for the
// sub-step of h seconds just taken; remaining is what is left of the step.
// With pairs_booked, a region's threads book the stream-aquifer pairs of
// the sub-step (book_row_pairs, count_booked_pairs), and this leaves them.
void book_substep(model_state &state, double h, double remaining, route_outputs &out,
                  bool pairs_booked = false);
// Whether the threads of a region can book the stream-aquifer pairs apart,
// node by node (no grid cell under two stream cells, the pairs indexed by
// node).
bool stream_pairs_apart(const model_state &state);
// The stream-aquifer booking of sub-step h for the pairs of the nodes of row
// k of the links [lo, hi) (chan_route.row_pair_first): each pair's rate
// scaled as the node's continuity cut the node's rate, its volume into
// chan_route.pair_volume (0 for a pair that books nothing) and the
// constituents' exchange volume, and onto chan_route.cell_volume for a
// stream cell whose pairs all lie on the node. Any thread can take any
// nodes.
void book_row_pairs(model_state &state, int k, int lo, int hi, double h);
// The rest of what book_row_pairs booked, in the map's order: the volumes
// of the stream cells over several nodes onto their grid cells and, with
// the groundwater model on, the run's and the event's exchange totals.
// With `part` 1 it takes all but the losses' totals, with 2 only those, so
// that two threads can share the work; with 0 it takes it all. Half 1 takes the first
// half of the pairs in that order, half 2 the rest (after half 1), half 0
// all of them. With `counted`, the volumes are those of
// chan_route.pair_volume_counted, where a region's counting thread keeps
// the volumes of one sub-step while the next one's are booked.
void count_booked_pairs(model_state &state, int part = 0, int half = 0, bool counted = false);
// A region that books the pairs takes the volumes of the stream cells'
// grid cells into chan_route.cell_volume first (open_pair_booking); after
// it they go back onto the cells, and the pairs' rates into gst_qriv
// (close_pair_booking).
void open_pair_booking(model_state &state);
void close_pair_booking(model_state &state);
// What the start of a sub-step keeps besides the nodes: the marker of the
// first sub-step and the cell depths of the overbank exchange; counts the
// sub-step in the run.
void keep_substep_start(model_state &state);
// The end of a sub-step of h seconds that was taken, with `remaining` seconds
// of the step left: the lateral and pipe-network volumes of its last
// iteration into out, book_substep and the call's counters.
void end_substep(model_state &state, double h, double remaining, route_outputs &out,
                 bool pairs_booked = false);
