// The wide forms of the predictor's and the corrector's continuity over one
// node row of a block of links: the plain nodes of routed links several at
// once, with the stream-aquifer exchange where it is on, in the operations
// and order of predict_node and correct_node, every choice made in the
// lanes; on row 1 with what the junctions above pass in, added up link by
// link first.
#include <algorithm>
#include <cmath>

#include "channel/route_sweeps.h"

namespace {

// What reaches node 1 of each of the n links from lo from the junctions
// above it, as the node-by-node continuity adds it up.
[[gnu::always_inline]] inline void junction_inflows(const channel_network &nw,
                                                    const balance_inputs &in, int lo, int n,
                                                    double *above) {
  const auto last_q = [&nw, &in](int u) { return in.q[nw.nx[u]][u]; };
  for (int j = 0; j < n; j++) above[j] = junction_inflow(nw, lo + j, last_q);
}

// 1 in plain[j] for a node of row k that plain_balance_node names among the
// n links from lo, else 0; gives the number of the row's nodes it does not
// name, which the node-by-node form takes afterwards.
[[gnu::always_inline]] inline int plain_nodes(const channel_network &nw, const balance_inputs &in,
                                              int k, int lo, int n, long *plain) {
  const int *const nx = nw.nx + lo;
  const int *const ltype = nw.ltype + lo;
  const bool staged = in.head_bound != 0;
  const int outlet = nw.links - lo;
  long left = 0;
#pragma omp simd reduction(+ : left)
  for (int j = 0; j < n; j++) {
    const bool named = plain_balance_at(nx[j], ltype[j], staged & (j == outlet), k);
    plain[j] = named ? 1 : 0;
    left += ((k <= nx[j]) & !named) ? 1 : 0;
  }
  if (in.point == nullptr) return static_cast<int>(left);
  // Point withdrawals go node by node (plain_balance_node).
  const long stride = nw.node_stride;
  for (int j = 0; j < n; j++)
    if (plain[j] != 0 && point_withdrawal_at(in, k + (lo + j) * stride)) {
      plain[j] = 0;
      ++left;
    }
  return static_cast<int>(left);
}

// What the faces of node k of link i pass in during the sub-step h, with
// q_up the discharge above it and q its own: on row 1 the junctions above
// (upstream, or first_q at a link without links above).
template <bool first_row>
[[gnu::always_inline]] inline double passed_in(double q_up, double q, int ndep, double first_q,
                                               double h) {
  if constexpr (first_row) {
    const double joined = h * q_up - h * q;
    const double head = (first_q - q) * h;
    return ndep > 0 ? joined : head;
  } else {
    return (q_up - q) * h;
  }
}

// The stream-aquifer exchange of a lane over sub-step h (chan_node_balance):
// the rate r the node starts with, cut where it would take more than the
// node holds (d passed in, b held, x the node length); the cut rate into r,
// the volume exchanged returned.
// With `losing` false no lane starts from a negative rate, so none is cut
// and the two divisions of the cut are left out: the same values.
template <bool losing>
[[gnu::always_inline]] inline double lane_exchange(double &r, double d, double b, double x,
                                                   double h) {
  if constexpr (losing) {
    const bool cut = (r * h * x + d + b < 0.0) & (r < 0.0);
    const double held = d < 0.0 ? -(d + b) / (x * h) : -b / (x * h);
    r = cut ? held : r;
  }
  return h * r * x;
}

// The forms of a row's exchange: none, rates of the sub-step start that are
// none of them negative, and any rates.
enum exchange_form : int { no_exchange, gaining_exchange, any_exchange };

// The form of the exchange for the n nodes of a row from `rates` (the rates
// of the sub-step start), or no_exchange without them. A NaN rate is not
// negative, and the cut leaves it as it is.
[[gnu::always_inline]] inline exchange_form row_exchange_form(const double *rates, int n) {
  if (rates == nullptr) return no_exchange;
  long negative = 0;
#pragma omp simd reduction(| : negative)
  for (int j = 0; j < n; j++) negative |= rates[j] < 0.0 ? 1 : 0;
  return negative != 0 ? any_exchange : gaining_exchange;
}

template <bool first_row, exchange_form form>
[[gnu::always_inline]] inline int predict_lanes(const sweep_context &c, int k, int lo, int hi) {
  constexpr bool exchanges = form != no_exchange;
  const channel_network &nw = *c.a.net;
  const chan_route_state &w = *c.a.w;
  const balance_inputs &in = c.predicted;
  const int n = hi - lo;
  long plain[lane_links];  // 1 for a node that plain_balance_node names, else 0
  const int left = plain_nodes(nw, in, k, lo, n, plain);
  double above[lane_links];
  if constexpr (first_row) junction_inflows(nw, in, lo, n, above);
  const int *const ndep = nw.ndep;
  const double first_q = in.first_q;
  const double *const dx = nw.dx;
  const double *const qlat = nw.qlat[k];
  const double *const q_up = first_row ? nullptr : in.q[k - 1];
  const double *const q_here = in.q[k];
  const double *const start = w.area_start[k];
  const double *const inflow = in.inflow_rows[k];  // the row's inflows side by side
  const double *const area = nw.area[k];
  const double *const predicted = w.area_iter[k];
  double *const area_out = plain_stores(nw.area[k]);
  double *const predicted_out = plain_stores(w.area_iter[k]);
  // The exchange starts again from the rate of the sub-step start.
  const double *const rate_start = exchanges ? w.qriv_old[k] : nullptr;
  const double *const rate = exchanges ? in.qriv[k] : nullptr;
  double *const rate_out = exchanges ? plain_stores(in.qriv[k]) : nullptr;
  const double h = in.h;
  // Each lane reads its own node and the one above it and writes only its own;
  // 64-bit indices, so a step takes as many lanes as a double register holds.
#pragma omp simd
  for (long j = 0; j < n; j++) {
    const long i = lo + j;
    const double x = dx[i];
    const double a0 = start[i];
    const double vl = x * qlat[i] * h;
    double d = vl;
    d += passed_in<first_row>(first_row ? above[j] : q_up[i], q_here[i], ndep[i], first_q, h);
    d += h * inflow[i];
    const double b = x * a0;
    double exchange = 0.0;
    const bool lane = plain[j] != 0;
    if constexpr (exchanges) {
      double r = rate_start[i];
      exchange = lane_exchange<form == any_exchange>(r, d, b, x, h);
      rate_out[i] = choose_bits(lane, r, rate[i]);
    }
    double t = (d + exchange + b) / x;
    t = t < 0.0 ? 0.0 : t;
    // Every lane stores, the other nodes their own value (see the scan's
    // rows); the choice goes by the bits, or the compiler reads and stores
    // under masks.
    area_out[i] = choose_bits(lane, a0, area[i]);
    predicted_out[i] = choose_bits(lane, t, predicted[i]);
  }
  return left;
}

// A value that is not a number takes no part in a largest or a smallest
// value, as it takes none in std::max or std::min after a number.
template <bool first_row, exchange_form form>
[[gnu::always_inline]] inline int correct_lanes(const sweep_context &c, int k, int lo, int hi,
                                                corrector_result &r) {
  constexpr bool exchanges = form != no_exchange;
  const channel_network &nw = *c.a.net;
  const chan_route_state &w = *c.a.w;
  const balance_inputs &in = c.corrected;
  const int n = hi - lo;
  long plain[lane_links];  // 1 for a node that plain_balance_node names, else 0
  const int left = plain_nodes(nw, in, k, lo, n, plain);
  double above[lane_links];
  if constexpr (first_row) junction_inflows(nw, in, lo, n, above);
  const int *const ndep = nw.ndep;
  const double first_q = in.first_q;
  const double *const dx = nw.dx;
  const double *const qlat = nw.qlat[k];
  const double *const q_up = first_row ? nullptr : nw.qp[k - 1];
  const double *const q_here = nw.qp[k];
  const double *const predicted = w.area_iter[k];
  const double *const inflow = in.inflow_rows[k];  // the row's inflows side by side
  const double *const area = nw.area[k];
  double *const area_out = plain_stores(nw.area[k]);
  const double *const rate_start = exchanges ? w.qriv_old[k] : nullptr;
  const double *const rate = exchanges ? in.qriv[k] : nullptr;
  double *const rate_out = exchanges ? plain_stores(in.qriv[k]) : nullptr;
  const double h = in.h;
  double change = r.change;
  double lowest = r.lowest;
  // Each lane reads its own node and the one above it and writes only its own.
#pragma omp simd reduction(max : change) reduction(min : lowest)
  for (long j = 0; j < n; j++) {
    const long i = lo + j;
    const bool lane = plain[j] != 0;
    const double qk = q_here[i];
    const double x = dx[i];
    const double vl = x * qlat[i] * h;
    double d = vl;
    d += passed_in<first_row>(first_row ? above[j] : q_up[i], qk, ndep[i], first_q, h);
    d += h * inflow[i];
    const double b = x * area[i];
    double exchange = 0.0;
    if constexpr (exchanges) {
      double q = rate_start[i];
      exchange = lane_exchange<form == any_exchange>(q, d, b, x, h);
      rate_out[i] = choose_bits(lane, q, rate[i]);
    }
    const double a = (d + exchange + b) / x;
    const double moved = std::fabs(a - predicted[i]);
    change = std::max(change, (lane & (moved == moved)) ? moved : 0.0);
    lowest = std::min(lowest, (lane & (a == a)) ? a : HUGE_VAL);
    const double kept = a < 0.0 ? 0.0 : a;
    area_out[i] = choose_bits(lane, kept, area[i]);  // every lane stores (see the predictor)
  }
  r.change = change;
  r.lowest = lowest;
  return left;
}

[[gnu::always_inline]] inline int correct_row_body(const sweep_context &c, int k, int lo, int hi,
                                                   corrector_result &r) {
  int left = 0;
  for (int first = lo; first < hi; first += lane_links) {
    const int last = std::min(hi, first + lane_links);
    const double *const rates = c.corrected.qriv != nullptr ? c.a.w->qriv_old[k] + first : nullptr;
    switch (row_exchange_form(rates, last - first)) {
      case no_exchange:
        left += k == 1 ? correct_lanes<true, no_exchange>(c, k, first, last, r)
                       : correct_lanes<false, no_exchange>(c, k, first, last, r);
        break;
      case gaining_exchange:
        left += k == 1 ? correct_lanes<true, gaining_exchange>(c, k, first, last, r)
                       : correct_lanes<false, gaining_exchange>(c, k, first, last, r);
        break;
      case any_exchange:
        left += k == 1 ? correct_lanes<true, any_exchange>(c, k, first, last, r)
                       : correct_lanes<false, any_exchange>(c, k, first, last, r);
        break;
    }
  }
  return left;
}

int correct_row_base(const sweep_context &c, int k, int lo, int hi, corrector_result &r) {
  return correct_row_body(c, k, lo, hi, r);
}
#if defined(__x86_64__) && !defined(__AVX2__)
[[gnu::target("avx2")]] int correct_row_avx2(const sweep_context &c, int k, int lo, int hi,
                                             corrector_result &r) {
  return correct_row_body(c, k, lo, hi, r);
}
#endif
#if defined(__x86_64__) && !defined(__AVX512F__)
[[gnu::target("avx512f,avx512dq,avx512vl")]] int correct_row_avx512(const sweep_context &c, int k,
                                                                    int lo, int hi,
                                                                    corrector_result &r) {
  return correct_row_body(c, k, lo, hi, r);
}
#endif

[[gnu::always_inline]] inline int predict_row_body(const sweep_context &c, int k, int lo, int hi) {
  int left = 0;
  for (int first = lo; first < hi; first += lane_links) {
    const int last = std::min(hi, first + lane_links);
    const double *const rates = c.predicted.qriv != nullptr ? c.a.w->qriv_old[k] + first : nullptr;
    switch (row_exchange_form(rates, last - first)) {
      case no_exchange:
        left += k == 1 ? predict_lanes<true, no_exchange>(c, k, first, last)
                       : predict_lanes<false, no_exchange>(c, k, first, last);
        break;
      case gaining_exchange:
        left += k == 1 ? predict_lanes<true, gaining_exchange>(c, k, first, last)
                       : predict_lanes<false, gaining_exchange>(c, k, first, last);
        break;
      case any_exchange:
        left += k == 1 ? predict_lanes<true, any_exchange>(c, k, first, last)
                       : predict_lanes<false, any_exchange>(c, k, first, last);
        break;
    }
  }
  return left;
}

int predict_row_base(const sweep_context &c, int k, int lo, int hi) {
  return predict_row_body(c, k, lo, hi);
}
#if defined(__x86_64__) && !defined(__AVX2__)
[[gnu::target("avx2")]] int predict_row_avx2(const sweep_context &c, int k, int lo, int hi) {
  return predict_row_body(c, k, lo, hi);
}
#endif
#if defined(__x86_64__) && !defined(__AVX512F__)
[[gnu::target("avx512f,avx512dq,avx512vl")]] int predict_row_avx512(const sweep_context &c, int k,
                                                                    int lo, int hi) {
  return predict_row_body(c, k, lo, hi);
}
#endif

}  // namespace

predict_row_fn predict_row_kernel() {
  return widest_form(predict_row_base, TOLVA_AVX2_FORM(predict_row_avx2),
                     TOLVA_AVX512_FORM(predict_row_avx512));
}

correct_row_fn correct_row_kernel() {
  return widest_form(correct_row_base, TOLVA_AVX2_FORM(correct_row_avx2),
                     TOLVA_AVX512_FORM(correct_row_avx512));
}
