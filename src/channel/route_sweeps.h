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
// The Courant and flat-surface scan of sub-step h on the rows `span` of the
// links [lo, hi), with `save` keeping the start of the sub-step, and with q
// the node discharges of the start state but the outlet's last
// (chan_node_discharge). `carried` says that the calling thread has just
// scanned the rows above the span on the same links for the same h, so the
// links' factors and the faces that row passed on are current in a.
void scan_links(const route_arrays &a, int lo, int hi, double h, bool save, double **q,
                scan_result &r, const row_span &span = {}, bool carried = false);
// What scan_links keeps per link of [lo, hi) for sub-step h: h over the node
// length (a.courant) and the least slope of the flat-surface rate (a.floor).
void scan_link_factors(const route_arrays &a, int lo, int hi, double h);
// The scan of node k of link i, once the link's factors are kept: the start
// of the sub-step saved (with `save`), the discharge of the start state into
// q (unless null), the Courant number and the flat-surface rate into
// `found`, the conductance of the face below into a.carry.
void scan_node(const route_arrays &a, int i, int k, bool save, double **q, scan_result &found);
// Head difference between two nodes below which the surface counts as flat:
// the slope-law derivative is taken at no smaller slope than this over the
// face length, so a still pool does not ask for vanishing sub-steps (m).
constexpr double flat_head = 0.001;
// Whether the last node of link i joins the first node of a routed section
// link below, through a face of the slope law.
inline bool joins_routed_link(const channel_network &nw, int i) {
  const int d = nw.dslink[i];
  return d >= 1 && d <= nw.links && has_routed_nodes(nw, d) && (nw.ltype[d] & link_section_bits);
}
// Node k of routed link i with a node below it, in the link or past a
// junction with a routed section link, which the wide form of the scan takes.
inline bool wide_scan_node(const channel_network &nw, int i, int k) {
  const bool routed = is_routed_link(nw.ltype[i]);
  const int n = nw.nx[i];
  return routed && (k < n || (k == n && joins_routed_link(nw, i)));
}

// The wide form of the scan of row k over the links [lo, hi): what
// scan_links does for every node that wide_scan_node names, the findings
// into `found`. It reads the conductance of each node's face above from
// a.carry, which for row 1 holds the junctions above the link; gives the
// number of the row's nodes it leaves to scan_node.
using scan_row_fn = int (*)(const route_arrays &a, int k, int lo, int hi, bool save, double **q,
                            scan_result &found);
scan_row_fn scan_row_kernel();
// The largest flat-surface rate (1/s) of the nodes of link i and their
// largest velocity over node length (1/s), as the scan finds them, with
// every face counted.
void link_start_rates(const channel_network &nw, int i, double &rate, double &speed);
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
// The predictor's continuity of node k of link i: the area of the sub-step
// start into the network's and the predicted areas, then the continuity
// into the predicted one.
void predict_node(const sweep_context &c, int i, int k);
// Node k of routed link i whose continuity the wide form of the predictor
// takes: any but the outlet node of an imposed stage. The link has `nodes`
// nodes and kind ltype; staged_outlet says it is the outlet link under an
// imposed stage.
inline bool plain_balance_at(int nodes, int ltype, bool staged_outlet, int k) {
  const bool routed = is_routed_link(ltype);
  const bool imposed = staged_outlet & (k == nodes);
  return (k >= 1) & (k <= nodes) & routed & !imposed;
}
// A node a point source (file or series) withdraws from takes the node-by-node form,
// which limits the withdrawal to what the node holds.
inline bool point_withdrawal_at(const balance_inputs &in, long f) {
  return in.point != nullptr && in.point[f] < 0.0;
}
inline bool plain_balance_node(const channel_network &nw, const balance_inputs &in, int i, int k) {
  return plain_balance_at(nw.nx[i], nw.ltype[i], (in.head_bound != 0) & (i == nw.links), k) &&
         !point_withdrawal_at(in, k + static_cast<long>(i) * nw.node_stride);
}
// The wide form of predict_node over row k of the links [lo, hi), for the
// nodes plain_balance_node names, with the stream-aquifer exchange where
// it is on (the rate of the sub-step start, cut as chan_node_balance cuts
// it); gives the number of the row's nodes it leaves to predict_node.
using predict_row_fn = int (*)(const sweep_context &c, int k, int lo, int hi);
predict_row_fn predict_row_kernel();
// The predictor's continuity and sections on the rows `span` of the links
// [lo, hi), once every thread has given the discharges of the start state.
void predict_links(const sweep_context &c, int lo, int hi, long &first_fail, int &exceeded,
                   const row_span &span = {});
// The corrector's discharges of the predicted state on the rows `span` of
// the links [lo, hi), and their mean with the start state's (qp).
void correct_discharges(const sweep_context &c, int lo, int hi, const row_span &span = {});
// Its second part: the mean of the two states into qp where the corrector
// averages (the nodes of routed and structure links, the last node of a lake
// release), before the continuity, so that it reads the rows above as final
// whichever thread gave them.
void average_discharges(const sweep_context &c, int lo, int hi, const row_span &span = {});
// The lateral gain and loss of the corrector's sub-step per link of
// [lo, hi) into link_sums, each link's nodes summed in their order.
void lateral_link_sums(const sweep_context &c, int lo, int hi);
// The corrector's continuity of node k of link i with the averaged
// discharges, its findings into r.
void correct_node(const sweep_context &c, int i, int k, corrector_result &r);
// The wide form of correct_node over row k of the links [lo, hi), for the
// nodes plain_balance_node names, with the stream-aquifer exchange where
// it is on (the rate of the sub-step start, cut as chan_node_balance cuts
// it); gives the number of the row's nodes it leaves to correct_node.
using correct_row_fn = int (*)(const sweep_context &c, int k, int lo, int hi, corrector_result &r);
correct_row_fn correct_row_kernel();
// The corrector's continuity and sections on the rows `span` of the links
// [lo, hi), once every thread has given the averaged discharges.
void correct_links(const sweep_context &c, int lo, int hi, corrector_result &r,
                   const row_span &span = {});

// Links that take sub-steps of their own (link_subcycle.cpp). At the start
// of a channel step of dt seconds, choose_sub_cycled_links marks the links
// whose flat-surface rate would bound the network's sub-step below what
// the Courant rule alone gives it (routed plain trapezoids that drain into
// a routed section link) and takes them out of the scan's flat-surface
// rate, with their faces into the link below. Over a network sub-step each
// such link then steps its nodes on its own, in steps that keep its own
// flat-surface rate (route_flat_rate_share): the links around it hold
// their state, but for the first node of the link below, which takes the
// water of the face into it over its surface and the rest of its water as
// it stands. The mean discharge of every face the link owns (the faces
// below its nodes, and those into its first node from routed section links
// that do not step on their own) over the sub-step takes the place of the
// network's, so the continuity on either side of each face moves the same
// water. A link whose first step covers the sub-step leaves the network's
// discharges. sub_cycle_links takes the links that fall to thread `thread`
// of `threads` when each, the costliest first (chan_route_state::sub_order),
// goes to the thread with the least cost so far, for the predictor (into
// qp_last, from the start state) or the corrector (into qp_iter, from the
// predicted state, and their mean into qp); sub_cycle_link takes the g-th.
void choose_sub_cycled_links(model_state &state, double dt, double courant_limit);
void sub_cycle_link(const sweep_context &c, int g, double h, double **q, double **last,
                    double **averaged);
void sub_cycle_links(const sweep_context &c, bool corrector, int thread, int threads);
inline bool has_sub_cycled_links(const chan_route_state &w) {
  return !w.sub_links.empty();
}

// The work of row k of the links [lo, hi) in the sweeps of a sub-step, in
// lanes of the wide loops: a lane for every link from the row's first node
// to its last, node or not, the calls of the row besides, and more for the
// nodes the sweeps take one by one. As timed row by row on a network of
// trapezoid links: the calls cost what some 10 lanes cost, a link's last
// node 1 lane more (its junction below, taken one by one in the
// discharges), a first node 1 more (its junctions above).
constexpr long row_call_work = 10;
constexpr long last_node_work = 1;
constexpr long first_node_work = 1;
long tile_row_work(const channel_network &net, int lo, int hi, int k);
// What a tile starting on row k of the links [lo, hi) costs besides its
// rows: half a row's lanes, as timed (the rows above it come from another
// thread's cache, and the scan takes the faces above it again).
long tile_start_work(const channel_network &net, int lo, int hi, int k);

// The sweeps of a sub-step that have tiles of their own: each takes as
// long as its slowest tile, and the rows weigh differently in each (the
// scan takes the stream-aquifer exchange, the discharges the junctions).
enum tile_sweep : int {
  tiles_scan,       // the scan, with the exchange and the booking of the pairs
  tiles_predict,    // the predictor's continuity and sections
  tiles_discharge,  // the discharges of a state (the corrector's, the start's)
  tiles_correct,    // the corrector's continuity and sections
  tile_sweeps
};
// The tiles of a routing region of `team` threads with `parts` tiles each,
// into w.tile_edges (first link, end link, first row, end row per tile; the
// tiles of thread t are t * parts onwards; the tiles of sweep s, the same
// for every sweep here, from 4 * s * team * parts): bands of links split by their
// work (link_work), each band's rows split in order so that no tile holds
// more work (tile_row_work, tile_start_work) than it must, every tile as
// wide in links as tiles of least_tile_rows rows allow, so a thread sweeps
// long stretches of each row. Tiles a split leaves over are empty, past
// the band's rows. The outlet's last two rows stay in one tile: its
// discharge under an imposed stage reads the node above it, in the same
// sweep.
constexpr int least_tile_rows = 4;  // a tile's first row takes its faces again in the scan
void make_tiles(chan_route_state &w, const channel_network &net, int team, int parts);
// The tiles of a single band split again, each sweep's on its own, by the
// time that sweep spent in them (w.tile_seconds, from s * team * parts for
// sweep s) once retile_substeps sub-steps have been timed: each tile's time
// shared out over its rows by their work, each row's time the mean of that
// and what the split before found, the rows split in order so that the
// sweep's largest tile takes the least time. The model's work misses what
// the processors' caches make of each row; any split gives the same
// results. Several bands keep their split.
constexpr long retile_substeps = 100;
void retile_by_times(chan_route_state &w, const channel_network &net);
// Tiles per thread for a region of `team` threads: up to most_tile_parts,
// as many as still leave every tile least_tile_rows rows with the tiles in
// a single band, each across every link of its rows; one where even that
// many rows are not there. Threads working side by side in the rows of
// two bands slow each other down several times over: the processors'
// prefetchers fetch the lines past a band's edge in every row, which the
// neighbour is writing.
constexpr int most_tile_parts = 4;
int tile_parts(const channel_network &net, int team);
