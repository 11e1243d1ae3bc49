// Folder-private: the sweeps of one sub-step over a block of links
// (route_sweeps.cpp), which the regions of route_region.cpp share out.
#pragma once

#include <climits>

#include "channel/chan_routing.h"

// What the scan of the links of one thread finds.
struct scan_result {
  double largest = 0.0;       // Courant number
  double fastest = 0.0;       // flat-surface rate, 1/s
  long first_bad = LONG_MAX;  // (link * stride + node) * 2 + kind; kind 0 NaN area, 1 below bed
};
// The Courant and flat-surface scan of sub-step h on the links [lo, hi),
// with `save` keeping the start of the sub-step, and with q the node
// discharges of the start state but the outlet's last (chan_node_discharge).
void scan_links(const route_arrays &a, int lo, int hi, double h, bool save, double **q,
                scan_result &r);
// Reports the first bad node of a scan; false when there is one.
bool scan_report(channel_network &net, long first_bad);

// What the threads of the predictor and the corrector share.
struct sweep_context {
  const model_state *st;
  route_arrays a;
  balance_inputs predicted;  // continuity into area_iter with qp_last
  balance_inputs corrected;  // continuity into area with qp
};
sweep_context sweep_context_of(model_state &state, double h);
// The predictor's continuity and sections on the links [lo, hi), once every
// thread has given the discharges of the start state.
void predict_links(const sweep_context &c, int lo, int hi, long &first_fail, int &exceeded);
// The corrector's discharges of the predicted state on the links [lo, hi),
// with the link's lateral sums cleared.
void correct_discharges(const sweep_context &c, int lo, int hi);
// The corrector's averaging, continuity and sections on the links [lo, hi),
// once every thread has given the discharges of the predicted state.
void correct_links(const sweep_context &c, int lo, int hi, corrector_result &r);
