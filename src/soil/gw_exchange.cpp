// Exchange of the aquifer with the surface networks: chan_gw_exchange gives
// the stream-aquifer rate of every channel node over a stream cell (qriv,
// per metre of channel) and the lake-aquifer rate of every cell under a lake
// on a link (lake_cell_exchange), positive from the aquifer; explicit routing
// calls it in its sub-steps and the groundwater step while routing rests.
#include "soil/soil.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstdio>

#include "model/model_state.h"

namespace {

constexpr double wet_depth = 1e-6;     // m: shallower channels with a water table are dry
constexpr double any_depth = 1e-16;    // m: without a water table any water counts
constexpr double thin_aquifer = 0.01;  // m: a thinner aquifer gives no water
constexpr double seconds_per_hour = 3600.0;

// Lake-aquifer rate of cell i, m2/s per metre of cell (times the cell length
// gives m3/s).
double lake_rate(const model_state &s, int i) {
  const channel_network &net = s.chan;
  const int lake = net.lake_mask[i];
  if (lake <= 0 || lake > net.num_lakes || net.calc_loss == nullptr || net.calc_loss[lake] != 1)
    return 0.0;
  const double L = net.lake_elev[lake];
  const double M = net.Mlake[lake];  // bed thickness, m
  const double K = s.sat_hyd_cond != nullptr ? s.sat_hyd_cond[i] : s.gw_ksat[i];
  const double G = s.ground_elev[i];
  const double size = s.cell_size;
  if (!s.water_table_on) return L - G > any_depth ? -(L - G) * K / M * size : 0.0;
  if (s.gw_simulation_on && s.gwbound[i] != 7) return 0.0;
  const double h = s.elevgw[i], z = s.bottom_elev[i];
  if (h > G && h - z > thin_aquifer) return (h - L) * K / M * size;
  if (L > z && L - G > any_depth) return -(L - G) * K / M * size;
  return 0.0;
}

// Whether the pair of node n of link l over grid cell `cell` counts, as far
// as the network tells; the cell itself has its say in counts.
bool counts_at(const model_state &s, int l, int n, int cell) {
  const channel_network &net = s.chan;
  if (l < 1 || l > net.links || n < 1 || n > net.og_nx1[l] || cell < 1 || cell > s.num_cells)
    return false;
  if (!is_routed_link(net.ltype[l])) return false;
  if (s.lakes_on && n > net.nx[l]) return false;
  return true;
}
bool counts(const model_state &s, const gw_pair_cell &pc) {
  return !(s.gw_simulation_on && s.water_table_on && !pc.stream);
}

struct scan_flags {
  bool losing = false;
  bool gaining = false;
};

// What a counting pair over a node of channel depth `depth` and bed `bed`
// (m) adds to the flags of the first scan, with the head h and the aquifer
// bottom z of its cell; true when the scan stops there.
bool scan_values(bool table, double depth, double bed, double h, double z, scan_flags &f) {
  if (!table) {
    if (depth > any_depth) {
      f.losing = true;
      return true;
    }
    return false;
  }
  const double ws = bed + depth;
  if (h > ws && h - z > thin_aquifer) {
    f.gaining = true;
    return true;
  }
  if ((h > ws) || (h > bed && h <= ws) || (h <= bed && depth > wet_depth)) f.losing = true;
  return false;
}
bool scan_pair(const model_state &s, int l, int n, const gw_pair_cell &pc, scan_flags &f) {
  const channel_network &net = s.chan;
  return scan_values(s.water_table_on, net.chan_depth[n][l], net.bel[n][l], pc.head, pc.bottom, f);
}

scan_flags pre_scan(const model_state &s) {
  const channel_network &net = s.chan;
  scan_flags f;
  for (int c = 1; c <= net.stream_cells; ++c)
    for (int e = 1; e <= net.gst_ncellsingrid[c]; ++e) {
      const int l = net.gst_link[c][e], n = net.gst_node[c][e], cell = net.gst_gnum[c][e];
      if (!counts_at(s, l, n, cell)) continue;
      const gw_pair_cell pc = chan_gw_pair_cell(s, c, e);
      if (!counts(s, pc)) continue;
      if (scan_pair(s, l, n, pc, f)) return f;
    }
  return f;
}

// Whether break-point table t can give a top width: a table number among
// the tables, with height steps of a spacing above 0.
bool table_usable(const channel_network &net, int t) {
  return t >= 1 && t <= net.num_bp_tables && net.numhts[t] >= 1 && net.ht_spc[t] > 0.0;
}

// Top width of usable break-point table t at depth y.
double table_width(const channel_network &net, int t, double y) {
  const double step = net.ht_spc[t];
  const int m = net.numhts[t];
  double **xtw = net.xtw;
  if (y < step) return xtw[t][1] * std::pow(y / step, 5.0 / 3.0);
  if (y > m * step) {
    const double below = m >= 2 ? xtw[t][m - 1] : 0.0;
    return xtw[t][m] + (xtw[t][m] - below) * (y - m * step) / step;
  }
  const int j = static_cast<int>(y / step);
  const double f = (y - j * step) / step;
  return j + 1 > m ? xtw[t][j] : (1.0 - f) * xtw[t][j] + f * xtw[t][j + 1];
}

// Wetted width at depth y of a section of kind `type` (link type bits)
// with side factor `side`, bottom width `base`, two-stage bank depth `bank`
// and upper side factor `side2`, or of break-point table t; false for a
// table that cannot give one.
bool section_width(const channel_network &net, int type, double side, double base, double bank,
                   double side2, int t, double y, double &width) {
  width = 0.0;
  if (type & link_trapezoid) {
    width = 2.0 * y * side + base;
  } else if (type & link_two_stage) {
    width = 2.0 * y * side + base;
    if (y > bank) width += 2.0 * (y - bank) * side2;
  } else if (type & link_breakpoint) {
    if (!table_usable(net, t)) return false;
    width = table_width(net, t, y);
  }
  return true;
}
// Wetted width of node n of link l at depth y.
bool wetted_width(const channel_network &net, int l, int n, double y, double &width) {
  const int type = net.ltype[l];
  const bool trapezoid = (type & (link_trapezoid | link_two_stage)) != 0;
  const bool two_stage = (type & link_two_stage) != 0;
  return section_width(net, type, trapezoid ? net.sslope[n][l] : 0.0,
                       trapezoid ? net.bottom[n][l] : 0.0, two_stage ? net.bankfull_dep[n][l] : 0.0,
                       two_stage ? net.sslope2[n][l] : 0.0,
                       (type & link_breakpoint) ? net.table_num[n][l] : 0, y, width);
}

// The wetted width of wetted_width, reported when the table cannot give one.
bool reported_width(const channel_network &net, int l, int n, double y, double &width) {
  if (wetted_width(net, l, n, y, width)) return true;
  std::fprintf(stderr, "Error in section: Request for table beyond max. table number.\n");
  raise_explained(
      "Error: the stream-aquifer exchange asks for break-point table %d; the tables are 1 to "
      "%d and each needs height steps of a spacing above 0.\n",
      net.table_num[n][l], net.num_bp_tables);
  return false;
}

// The bed's conductance of node n of link l over its thickness, 1/s.
double bed_rate(const channel_network &net, int l, int n) {
  return net.Krb[n][l] / seconds_per_hour / net.Mrb[n][l];
}

// Exchange of one grid-stream pair, m3/s per metre of channel, through a
// bed of conductance kr (bed_rate) and wetted width P, with the head h, the
// aquifer bottom z and the ground G of its cell.
double rate_of(bool table, double kr, double depth, double bed, double h, double z, double G,
               double P) {
  if (!table) return depth > any_depth ? -depth * kr * P : 0.0;
  const double ws = bed + depth;
  if (h > ws) return h - z < thin_aquifer ? 0.0 : kr * (h - ws) * P;
  if (h > bed) return h >= G ? 0.0 : kr * (h - ws) * P;
  return depth > wet_depth ? -depth * kr * P : 0.0;
}
double pair_rate(const model_state &s, int l, int n, const gw_pair_cell &pc, double P) {
  const channel_network &net = s.chan;
  return rate_of(s.water_table_on, bed_rate(net, l, n), net.chan_depth[n][l], net.bel[n][l],
                 pc.head, pc.bottom, pc.ground, P);
}

// Wetted depth of a pair.
double depth_of(bool table, double depth, double bed, double h) {
  if (!table) return depth > wet_depth ? depth : 0.0;
  if (h > bed) return h > bed + depth ? h - bed : depth;
  return depth > wet_depth ? depth : 0.0;
}
double wetted_depth(const model_state &s, int l, int n, const gw_pair_cell &pc) {
  const channel_network &net = s.chan;
  return depth_of(s.water_table_on, net.chan_depth[n][l], net.bel[n][l], pc.head);
}

// The exchange's result after a pair has brought a node of channel depth
// `depth` to q.
int result_of(double depth, double q, int result) {
  if (q > 0.0) return 1;
  if (result != 1 && q != 0.0 && depth > 0.0) return 2;
  return result;
}
int pair_result(const channel_network &net, int l, int n, double q, int result) {
  return result_of(net.chan_depth[n][l], q, result);
}

void clear_rates(channel_network &net) {
  for (int l = 1; l <= net.links; ++l)
    for (int n = 1; n <= net.og_nx1[l]; ++n) net.qriv[n][l] = 0.0;
  for (int c = 1; c <= net.stream_cells; ++c)
    for (int e = 1; e <= net.gst_ncellsingrid[c]; ++e) net.gst_qriv[c][e] = 0.0;
}

int stream_rates(model_state &s) {
  channel_network &net = s.chan;
  if (net.qriv == nullptr || net.gst_qriv == nullptr || net.gst_ncellsingrid == nullptr ||
      net.Krb == nullptr || net.Mrb == nullptr)
    return 0;
  const scan_flags f = pre_scan(s);
  clear_rates(net);
  if (!f.losing && !f.gaining) return 0;
  int result = 0;
  for (int c = 1; c <= net.stream_cells; ++c)
    for (int e = 1; e <= net.gst_ncellsingrid[c]; ++e) {
      const int l = net.gst_link[c][e], n = net.gst_node[c][e], cell = net.gst_gnum[c][e];
      if (!counts_at(s, l, n, cell)) continue;
      const gw_pair_cell pc = chan_gw_pair_cell(s, c, e);
      if (!counts(s, pc)) continue;
      const double y = wetted_depth(s, l, n, pc);
      double P = 0.0;
      if (!reported_width(net, l, n, y, P)) return 0;
      net.gst_qriv[c][e] = pair_rate(s, l, n, pc, P);
      double &q = net.qriv[n][l];
      q += net.gst_qriv[c][e] * net.gst_pct[c][e];
      if (std::isnan(q)) {
        msg_printf("qriv in node %ld link %ld is not a number\n", static_cast<long>(n),
                   static_cast<long>(l));
        msg_printf("qriv set to zero in this node \n");
        msg_printf("check your input \n");
        q = 0.0;
      }
      result = pair_result(net, l, n, q, result);
    }
  return result;
}

}  // namespace

gw_pair_cell chan_gw_pair_cell(const model_state &s, int c, int e) {
  const channel_network &net = s.chan;
  gw_pair_cell pc;
  const int cell = net.gst_gnum[c][e];
  pc.cell = cell;
  pc.share = net.gst_pct[c][e];
  if (!s.water_table_on || cell < 1 || cell > s.num_cells) return pc;
  pc.head = s.elevgw[cell];
  pc.bottom = s.bottom_elev[cell];
  pc.ground = s.ground_elev[cell];
  pc.stream = s.gw_simulation_on && s.gwbound[cell] == 4;
  return pc;
}

gw_pair_plan chan_gw_pair_plan(const model_state &s, int c, int e) {
  const channel_network &net = s.chan;
  const gw_pair_cell pc = chan_gw_pair_cell(s, c, e);
  gw_pair_plan p;
  p.share = pc.share;
  const int l = net.gst_link[c][e], n = net.gst_node[c][e];
  if (!counts_at(s, l, n, pc.cell) || !counts(s, pc)) return p;
  p.counts = 1;
  p.head = pc.head;
  p.bottom = pc.bottom;
  p.ground = pc.ground;
  p.bed = net.bel[n][l];
  p.kr = bed_rate(net, l, n);
  const int type = net.ltype[l];
  p.section = type & link_section_bits;
  if (type & (link_trapezoid | link_two_stage)) {
    p.side = net.sslope[n][l];
    p.base = net.bottom[n][l];
  }
  if (type & link_two_stage) {
    p.bank = net.bankfull_dep[n][l];
    p.side2 = net.sslope2[n][l];
  }
  if (type & link_breakpoint) p.table = net.table_num[n][l];
  return p;
}

namespace {

// chan_gw_plan_exchange with the water table's flag given and the findings
// in `found` of the caller's own; false where it sets `trouble`. The node's
// rate is summed in a local, in the pairs' order.
inline bool plan_exchange(const channel_network &net, bool table, double depth,
                          const gw_pair_plan *plans, double *rates, int count, double &node_q,
                          gw_node_findings &found) {
  double q = 0.0;
  node_q = 0.0;
  scan_flags f;
  bool stopped = false;
  int result = found.code;
  for (int p = 0; p < count; ++p) {
    rates[p] = 0.0;
    const gw_pair_plan &pp = plans[p];
    if (!pp.counts) continue;
    if (!stopped) stopped = scan_values(table, depth, pp.bed, pp.head, pp.bottom, f);
    const double y = depth_of(table, depth, pp.bed, pp.head);
    double P = 0.0;
    if (!section_width(net, pp.section, pp.side, pp.base, pp.bank, pp.side2, pp.table, y, P)) {
      found.trouble = true;
      return false;
    }
    const double rate = rate_of(table, pp.kr, depth, pp.bed, pp.head, pp.bottom, pp.ground, P);
    rates[p] = rate;
    q += rate * pp.share;
    if (std::isnan(q)) {
      found.trouble = true;
      return false;
    }
    result = result_of(depth, q, result);
  }
  node_q = q;
  found.losing = found.losing || f.losing;
  found.gaining = found.gaining || f.gaining;
  found.code = result;
  return true;
}

}  // namespace

void chan_gw_plan_exchange(const model_state &s, double depth, const gw_pair_plan *plans,
                           double *rates, int count, double &q, gw_node_findings &found) {
  plan_exchange(s.chan, s.water_table_on, depth, plans, rates, count, q, found);
}

namespace {

// The kinds of node_plan: 0 for a place without a node.
constexpr std::uint8_t plan_lane = node_plan_lane;  // the wide form takes the node
constexpr std::uint8_t plan_trapezoid = 2;          // a trapezoid section (else width 0)
constexpr std::uint8_t plan_quiet = 4;              // no pair that counts: rate and qriv 0
constexpr std::uint8_t plan_thin = 8;               // h - z < thin_aquifer
constexpr std::uint8_t plan_at_ground = 16;         // h >= G
constexpr std::uint8_t plan_feeds = 32;             // h - z > thin_aquifer
constexpr std::uint8_t plan_above_bed = 64;         // h > bed
constexpr std::uint8_t plan_below_bed = 128;        // h <= bed
// A node whose pairs the wide form leaves (several, or a section that is
// neither a trapezoid nor none) is taken node by node: it has a kind
// without plan_lane.
constexpr std::uint8_t plan_alone = plan_quiet;

// The kind of a node with `count` pairs from plans[0].
std::uint8_t node_kind(const gw_pair_plan *plans, int count) {
  if (count == 0) return plan_lane | plan_quiet;
  if (count > 1) return plan_alone;
  const gw_pair_plan &p = plans[0];
  if (!p.counts) return plan_lane | plan_quiet;
  const bool trapezoid = (p.section & link_trapezoid) != 0;
  if (!trapezoid && p.section != 0) return plan_alone;
  std::uint8_t kind = plan_lane | (trapezoid ? plan_trapezoid : 0);
  const double h = p.head;
  if (h - p.bottom < thin_aquifer) kind |= plan_thin;
  if (h >= p.ground) kind |= plan_at_ground;
  if (h - p.bottom > thin_aquifer) kind |= plan_feeds;
  if (h > p.bed) kind |= plan_above_bed;
  if (h <= p.bed) kind |= plan_below_bed;
  return kind;
}

// All ones for true, 0 for false; whether kind c has `bit`, so; a where the
// mask m is all ones, b where it is 0.
[[gnu::always_inline]] inline long all_ones(bool x) {
  return -static_cast<long>(x);
}
[[gnu::always_inline]] inline long has_bit(long c, long bit) {
  return -((c & bit) != 0 ? 1L : 0L);
}
[[gnu::always_inline]] inline double by_mask(long m, double a, double b) {
  return std::bit_cast<double>((std::bit_cast<long>(a) & m) | (std::bit_cast<long>(b) & ~m));
}

// The node-by-node form of row k over the links [lo, hi).
void plan_nodes(const channel_network &net, bool table, chan_route_state &w, int k, int lo, int hi,
                gw_node_findings &seen, bool only_alone) {
  const int *const first = w.row_pair_first.data() + k * (static_cast<std::size_t>(net.links) + 1);
  const std::uint8_t *const kind =
      w.node_plan.data() + k * (static_cast<std::size_t>(net.links) + 1);
  const gw_pair_plan *const plans = w.pair_plans.data();
  double *const rates = w.pair_rates.data();
  const double *const depth = net.chan_depth[k];
  double *const q = net.qriv[k];
  for (int i = lo; i < hi; i++) {
    if (k > net.nx[i]) continue;
    if (only_alone && (kind[i] & plan_lane) != 0) continue;
    const int b = first[i];
    if (!plan_exchange(net, table, depth[i], plans + b, rates + b, first[i + 1] - b, q[i], seen))
      return;
  }
}

// The wide form of the exchange over at most lane_links nodes of row k from
// link lo, in the operations of plan_exchange for a node of one pair (or
// none), every choice made in the lanes; false, with nothing stored, where
// a rate is not a number.
template <bool table>
[[gnu::always_inline]] inline bool plan_lanes(channel_network &net, chan_route_state &w, int k,
                                              int lo, int hi, gw_node_findings &seen) {
  const std::size_t row = k * (static_cast<std::size_t>(net.links) + 1);
  const std::uint8_t *const kind = w.node_plan.data() + row;
  const double *const head = w.node_head.data() + row;
  const double *const kr = w.node_kr.data() + row;
  const double *const share = w.node_share.data() + row;
  const double *const depth = net.chan_depth[k];
  const double *const bel = net.bel[k];
  const double *const side = net.sslope[k];
  const double *const base = net.bottom[k];
  const int n = hi - lo;
  // The kinds as wide as the values, which the lanes then read side by side.
  long kinds[lane_links];
#pragma omp simd
  for (int j = 0; j < n; j++) kinds[j] = kind[lo + j];
  double rate_of[lane_links], q_of[lane_links];
  long lanes = 0, bad = 0, losing = 0, gaining = 0, gains = 0, exchanges = 0;
  // The choices are masks as wide as the values (all_ones, has_bit): bools
  // in the lanes would take the loop out of its wide form.
#pragma omp simd reduction(| : lanes, bad, losing, gaining, gains, exchanges)
  for (long j = 0; j < n; j++) {
    const long i = lo + j;
    const long c = kinds[j];
    const long lane = has_bit(c, plan_lane);
    const long counted = lane & ~has_bit(c, plan_quiet);
    const double d = depth[i];
    const double bed = bel[i];
    const double h = head[i];
    const double ws = bed + d;
    const long above = all_ones(h > ws);
    const long over_bed = has_bit(c, plan_above_bed);
    const long wet = all_ones(d > wet_depth);
    const double wetted = by_mask(wet, d, 0.0);
    const double y = table ? by_mask(over_bed, by_mask(above, h - bed, d), wetted) : wetted;
    const double P = by_mask(has_bit(c, plan_trapezoid), 2.0 * y * side[i] + base[i], 0.0);
    const double g = kr[i] * (h - ws) * P;
    const double l = -d * kr[i] * P;
    double rate;
    if constexpr (table) {
      const long shut =
          (above & has_bit(c, plan_thin)) | (~above & over_bed & has_bit(c, plan_at_ground));
      rate = by_mask(above | over_bed, by_mask(shut, 0.0, g), by_mask(wet, l, 0.0));
      const long feeds = above & has_bit(c, plan_feeds);
      const long loses =
          above | (over_bed & all_ones(h <= ws)) | (has_bit(c, plan_below_bed) & wet);
      gaining |= counted & feeds;
      losing |= counted & ~feeds & loses;
    } else {
      const long any = all_ones(d > any_depth);
      rate = by_mask(any, l, 0.0);
      losing |= counted & any;
    }
    rate = by_mask(counted, rate, 0.0);
    // A pair that does not count leaves its node 0, whatever its share.
    const double q = by_mask(counted, 0.0 + rate * share[i], 0.0);
    rate_of[j] = rate;
    q_of[j] = q;
    lanes |= lane;
    bad |= counted & all_ones(q != q);
    gains |= counted & all_ones(q > 0.0);
    exchanges |= counted & all_ones(q != 0.0) & all_ones(d > 0.0);
  }
  if (bad != 0) return false;
  if (lanes == 0) return true;
  double *const q = net.qriv[k];
  double *const q_out = plain_stores(q);
  // Every lane stores, a node the wide form leaves its own value.
#pragma omp simd
  for (long j = 0; j < n; j++)
    q_out[lo + j] = choose_bits((kinds[j] & plan_lane) != 0, q_of[j], q[lo + j]);
  // Each node's rate onto its pair. In a row whose nodes the wide form
  // takes all, a node has one pair or none, and the pairs of these nodes
  // follow one another: each takes the rate of its node's lane (which nodes
  // have a pair follows the links' lengths, and a branch on it would be
  // missed often).
  const int *const first = w.row_pair_first.data() + row;
  double *const rates = w.pair_rates.data();
  if (w.row_alone[k] == 0) {
    const int *const link_of = w.row_pair_link.data();
    const int end = first[hi];
    for (int p = first[lo]; p < end; p++) rates[p] = rate_of[link_of[p] - lo];
  } else {
    for (int j = 0; j < n; j++) {
      const int i = lo + j;
      if ((kinds[j] & plan_lane) != 0 && first[i + 1] > first[i]) rates[first[i]] = rate_of[j];
    }
  }
  seen.losing = seen.losing || losing != 0;
  seen.gaining = seen.gaining || gaining != 0;
  if (gains != 0)
    seen.code = 1;
  else if (exchanges != 0 && seen.code != 1)
    seen.code = 2;
  return true;
}

template <bool table>
[[gnu::always_inline]] inline void plan_row_body(model_state &s, int k, int lo, int hi,
                                                 gw_node_findings &found) {
  channel_network &net = s.chan;
  chan_route_state &w = s.chan_route;
  gw_node_findings seen = found;
  for (int first = lo; first < hi && !seen.trouble; first += lane_links) {
    const int last = std::min(hi, first + lane_links);
    // A rate that is not a number: the nodes one by one, which stop there.
    const bool wide = plan_lanes<table>(net, w, k, first, last, seen);
    if (wide && w.row_alone[k] == 0) continue;
    plan_nodes(net, table, w, k, first, last, seen, wide);
  }
  found = seen;
}

void plan_row_base(model_state &s, int k, int lo, int hi, gw_node_findings &found) {
  if (s.water_table_on)
    plan_row_body<true>(s, k, lo, hi, found);
  else
    plan_row_body<false>(s, k, lo, hi, found);
}
#if defined(__x86_64__) && !defined(__AVX2__)
[[gnu::target("avx2")]] void plan_row_avx2(model_state &s, int k, int lo, int hi,
                                           gw_node_findings &found) {
  if (s.water_table_on)
    plan_row_body<true>(s, k, lo, hi, found);
  else
    plan_row_body<false>(s, k, lo, hi, found);
}
#endif
#if defined(__x86_64__) && !defined(__AVX512F__)
[[gnu::target("avx512f,avx512dq,avx512vl")]] void plan_row_avx512(model_state &s, int k, int lo,
                                                                  int hi, gw_node_findings &found) {
  if (s.water_table_on)
    plan_row_body<true>(s, k, lo, hi, found);
  else
    plan_row_body<false>(s, k, lo, hi, found);
}
#endif

}  // namespace

void chan_gw_plan_nodes(model_state &s) {
  const channel_network &net = s.chan;
  chan_route_state &w = s.chan_route;
  const std::size_t across = static_cast<std::size_t>(net.links) + 1;
  if (w.node_plan.size() < (static_cast<std::size_t>(net.maxnodes) + 1) * across) return;
  const gw_pair_plan *const plans = w.pair_plans.data();
  const int pairs = static_cast<int>(w.pair_plans.size());
  for (int p = 0; p < pairs; p++) w.pair_share[p] = plans[p].share;
  for (int k = 1; k <= net.maxnodes; k++) {
    int alone = 0;
    for (int i = 1; i <= net.links; i++) {
      const std::size_t f = k * across + i;
      const int b = w.row_pair_first[f];
      const int count = w.row_pair_first[f + 1] - b;
      const std::uint8_t kind = k <= net.nx[i] ? node_kind(plans + b, count) : 0;
      w.node_plan[f] = kind;
      const bool one = count == 1;
      const bool lane = (kind & plan_lane) != 0;
      if (count > 0 && !lane) alone = 1;
      w.node_head[f] = one ? plans[b].head : 0.0;
      w.node_kr[f] = one ? plans[b].kr : 0.0;
      w.node_share[f] = one ? plans[b].share : 0.0;
    }
    w.row_alone[k] = alone;
  }
}

void chan_gw_plan_row(model_state &s, int k, int lo, int hi, gw_node_findings &found) {
  if (found.trouble) return;
  using plan_row_fn = void (*)(model_state &, int, int, int, gw_node_findings &);
  widest_form<plan_row_fn>(plan_row_base, TOLVA_AVX2_FORM(plan_row_avx2),
                           TOLVA_AVX512_FORM(plan_row_avx512))(s, k, lo, hi, found);
}

bool chan_gw_nodes_apart(const model_state &s) {
  const channel_network &net = s.chan;
  return s.chan_in.stream_exchange_on && !s.lakes_on && !net.lakes_on && net.mlake_on != 1 &&
         net.qriv != nullptr && net.gst_qriv != nullptr && net.gst_ncellsingrid != nullptr &&
         net.Krb != nullptr && net.Mrb != nullptr;
}

int chan_gw_exchange(model_state &s) {
  channel_network &net = s.chan;
  if (net.mlake_on == 1 && net.lake_cell_exchange != nullptr && net.lake_mask != nullptr)
    for (int i = 1; i <= s.num_cells; ++i) net.lake_cell_exchange[i] = lake_rate(s, i);
  if (!s.chan_in.stream_exchange_on) return 0;
  return stream_rates(s);
}
