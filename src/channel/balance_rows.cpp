// The wide form of the predictor's continuity over one node row of a block
// of links: the plain nodes of routed links several at once, in the
// operations and order of predict_node, every choice made in the lanes.
#include <algorithm>
#include <cmath>

#include "channel/route_sweeps.h"

namespace {

constexpr int balance_block = 256;  // links of a row whose kinds are sorted out at once

[[gnu::always_inline]] inline void predict_lanes(const sweep_context &c, int k, int lo, int hi) {
  const channel_network &nw = *c.a.net;
  const chan_route_state &w = *c.a.w;
  const balance_inputs &in = c.predicted;
  const int n = hi - lo;
  long plain[balance_block];  // 1 for a node that plain_balance_node names, else 0
  for (int j = 0; j < n; j++) plain[j] = plain_balance_node(nw, in, lo + j, k);
  const double *const dx = nw.dx;
  const double *const qlat = nw.qlat[k];
  const double *const q_up = in.q[k - 1];
  const double *const q_here = in.q[k];
  const double *const start = w.area_start[k];
  const double *const inflow = in.inflow;
  double *const area = nw.area[k];
  double *const predicted = w.area_iter[k];
  const long stride = nw.node_stride;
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
    d += (q_up[i] - q_here[i]) * h;
    d += h * inflow[k + i * stride];
    const double b = x * a0;
    const double exchange = 0.0;
    double t = (d + exchange + b) / x;
    t = t < 0.0 ? 0.0 : t;
    if (plain[j] != 0) {
      area[i] = a0;
      predicted[i] = t;
    }
  }
}

[[gnu::always_inline]] inline void predict_row_body(const sweep_context &c, int k, int lo, int hi) {
  for (int first = lo; first < hi; first += balance_block)
    predict_lanes(c, k, first, std::min(hi, first + balance_block));
}

void predict_row_base(const sweep_context &c, int k, int lo, int hi) {
  predict_row_body(c, k, lo, hi);
}
#if defined(__x86_64__) && !defined(__AVX2__)
[[gnu::target("avx2")]] void predict_row_avx2(const sweep_context &c, int k, int lo, int hi) {
  predict_row_body(c, k, lo, hi);
}
#endif
#if defined(__x86_64__) && !defined(__AVX512F__)
[[gnu::target("avx512f,avx512dq,avx512vl")]] void predict_row_avx512(const sweep_context &c, int k,
                                                                     int lo, int hi) {
  predict_row_body(c, k, lo, hi);
}
#endif

}  // namespace

predict_row_fn predict_row_kernel() {
  return widest_form(predict_row_base, TOLVA_AVX2_FORM(predict_row_avx2),
                     TOLVA_AVX512_FORM(predict_row_avx512));
}
