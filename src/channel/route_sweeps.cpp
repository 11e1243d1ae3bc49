// Sweeps of the explicit routing over the nodes of the network: the Courant
// and flat-surface scan with the saving of the sub-step start
// (courant_scan), the predictor (predict) and the corrector with the
// averaged discharges and the sections that follow (correct), the two in one
// region (predict_and_correct) or with the scan before them
// (scan_and_iterate), and the work of each link for the split between the
// threads (count_link_work). A sweep takes a block of links row by row,
// every node k before node k + 1, so it walks the [node][link] tables along
// their rows; the results are those of a sweep link by link.
#include "channel/chan_routing.h"

#include <algorithm>
#include <atomic>
#include <climits>
#include <cmath>

#include "channel/section_forms.h"

namespace {

// Head difference between two nodes below which the surface counts as flat:
// the slope-law derivative is taken at no smaller slope than this over the
// face length, so a still pool does not ask for vanishing sub-steps (m).
constexpr double flat_head = 0.001;

// How fast the slope law pulls the water surface across one face of length
// `length` with slope s and the conveyance on the flow's upstream side: the
// derivative of the face discharge with the head difference, m2/s. It grows
// without bound as the surface flattens (q = K sqrt(s)).
inline double face_conductance(double conv, double s, double length, double least) {
  const double slope = std::max(std::fabs(s), least);
  return conv / (2.0 * length * std::sqrt(slope));
}
inline double face_conductance(double conv, double s, double length) {
  return face_conductance(conv, s, length, flat_head / length);
}

// Conductance of the face between node k and node k + 1 of link i, with the
// downstream side's conveyance when the surface rises downstream.
// least is flat_head over the node length.
inline double inner_face(const channel_network &net, int i, int k, double least) {
  const double s = (water_surface(net, k, i) - water_surface(net, k + 1, i)) / net.dx[i];
  return face_conductance(s >= 0.0 ? net.conv[k][i] : net.conv[k + 1][i], s, net.dx[i], least);
}

// Conductance of the face between the last node of link u and the first node
// of the routed section link d, as the node discharges join them.
inline double junction_face(const channel_network &net, int u, int d) {
  const int n = net.nx[u];
  const double length = (net.dx[d] + net.dx[u]) * 0.5;
  const double s = (water_surface(net, n, u) - water_surface(net, 1, d)) / length;
  return face_conductance(s >= 0.0 ? net.conv[n][u] : net.conv[1][d], s, length);
}

// Surface width of node k of link i at its depth: a plain trapezoid's top
// width; otherwise the mean width, no wider than the top width of a section
// that widens upwards, so the rate below errs on the safe side (topw is kept
// only by the depth-to-area conversion).
inline double surface_width(const channel_network &net, int i, int k, double depth) {
  if (net.ltype[i] & link_trapezoid) {
    const int g = net.ldex[i];
    return net.bottom[k][g] + 2.0 * net.sslope[k][g] * depth;
  }
  return net.area[k][i] / depth;
}

// Conductance of the face below the last node of link i: into the first
// node of a routed section link, or into a lake; 0 into a structure or out
// of the outlet, whose discharges have no slope term.
double last_face(const channel_network &net, int i) {
  const int d = net.dslink[i];
  if (d < 1 || d > net.links) return 0.0;
  const int td = net.ltype[d];
  if (is_lake_held(td)) {
    if (net.lake2link == nullptr || net.lake2link[d] < 1) return 0.0;
    const int n = net.nx[i];
    const double length = 2.0 * net.dx[i];
    const double s = (water_surface(net, n, i) - net.lake_elev[net.lake2link[d]]) / length;
    return face_conductance(net.conv[n][i], s, length);
  }
  return has_routed_nodes(net, d) && (td & link_section_bits) ? junction_face(net, i, d) : 0.0;
}

// Conductance of the faces above node 1 of link i: the junctions with its
// routed section links upstream.
double first_face(const channel_network &net, int i) {
  double above = 0.0;
  for (int j = 1; j <= net.ndep[i]; j++) {
    const int u = net.uslinks[i][j];
    if (u >= 1 && u <= net.links && has_routed_nodes(net, u) && (net.ltype[u] & link_section_bits))
      above += junction_face(net, u, i);
  }
  return above;
}

// The discharge at the last node of link u once the corrector has averaged
// it: the links the averaging touches give the mean of the two states.
inline double averaged_last(const channel_network &net, const chan_route_state &w, int u) {
  const int n = net.nx[u];
  if (is_lake_release_link(net, u) || has_flow_nodes(net, u))
    return (w.qp_last[n][u] + w.qp_iter[n][u]) * 0.5;
  return net.qp[n][u];
}

}  // namespace

void count_link_work(model_state &state) {
  const channel_network &net = state.chan;
  int *const work = state.chan_route.link_work;
  if (work == nullptr) return;
  work[0] = 0;
  for (int i = 1; i <= net.links; i++) work[i] = work[i - 1] + std::max(net.nx[i], 0) + 1;
}

namespace {

// What the scan of the links of one thread finds.
struct scan_result {
  double largest = 0.0;       // Courant number
  double fastest = 0.0;       // flat-surface rate, 1/s
  long first_bad = LONG_MAX;  // (link * stride + node) * 2 + kind; kind 0 NaN area, 1 below bed
};

// The Courant and flat-surface scan of sub-step h on the links [lo, hi),
// with `save` keeping the start of the sub-step.
void scan_links(const route_arrays &a, int lo, int hi, double h, bool save, scan_result &r) {
  const channel_network &nw = *a.net;
  double *const above = a.w->link_carry;
  double *const least = a.w->link_floor;
  double *const step = a.w->link_courant;
  const long stride = static_cast<long>(nw.node_stride) + 1;
  for (int i = lo; i < hi; i++) {
    step[i] = h / nw.dx[i];
    least[i] = flat_head / nw.dx[i];
  }
  double largest = 0.0;
  double fastest = 0.0;
  long first_bad = LONG_MAX;
  sweep_rows(nw, lo, hi, [&](int i, int k) {
    if (save && has_flow_nodes(nw, i)) save_node_start(a, i, k);
    if (!has_routed_nodes(nw, i)) return;
    const double area = nw.area[k][i];
    long kind = -1;
    if (std::isnan(area))
      kind = 0;
    else if (nw.yp[k][i] < nw.bel[k][i])
      kind = 1;
    if (kind >= 0) {
      first_bad = std::min(first_bad, (i * stride + k) * 2 + kind);
    } else {
      // The magnitude: reverse flow limits the sub-step as well.
      const double cr = area > chan_wet_eps ? step[i] * (std::fabs(nw.qp[k][i]) / area) : 0.0;
      largest = std::max(largest, cr);
    }
    // The rate at which the slope law of the node's two faces restores a
    // head disturbance of the node, 1/s (see ex_flow_route).
    const int n = nw.nx[i];
    const double up = k == 1 ? first_face(nw, i) : above[i];
    const double below = k < n ? inner_face(nw, i, k, least[i]) : last_face(nw, i);
    const double depth = nw.chan_depth[k][i];
    if (depth > chan_wet_eps) {
      const double width = surface_width(nw, i, k, depth);
      if (width > chan_wet_eps) fastest = std::max(fastest, (up + below) / (width * nw.dx[i]));
    }
    above[i] = below;
  });
  r.largest = std::max(r.largest, largest);
  r.fastest = std::max(r.fastest, fastest);
  r.first_bad = std::min(r.first_bad, first_bad);
}

// Reports the first bad node of a scan; false when there is one.
bool scan_report(channel_network &net, long first_bad) {
  if (first_bad == LONG_MAX) return true;
  const long stride = static_cast<long>(net.node_stride) + 1;
  const int kind = static_cast<int>(first_bad % 2);
  const int link = static_cast<int>(first_bad / 2 / stride);
  const int node = static_cast<int>(first_bad / 2 % stride);
  if (kind == 0) {
    net.area[node][link] = 0.0;
    net.yp[node][link] = net.bel[node][link];
    raise_explained(
        "In ex_flow_route 1:  cross-sectional area is not a number at link %d node %d\n", link,
        node);
  } else {
    raise_explained("in ex_flow_route 2, negative depth at link %d node %d\nprogram stopped.\n",
                    link, node);
  }
  return false;
}

}  // namespace

bool courant_scan(model_state &state, double h, bool save, double &cmax, double &rmax) {
  const route_arrays a = route_arrays_of(state);
  const int links = state.chan.links;
  double largest = 0.0;
  double fastest = 0.0;
  long first_bad = LONG_MAX;
  // clang-format off
#pragma omp parallel default(none) shared(a) firstprivate(links, h, save) \
    reduction(max : largest, fastest) reduction(min : first_bad) \
    num_threads(chan_link_threads(*a.net))
  // clang-format on
  {
    int lo, hi;
    thread_links(*a.w, links, lo, hi);
    scan_result mine;
    scan_links(a, lo, hi, h, save, mine);
    largest = mine.largest;
    fastest = mine.fastest;
    first_bad = mine.first_bad;
  }
  cmax = largest;
  rmax = fastest;
  return scan_report(state.chan, first_bad);
}

namespace {

// What the threads of the predictor and the corrector share.
struct sweep_context {
  const model_state *st;
  route_arrays a;
  balance_inputs predicted;  // continuity into area_iter with qp_last
  balance_inputs corrected;  // continuity into area with qp
};

sweep_context sweep_context_of(model_state &state, double h) {
  const route_arrays a = route_arrays_of(state);
  return sweep_context{&state, a, balance_inputs_of(state, a.w->area_iter, a.w->qp_last, h),
                       balance_inputs_of(state, a.net->area, a.net->qp, h)};
}

// The predictor's continuity and sections on the links [lo, hi), once every
// thread has given the discharges of the start state.
void predict_links(const sweep_context &c, int lo, int hi, long &first_fail, int &exceeded) {
  channel_network &nw = *c.a.net;
  const chan_route_state &w = *c.a.w;
  const balance_inputs &in = c.predicted;
  double **const predicted = w.area_iter;
  const auto last_q = [&nw, &in](int u) { return in.q[nw.nx[u]][u]; };
  const auto balance = [&](int i, int k) {
    if (!has_routed_nodes(nw, i)) return;
    nw.area[k][i] = predicted[k][i] = w.area_start[k][i];
    if (c.a.qriv != nullptr) c.a.qriv[k][i] = w.qriv_old[k][i];
    double gain = 0.0;
    double loss = 0.0;
    chan_node_balance(nw, in, i, k, last_q, gain, loss);
    if (predicted[k][i] < 0.0) predicted[k][i] = 0.0;
  };
  const auto convert = [&](int k) {
    first_fail = std::min(first_fail, convert_section_row(nw, predicted, k, lo, hi, exceeded));
  };
  sweep_rows(nw, lo, hi, balance, convert);
}

// The corrector's discharges of the predicted state on the links [lo, hi),
// with the link's lateral sums cleared.
void correct_discharges(const sweep_context &c, int lo, int hi) {
  chan_discharge_rows(*c.st, c.a.w->qp_iter, lo, hi);
  double *const sums = c.a.w->link_sums;
  for (int i = lo; i < hi; i++) sums[2 * i] = sums[2 * i + 1] = 0.0;
}

// The corrector's averaging, continuity and sections on the links [lo, hi),
// once every thread has given the discharges of the predicted state.
void correct_links(const sweep_context &c, int lo, int hi, corrector_result &r) {
  channel_network &nw = *c.a.net;
  const chan_route_state &w = *c.a.w;
  const balance_inputs &in = c.corrected;
  double *const sums = w.link_sums;
  // Upstream last nodes are read as the averaging leaves them, whichever
  // thread averages them and whenever.
  const auto last_q = [&nw, &w](int u) { return averaged_last(nw, w, u); };
  const auto balance = [&](int i, int k) {
    if (is_lake_release_link(nw, i)) {
      if (k == nw.nx[i]) nw.qp[k][i] = (w.qp_last[k][i] + w.qp_iter[k][i]) * 0.5;
    } else if (has_flow_nodes(nw, i)) {
      nw.qp[k][i] = (w.qp_last[k][i] + w.qp_iter[k][i]) * 0.5;
      if (c.a.qriv != nullptr) c.a.qriv[k][i] = w.qriv_old[k][i];
    }
    if (!has_routed_nodes(nw, i)) return;
    double gain = 0.0;
    double loss = 0.0;
    chan_node_balance(nw, in, i, k, last_q, gain, loss);
    sums[2 * i] += gain;
    sums[2 * i + 1] += loss;
    const double area = nw.area[k][i];
    r.change = std::max(r.change, std::fabs(area - w.area_iter[k][i]));
    r.lowest = std::min(r.lowest, area);
    // A corrector area a hair below zero would stop a break-point section.
    if (area < 0.0) nw.area[k][i] = 0.0;
  };
  const auto convert = [&](int k) {
    r.first_fail = std::min(r.first_fail, convert_section_row(nw, nw.area, k, lo, hi, r.exceeded));
  };
  sweep_rows(nw, lo, hi, balance, convert);
}

template <class value_type>
void lower_to(std::atomic<value_type> &v, value_type x) {
  value_type seen = v.load(std::memory_order_relaxed);
  while (x < seen && !v.compare_exchange_weak(seen, x, std::memory_order_relaxed)) {
  }
}
template <class value_type>
void raise_to(std::atomic<value_type> &v, value_type x) {
  value_type seen = v.load(std::memory_order_relaxed);
  while (x > seen && !v.compare_exchange_weak(seen, x, std::memory_order_relaxed)) {
  }
}

// Sweeps of one region, in the order the threads take them.
enum region_sweep : int {
  sweep_scan,
  sweep_predict_q,
  sweep_predict,
  sweep_correct_q,
  sweep_correct,
  sweeps
};

constexpr int most_region_threads = 64;  // threads of a region that scans, predicts and corrects
constexpr int blocks_per_thread = 2;     // blocks of each thread's share of the links

// What the threads of a region that scans, predicts and corrects meet on.
// Each sweep gives every thread its share of the links (about the same
// number of nodes each, the same links in every sweep) in a few blocks. A
// thread takes the blocks of its own share first, then what is left of the
// others': a thread that the system holds back keeps only the block it has.
// Every block gives the same results whichever thread takes it.
struct meeting {
  route_barrier barrier;
  int team = 1;                                              // threads of the region
  int parts = 1;                                             // blocks per thread's share
  std::atomic<int> taken[sweeps][most_region_threads] = {};  // blocks of each share taken
  std::atomic<double> largest{0.0};                          // Courant number of the scan
  std::atomic<double> fastest{0.0};                          // flat-surface rate of the scan, 1/s
  std::atomic<long> first_bad{LONG_MAX};                     // first bad node of the scan
  std::atomic<long> predict_fail{LONG_MAX};  // first failing section of the predictor
  std::atomic<int> predict_exceeded{0};      // a break-point table ran out in the predictor
  std::atomic<double> change{0.0};           // the corrector's findings (corrector_result)
  std::atomic<double> lowest{HUGE_VAL};
  std::atomic<long> first_fail{LONG_MAX};
  std::atomic<int> exceeded{0};
  explicit meeting(const channel_network &net)
      : team(std::min(chan_link_threads(net), most_region_threads)),
        parts(team > 1 ? blocks_per_thread : 1) {}
};

// body(lo, hi) for every block of links [lo, hi) that the calling thread
// takes in sweep s.
template <class body_type>
void take_blocks(meeting &m, const chan_route_state &w, int links, int s, const body_type &body) {
  const int me = omp_get_thread_num();
  for (int d = 0; d < m.team; d++) {
    const int owner = (me + d) % m.team;
    std::atomic<int> &next = m.taken[s][owner];
    for (int j = next.fetch_add(1, std::memory_order_relaxed); j < m.parts;
         j = next.fetch_add(1, std::memory_order_relaxed)) {
      int lo, hi;
      block_links(w, links, owner * m.parts + j, m.team * m.parts, lo, hi);
      body(lo, hi);
    }
  }
}

// The predictor's failure into the run's record; false after a reported one.
bool report_predictor(const meeting &m, channel_network &net) {
  if (m.predict_exceeded.load()) net.xsec_table_exceeded = 1;
  ex_section_report(m.predict_fail.load(), net.node_stride);
  return global_error.error_flag == 0 && global_error.code == 0;
}

// The predictor, then, unless its sections failed, the corrector, on the
// blocks of links that the calling thread of a region takes.
void predict_correct_links(const sweep_context &c, meeting &m) {
  const chan_route_state &w = *c.a.w;
  const int links = c.a.net->links;
  take_blocks(m, w, links, sweep_predict_q,
              [&c](int lo, int hi) { chan_discharge_rows(*c.st, c.predicted.q, lo, hi); });
  // Node 1 takes the discharges of the links above, which other threads give.
  m.barrier.wait();
  long fail = LONG_MAX;
  int over = 0;
  take_blocks(m, w, links, sweep_predict,
              [&](int lo, int hi) { predict_links(c, lo, hi, fail, over); });
  lower_to(m.predict_fail, fail);
  if (over) m.predict_exceeded.store(1, std::memory_order_relaxed);
  // The corrector's discharges read the predicted sections of the links
  // above and below; a failed predictor stops every thread here.
  m.barrier.wait();
  if (m.predict_fail.load(std::memory_order_relaxed) != LONG_MAX) return;
  take_blocks(m, w, links, sweep_correct_q,
              [&c](int lo, int hi) { correct_discharges(c, lo, hi); });
  // The averaging reads the discharges of the links above.
  m.barrier.wait();
  corrector_result r;
  r.lowest = HUGE_VAL;
  take_blocks(m, w, links, sweep_correct, [&](int lo, int hi) { correct_links(c, lo, hi, r); });
  raise_to(m.change, r.change);
  lower_to(m.lowest, r.lowest);
  lower_to(m.first_fail, r.first_fail);
  if (r.exceeded) m.exceeded.store(1, std::memory_order_relaxed);
}

// What the threads of the corrector found, once they are done.
corrector_result corrector_of(const meeting &m) {
  corrector_result r;
  r.change = m.change.load();
  r.lowest = m.lowest.load();
  r.first_fail = m.first_fail.load();
  r.exceeded = m.exceeded.load();
  return r;
}

}  // namespace

bool predict(model_state &state, double h) {
  const sweep_context c = sweep_context_of(state, h);
  channel_network *const network = c.a.net;
  const int links = network->links;
  long first_fail = LONG_MAX;
  int exceeded = 0;
  route_barrier barrier;
  // clang-format off
#pragma omp parallel default(none) shared(c, barrier) firstprivate(links) \
    reduction(min : first_fail) reduction(max : exceeded) num_threads(chan_link_threads(*c.a.net))
  // clang-format on
  {
    int lo, hi;
    thread_links(*c.a.w, links, lo, hi);
    chan_discharge_rows(*c.st, c.predicted.q, lo, hi);
    // Node 1 takes the discharges of the links above, which other threads give.
    barrier.wait();
    predict_links(c, lo, hi, first_fail, exceeded);
  }
  if (exceeded) network->xsec_table_exceeded = 1;
  ex_section_report(first_fail, network->node_stride);
  return global_error.error_flag == 0 && global_error.code == 0;
}

void correct(model_state &state, double h, corrector_result &r) {
  const sweep_context c = sweep_context_of(state, h);
  const int links = c.a.net->links;
  double largest = 0.0;
  double smallest = HUGE_VAL;
  long first_fail = LONG_MAX;
  int exceeded = 0;
  route_barrier barrier;
  // clang-format off
#pragma omp parallel default(none) shared(c, barrier) firstprivate(links) \
    reduction(max : largest, exceeded) reduction(min : smallest, first_fail) \
    num_threads(chan_link_threads(*c.a.net))
  // clang-format on
  {
    int lo, hi;
    thread_links(*c.a.w, links, lo, hi);
    correct_discharges(c, lo, hi);
    // The averaging below reads the discharges of the links above.
    barrier.wait();
    corrector_result mine;
    mine.lowest = HUGE_VAL;
    correct_links(c, lo, hi, mine);
    largest = mine.change;
    smallest = mine.lowest;
    first_fail = mine.first_fail;
    exceeded = mine.exceeded;
  }
  r.change = largest;
  r.lowest = smallest;
  r.first_fail = first_fail;
  r.exceeded = exceeded;
}

bool predict_and_correct(model_state &state, double h, corrector_result &r) {
  const sweep_context c = sweep_context_of(state, h);
  meeting m(*c.a.net);
#pragma omp parallel default(none) shared(c, m) num_threads(m.team)
  predict_correct_links(c, m);
  if (!report_predictor(m, *c.a.net)) return false;
  r = corrector_of(m);
  return true;
}

bool scan_and_iterate(model_state &state, double h, double remaining, double courant_limit,
                      first_iteration &f) {
  sweep_context c = sweep_context_of(state, h);
  const int links = c.a.net->links;
  meeting m(*c.a.net);
  // clang-format off
#pragma omp parallel default(none) shared(m) firstprivate(c, links, h, remaining, courant_limit) \
    num_threads(m.team)
  // clang-format on
  {
    scan_result scan;
    take_blocks(m, *c.a.w, links, sweep_scan,
                [&](int lo, int hi) { scan_links(c.a, lo, hi, h, true, scan); });
    raise_to(m.largest, scan.largest);
    raise_to(m.fastest, scan.fastest);
    lower_to(m.first_bad, scan.first_bad);
    // Every thread takes the same sub-step from what all of them found.
    m.barrier.wait();
    double step = substep_after_scan(h, m.largest.load(std::memory_order_relaxed),
                                     m.fastest.load(std::memory_order_relaxed), courant_limit);
    if (m.first_bad.load(std::memory_order_relaxed) == LONG_MAX && take_substep(step, remaining)) {
      c.predicted.h = c.corrected.h = step;
      predict_correct_links(c, m);
    }
  }
  f = first_iteration{};
  f.cmax = m.largest.load();
  f.rmax = m.fastest.load();
  if (!scan_report(state.chan, m.first_bad.load())) return false;
  double step = substep_after_scan(h, f.cmax, f.rmax, courant_limit);
  if (!take_substep(step, remaining)) return true;
  f.done = true;
  f.predict_fail = m.predict_fail.load();
  f.predict_exceeded = m.predict_exceeded.load();
  f.r = corrector_of(m);
  return true;
}
