// Folder-private interface of the channel routing: the node discharges, the
// explicit routing with its continuity update and lake capture, the lateral
// exchange with the cells, and the steps of other processes the channel step
// calls.
#pragma once

#include <omp.h>

#include <algorithm>
#include <atomic>
#include <climits>
#include <cmath>

#include "channel/channel.h"
#include "model/model_state.h"
#include "overland/overland.h"

// Thresholds shared by the routing files.
constexpr double chan_wet_eps = 1e-16;       // area, depth or volume above this counts
constexpr double seconds_per_day = 86400.0;  // s per day

// A link the continuity and discharge loops visit: routed, with nodes.
inline bool has_routed_nodes(const channel_network &net, int link) {
  return is_routed_link(net.ltype[link]) && net.nx[link] >= 1;
}
// A lake link, or a section link wholly held by a lake.
inline bool is_lake_held(int ltype) {
  return (ltype & link_lake) || ((ltype & link_section_bits) && (ltype & link_overtaken));
}
// Water-surface elevation of a node as the node discharges see it, m.
inline double water_surface(const channel_network &net, int node, int link) {
  return net.bel[node][link] + net.chan_depth[node][link];
}
inline int flat_node(const channel_network &net, int node, int link) {
  return node + link * net.node_stride;
}
// The lake holding the nodes a lake has taken from link l (nodes nx + 1 ..
// og_nx1), 0 when none are taken.
inline int taken_nodes_lake(const channel_network &net, int l) {
  if (net.og_nx1 == nullptr || net.lake2link == nullptr || net.nx[l] >= net.og_nx1[l]) return 0;
  if (net.ltype[l] & (link_lake | link_structure)) return 0;
  const int d = net.dslink[l];
  return d >= 1 ? net.lake2link[d] : 0;
}
// Cells of types 2, 3 and 9 hold a prescribed depth while the boundary option is on.
inline bool is_head_boundary_cell(const model_state &s, int cell) {
  if (!s.ov_boundary_on || s.boundary_type == nullptr) return false;
  const int b = s.boundary_type[cell];
  return b == 2 || b == 3 || b == 9;
}

// Discharge leaving every node of every routed link from the current section
// state, into q [node][link]; dt is the sub-step length (s). 0, or -1 after a
// reported stop (negative outlet bed slope).
int chan_node_discharges(model_state &state, double **q, double dt);
// Its parts: the structure links and the outlet slope test, on the calling
// thread (false after a reported stop), then the sweep of the links [lo, hi)
// of each thread; the thread with the last link gives the outlet node its
// discharge.
bool chan_discharge_start(model_state &state, double **q, double dt);
// The outlet's bed rises at its last face, which stops a run without an
// imposed outlet stage.
bool chan_outlet_slope_stops(const model_state &state);
// Node rows [first, end) of a sweep over a block of links: the whole height
// unless a region shares the rows of its links out in tiles.
struct row_span {
  int first = 1;
  int end = INT_MAX;
  bool holds(int k) const { return k >= first && k < end; }
  // The last row of the span in a block of `rows` rows.
  int last(int rows) const { return end - 1 < rows ? end - 1 : rows; }
};
void chan_discharge_rows(const model_state &state, double **q, int lo, int hi,
                         const row_span &rows = {});
// Its parts: the discharge of node k of link i, which depends only on the
// nodes either side of it (the outlet's last node aside), and then the
// outlet's last node, once the node above it has its discharge, when the
// outlet is among the links [lo, hi) and its last row among the rows.
inline double chan_slope_flow(double s, double conv_up, double conv_down) {
  return s >= 0.0 ? std::sqrt(s) * conv_up : -std::sqrt(-s) * conv_down;
}
// chan_slope_flow in the lanes of a wide loop: the root is taken of the
// slope's magnitude chosen before it, so its sign and bits are the same. The
// choice goes by the bits, or the compiler takes both roots and chooses after.
[[gnu::always_inline]] inline double lane_slope_flow(double s, double conv_up, double conv_down) {
  const bool down = s >= 0.0;
  const double root = std::sqrt(choose_bits(down, s, -s));
  return down ? root * conv_up : -root * conv_down;
}
double chan_last_node_flow(const channel_network &net, double **q, int i, int d);
inline void chan_node_discharge(const channel_network &net, double **q, int i, int k) {
  const int t = net.ltype[i];
  if (is_lake_held(t) || (t & link_structure)) return;
  const int n = net.nx[i];
  if (k < n) {
    const double s = (water_surface(net, k, i) - water_surface(net, k + 1, i)) / net.dx[i];
    q[k][i] = chan_slope_flow(s, net.conv[k][i], net.conv[k + 1][i]);
    return;
  }
  const int d = net.dslink[i];
  if (d >= 1 && d <= net.links) q[n][i] = chan_last_node_flow(net, q, i, d);
}
void chan_outlet_discharge(const model_state &state, double **q, int lo, int hi,
                           const row_span &rows = {});
// 0 for a link whose flat-surface rate does not bound the network's sub-step
// (it takes sub-steps of its own), else 1.
inline double rate_keep_of(const chan_route_state &w, int link) {
  return static_cast<std::size_t>(link) < w.rate_keep.size() ? w.rate_keep[link] : 1.0;
}
// Discharge of structure link `link` from its elements into nodes 1 and 2 of q.
void structure_flow(model_state &state, double **q, int link, double dt);
// A lake link that drains straight into a routed link: its release is kept
// at its last node, where the downstream link's first node takes it up.
inline bool is_lake_release_link(const channel_network &net, int link) {
  if (!(net.ltype[link] & link_lake) || net.nx[link] < 1) return false;
  const int d = net.dslink[link];
  return d >= 1 && d <= net.links && has_routed_nodes(net, d);
}

// What one call of the explicit routing delivers besides its result.
struct route_outputs {
  double outlet_volume = 0.0;     // through the outlet node, m3
  double superlink_volume = 0.0;  // pipe-network water added to nodes, m3
  double series_volume =
      0.0;  // series water added to nodes, and what point withdrawals could not take, m3
  double lateral_gain = 0.0;       // lateral volume into the channel, m3
  double lateral_loss = 0.0;       // lateral volume out of the channel (<= 0), m3
  double head_bound_volume = 0.0;  // cancelled overbank transfers at head-boundary cells, m3
};

// Routes the network over one channel step of dt seconds. Gives the last
// stream-aquifer exchange code (0 without it), or -1 after a reported failure.
int ex_flow_route(model_state &state, double dt, route_outputs &out);
// Continuity over sub-step h of channel step dt: target holds the areas at
// the sub-step start and receives the new ones; q is the discharge. Gives
// the lateral gain; adds the lateral loss and the pipe-network volume.
double chan_volume_balance(model_state &state, double **target, double **q, double h, double dt,
                           double &loss, double &pipe_volume);
// What the continuity of one link reads besides the network.
struct balance_inputs {
  const double *inflow;        // flat node inflow, m3/s
  double **qriv;               // stream-aquifer exchange, null without it
  double **target;             // areas at the sub-step start, then the new ones
  double **q;                  // discharge
  double h;                    // sub-step length, s
  double first_q;              // inflow at node 1 of links without upstream links, m3/s
  int head_bound;              // the outlet node's stage is imposed
  const double *point;         // flat point-source rate (file and series), m3/s, null without both
  double *point_cut;           // flat: what a point withdrawal could not take, m3
  double *const *inflow_rows;  // inflow as well, by rows [node][link] (keep_inflow_rows)
};
balance_inputs balance_inputs_of(model_state &state, double **target, double **q, double h);
// The continuity of chan_volume_balance for routed link i alone; adds its
// lateral gain and loss.
void chan_link_balance(channel_network &net, const balance_inputs &in, int i, double &gain,
                       double &loss);
// What reaches node 1 of link i from the junctions above it: last_q(u), the
// discharge at the last node of upstream link u, added in their order.
template <class last_q_type>
inline double junction_inflow(const channel_network &net, int i, const last_q_type &last_q) {
  double upstream = 0.0;
  for (int k = 1; k <= net.ndep[i]; k++) upstream += last_q(net.uslinks[i][k]);
  return upstream;
}
// The continuity of node j of routed link i; last_q(u) gives the discharge
// at the last node of upstream link u. Adds the node's lateral gain or loss.
template <class last_q_type>
inline void chan_node_balance(channel_network &net, const balance_inputs &in, int i, int j,
                              const last_q_type &last_q, double &gain, double &loss) {
  const double x = net.dx[i];
  const double h = in.h;
  const double vl = x * net.qlat[j][i] * h;
  double d = vl;
  // The imposed outlet stage passes on whatever reaches the node.
  const bool fixed = in.head_bound && i == net.links && j == net.nx[i] && j > 1;
  if (j == 1) {
    if (net.ndep[i] > 0) {
      d += h * junction_inflow(net, i, last_q) - h * in.q[1][i];
    } else {
      d += (in.first_q - in.q[1][i]) * h;
    }
  } else if (fixed) {
    d = 0.0;
  } else {
    d += (in.q[j - 1][i] - in.q[j][i]) * h;
  }
  const int f = flat_node(net, j, i);
  d += h * in.inflow[f];
  const double b = x * in.target[j][i];
  // A point withdrawal takes no more than the node holds; the booking adds
  // back what it could not take.
  if (in.point != nullptr && !fixed) {
    const double want = h * in.point[f];
    const double cut = want < 0.0 && d + b < 0.0 ? std::min(-want, -(d + b)) : 0.0;
    d += cut;
    in.point_cut[f] = cut;
  }
  double exchange = 0.0;
  if (in.qriv != nullptr) {
    double r = in.qriv[j][i];
    // An aquifer loss cannot take more than the node holds.
    if (r * h * x + d + b < 0.0 && r < 0.0) {
      r = d < 0.0 ? -(d + b) / (x * h) : -b / (x * h);
      in.qriv[j][i] = r;
    }
    exchange = h * r * x;
  }
  if (!fixed) in.target[j][i] = (d + exchange + b) / x;
  if (vl > 0.0)
    gain += vl;
  else
    loss += vl;
}
// Links whose discharges the averaging and the saving touch: routed links
// and structure links, with nodes.
inline bool has_flow_nodes(const channel_network &net, int link) {
  return !is_lake_held(net.ltype[link]) && net.nx[link] >= 1;
}
// The node arrays the sweeps of a sub-step touch besides the network's.
// The scan's per-link values are the calling thread's own: a region's
// threads can scan other rows of the same links at once.
struct route_arrays {
  channel_network *net;
  chan_route_state *w;
  double **qriv;    // null without the stream-aquifer exchange
  int first;        // the first sub-step of the run
  double *carry;    // per link: the face conductance a row passes to the next
  double *floor;    // per link: the least slope of the flat-surface rate
  double *courant;  // per link: sub-step over node length, s/m
};
inline route_arrays route_arrays_of(model_state &state) {
  channel_network &net = state.chan;
  chan_route_state &w = state.chan_route;
  const bool exchange = state.chan_in.stream_exchange_on && net.qriv != nullptr;
  return route_arrays{&net,
                      &w,
                      exchange ? net.qriv : nullptr,
                      !w.first_substep_done,
                      w.link_carry,
                      w.link_floor,
                      w.link_courant};
}
// The start of a sub-step at node k of link i: area, discharge, lateral
// inflow and the stream-aquifer exchange are kept for a failed attempt.
inline void save_node_start(const route_arrays &a, int i, int k) {
  channel_network &net = *a.net;
  chan_route_state &w = *a.w;
  w.area_start[k][i] = net.area[k][i];
  w.qp_old[k][i] = net.qp[k][i];
  if (a.qriv != nullptr) w.qriv_old[k][i] = a.qriv[k][i];
  if (a.first) w.qp_last[k][i] = w.qp_iter[k][i] = net.qp[k][i];
  if (w.overbank_active) w.qlat_old[k][i] = net.qlat[k][i];
}

// Counts the work of every link for the split of the links between threads:
// its nodes and one for the link itself (chan_route.link_work).
void count_link_work(model_state &state);
// The first link of share t of n where the work counted before the link
// comes nearest t / n of the whole.
inline int even_thread_link(const int *work, int links, long t, long n) {
  if (t <= 0) return 1;
  if (t >= n) return links + 1;
  const long target = work[links] * t / n;
  const int b = static_cast<int>(std::upper_bound(work + 1, work + links + 1, target) - work);
  if (b <= links && work[b] - target < target - work[b - 1]) return b + 1;
  return b;
}
// Most threads of a routing region.
constexpr int most_route_threads = 64;
// The node tables start every row on a 64-byte line (alloc_line_matrix_named),
// so a block of links that starts at a multiple of this many links (the
// doubles of a line) shares no line with the block before it.
constexpr int links_per_line = 8;
// A block edge moves to a line while that shifts no more than this share of
// one block's work.
constexpr long line_edge_slack = 8;  // 1 / 8
// Blocks narrower than this many lines on the average have every edge on a
// line: two threads writing one line of a row take it from each other at
// every row, which costs more than blocks of uneven work, and the blocks a
// free thread takes over even the work out again.
constexpr int narrow_block_lines = 4;
// The first link of thread t of n: the line edge whose work before it comes
// nearest t / n of the whole, where that is near enough the even split or
// the blocks are narrow; the even edge otherwise. An edge moves to a line
// next to the even edge, so the blocks still follow one another (narrow
// blocks can be empty).
inline int first_thread_link(const int *work, int links, long t, long n) {
  const int even = even_thread_link(work, links, t, n);
  if (t <= 0 || t >= n || even % links_per_line == 0) return even;
  const long target = work[links] * t / n;
  const int below = std::max(even / links_per_line * links_per_line, 1);
  const int above = std::min(below / links_per_line * links_per_line + links_per_line, links + 1);
  const long miss_below = target - work[below - 1];
  const long miss_above = work[above - 1] - target;
  const int edge = miss_below <= miss_above ? below : above;
  if (links < n * narrow_block_lines * links_per_line) return edge;
  const long miss = std::min(miss_below, miss_above);
  return miss * line_edge_slack * n > work[links] ? even : edge;
}
// The links [lo, hi) of the calling thread of a parallel region over the
// links: blocks of consecutive links holding about the same number of nodes,
// so the links of a tree, which differ in length, keep every thread as busy.
// Without counted work the links are split by their number.
inline void block_links(const chan_route_state &w, int links, long t, long n, int &lo, int &hi) {
  if (w.link_work == nullptr || w.link_work[links] <= 0) {
    lo = 1 + static_cast<int>(links * t / n);
    hi = 1 + static_cast<int>(links * (t + 1) / n);
    return;
  }
  lo = first_thread_link(w.link_work, links, t, n);
  hi = first_thread_link(w.link_work, links, t + 1, n);
}
inline void thread_links(const chan_route_state &w, int links, int &lo, int &hi) {
  block_links(w, links, omp_get_thread_num(), omp_get_num_threads(), lo, hi);
}

// A barrier for the threads of one routing region. The sweeps between two
// barriers are short and evenly split, so the threads arrive close together:
// a waiting thread spins a while before it sleeps, since waking it would
// cost more than the sweep, whatever wait policy the runtime's own barrier
// follows (the program's own policy lets the LLVM runtime's threads sleep at
// once).
class route_barrier {
 public:
  void wait() { wait(omp_get_num_threads()); }
  // The meeting of `threads` threads of the region, the same ones each time.
  void wait(int threads) {
    const int seen = generation_.load(std::memory_order_acquire);
    if (arrived_.fetch_add(1, std::memory_order_acq_rel) == threads - 1) {
      arrived_.store(0, std::memory_order_relaxed);
      generation_.store(seen + 1, std::memory_order_release);
      generation_.notify_all();
      return;
    }
    for (int s = 0; s < spins; s++) {
      if (generation_.load(std::memory_order_acquire) != seen) return;
#if defined(__x86_64__) || defined(__i386__)
      __builtin_ia32_pause();
#endif
    }
    while (generation_.load(std::memory_order_acquire) == seen)
      generation_.wait(seen, std::memory_order_acquire);
  }

 private:
  static constexpr int spins = 1 << 12;  // pauses: about a tenth of a millisecond of polling
  alignas(64) std::atomic<int> arrived_{0};
  alignas(64) std::atomic<int> generation_{0};
};

// Node rows of the links [lo, hi): the most nodes of any of them.
inline int block_rows(const channel_network &net, int lo, int hi) {
  int rows = 0;
  for (int i = lo; i < hi; i++) rows = std::max(rows, net.nx[i]);
  return rows;
}

// body(i, k) for every node k of the links [lo, hi), row by row; after
// each row k, row_end(k).
template <class body_type, class row_end_type>
inline void sweep_rows(const channel_network &net, int lo, int hi, const body_type &body,
                       const row_end_type &row_end) {
  const int rows = block_rows(net, lo, hi);
  for (int k = 1; k <= rows; k++) {
    for (int i = lo; i < hi; i++)
      if (k <= net.nx[i]) body(i, k);
    row_end(k);
  }
}
template <class body_type>
inline void sweep_rows(const channel_network &net, int lo, int hi, const body_type &body) {
  sweep_rows(net, lo, hi, body, [](int) {});
}

// Lengths of the sub-steps.
constexpr double route_min_substep = 0.001;      // s: a shorter sub-step stops the run
constexpr double route_raised_substep = 0.0015;  // s: a division below the least gives this
constexpr double route_join_remainder = 0.001;   // s: a remainder this short joins the sub-step
constexpr double route_flat_rate_share = 0.5;    // largest sub-step x flat-surface rate
constexpr double route_change_limit = 0.01;      // m2: the corrector repeats while areas move more
constexpr double route_negative_area = -1e-8;    // m2: an area below this undoes the attempt

// The sub-step after the scan found the largest Courant number cmax of
// sub-step h and the largest flat-surface rate rmax (1/s). Where the surface
// is nearly flat the velocity is small and the slope law stiff: the sub-step
// also keeps the flat-surface update stable. rmax is the largest rate at
// which the slope law of a node's faces restores a head disturbance of the
// node (the faces' conductances over the node's surface area). While the
// sub-step times the rate is at most 1/2 the predictor cannot reverse the
// head difference across a face. Beyond, the square-root law admits a
// stationary node-to-node sawtooth: the predicted surface mirrors the start
// surface and the averaged discharges balance, so a pool with a nearly flat
// surface settles into it and never leaves. A stiff sub-step is cut to 1/2
// over the rate and no shorter: a whole division of it would halve it for a
// rate a hair above the bound. A lake's release into the link is left out.
inline double substep_after_scan(double h, double cmax, double rmax, double courant_limit) {
  const bool fast = cmax >= courant_limit;
  if (fast) h /= static_cast<int>(cmax / courant_limit) + 1;
  const bool stiff = h * rmax >= route_flat_rate_share;
  if (stiff) h = route_flat_rate_share / rmax;
  if (h < route_min_substep && (fast || stiff)) h = route_raised_substep;
  return h;
}
// An attempt of sub-step h with `remaining` seconds of the channel step
// left takes its time; a last short remainder joins it, and an overshoot
// shortens it. False, with nothing taken, when h is too short to go on.
inline bool take_substep(double &h, double &remaining) {
  if (h < route_min_substep) return false;
  remaining -= h;
  if (remaining <= route_join_remainder) {
    h += remaining;
    remaining = 0.0;
  }
  return true;
}

// Sweeps of one sub-step (route_sweeps.cpp, route_region.cpp). courant_scan gives the largest
// Courant number of sub-step h and the largest flat-surface rate (1/s), and
// with `save` keeps the start of the sub-step; false after a reported
// failure (an area that is not a number, a water surface below the bed).
bool courant_scan(model_state &state, double h, bool save, double &cmax, double &rmax);
// Predictor: the node discharges of the start state into qp_last (after
// chan_discharge_start), then on every routed link the start areas come back (area =
// area_iter = area_start, qriv = its start), continuity with the discharges
// of the start state moves area_iter, and the sections follow area_iter
// (every link, as ex_section does). False after a reported failure.
bool predict(model_state &state, double h);
// What the corrector leaves for the attempt to decide on.
struct corrector_result {
  double change = 0.0;         // largest |area - area_iter| over routed nodes, m2
  double lowest = 0.0;         // smallest corrected area, m2
  long first_fail = LONG_MAX;  // key of the first failing section (ex_section_report)
  int exceeded = 0;            // a break-point table ran out
};
// Corrector: the node discharges of the predicted state into qp_iter (after
// chan_discharge_start), then the discharges become the mean of the two states, continuity
// with them moves the areas (lateral volumes to link_sums), negative routed
// areas become 0 and the sections follow the areas (every link). A failure
// of the sections is left in r for the caller, who reports it unless the
// attempt is undone.
void correct(model_state &state, double h, corrector_result &r);
// predict and correct in one region, for networks where nothing runs on the
// calling thread between them (no structure links, no lake releases: see
// chan_route.serial_middle). False after a reported failure of the
// predictor's sections; then r is left as it was.
bool predict_and_correct(model_state &state, double h, corrector_result &r);
// The scan, the sub-step length and the first predictor-corrector iteration
// of a sub-step in one region.
struct first_iteration {
  double cmax = 0.0;             // largest Courant number of the scan's sub-step
  double rmax = 0.0;             // largest flat-surface rate, 1/s
  bool done = false;             // the predictor (and, unless it failed, the corrector) ran
  long predict_fail = LONG_MAX;  // key of the first failing section of the predictor
  int predict_exceeded = 0;      // a break-point table ran out in the predictor
  corrector_result r;            // the corrector's
};
// Where a sub-step stands as route_substeps walks the channel step.
struct substep_walk {
  double h = 0.0;              // the length the next scan tries, s
  double remaining = 0.0;      // of the channel step before that sub-step, s
  double courant_limit = 0.0;  // largest Courant number of a sub-step
  int limit = 1;               // predictor-corrector iterations of an attempt
  // The threads take the stream-aquifer exchange of each sub-step node by
  // node in the scan (chan_gw_plan_exchange) and book its pairs there.
  bool exchange = false;
  int exchange_code = 0;  // the exchange's result at the last sub-step it stands for
};
// For networks where predict_and_correct serves, with an outlet that does
// not stop the run, and without the stream-aquifer exchange or with it
// taken node by node (walk.exchange): the sub-steps of a channel step in
// one region, each scanned with the start of the sub-step kept (after the
// exchange of the scanned nodes), iterated once and booked (book_substep),
// while each needs nothing else. Gives 1 once the channel step is done; 0
// for a sub-step that needs more (a failed section, an area to undo, a
// second iteration, a sub-step too short to take, an exchange that
// chan_gw_exchange must take again), left with walk at its scan and its
// first iteration in f unless the scan found a bad node, no sub-step could
// be taken or the exchange must be taken again (f.done is clear then); -1
// after a reported failure of the scan.
int route_substeps(model_state &state, substep_walk &walk, first_iteration &f, route_outputs &out);
// Sum in link order of the lateral gains and losses in chan_route.link_sums
// (2 i and 2 i + 1 for link i); gives the gain and adds the loss.
double chan_lateral_sums(const model_state &state, double &loss);
// Fills chan_route.node_inflow with the point, pipe and series inflow of the
// channel step (dt seconds), and the pipe and series sums of the routed
// nodes; false after a reported failure.
bool gather_node_inflow(model_state &state, double dt);
// Copies chan_route.node_inflow into the rows of chan_route.inflow_rows, from
// which the wide rows of the continuity read a row's inflows side by side;
// gather_node_inflow ends with it.
void keep_inflow_rows(model_state &state);
// Lakes take stream nodes that lie wholly under them and give back nodes that
// have come out; false after a reported failure.
bool chan_lake_capture(model_state &state);

// Exchange between stream cells and channel nodes over dt seconds; the cell
// part runs only when exchange_cells is set. Gives the sub-basin volume (m3);
// adds the channel-to-head-boundary volume. A sub-basin volume that is not a
// number is reported (code 4000) and gives 0.
double lateral_inflow(model_state &state, double dt, bool exchange_cells,
                      double &head_bound_volume);
// Weir submergence factor for r = (tail / head)^1.5.
double submergence_factor(double r);

// update_lake_extent, which the channel step calls once the lake volumes
// have changed, comes from overland/overland.h.
// The stream-aquifer exchange (chan_gw_exchange) comes from soil/soil.h.
// Channel sediment of the channel step (dt seconds): the cell-to-node
// exchange, the bed load and fine-sediment advection, and the step's
// sediment totals. Failures are reported (code 4000).
void channel_sediment_exchange(model_state &state, double dt);
