// The wide form of the Courant and flat-surface scan over one node row of
// a block of links: the nodes of routed links with a node below, in the
// link or past a junction, several at once, in the operations and order of
// scan_links' node-by-node form, every choice made in the lanes.
#include <algorithm>
#include <climits>
#include <cmath>

#include "channel/route_sweeps.h"

namespace {

// scan_node for the nodes of routed links with a node below in row k over
// the links [lo, hi), at most lane_links of them, every choice made in the
// lanes; gives the number of the row's nodes it leaves. A value that is not
// a number takes no part in a largest value, as it takes none in std::max
// after a number; the findings start from 0, so a lane without one gives 0.
template <bool flows>
[[gnu::always_inline]] inline int scan_lanes(const route_arrays &a, int k, int lo, int hi,
                                             bool save, double **q, scan_result &found) {
  const channel_network &nw = *a.net;
  const chan_route_state &w = *a.w;
  const int n = hi - lo;
  long taken[lane_links];  // 1 for a node that wide_scan_node names, else 0
  long trapezoid[lane_links];
  const double *const b = nw.bottom[k] + lo;
  const double *const z = nw.sslope[k] + lo;
  row_trapezoids(nw, lo, n, trapezoid);
  // The nodes with a node below in the link; a row that holds links' last
  // nodes takes those that join a routed link as well (next).
  int ends = 0;
  const int *const nx = nw.nx + lo;
  const int *const ltype = nw.ltype + lo;
#pragma omp simd reduction(| : ends)
  for (int j = 0; j < n; j++) {
    const int nodes = nx[j];
    taken[j] = ((k < nodes) & is_routed_link(ltype[j])) ? 1 : 0;
    ends |= k == nodes ? 1 : 0;
  }
  // The node below each lane's node, its face's length and the root of its
  // least slope: the next node of the link, or past a link's last node the
  // first node of the link below, over the mean of the two node lengths.
  const double *const dx = nw.dx;
  const double *bel_next = nw.bel[k + 1] + lo;
  const double *depth_next = nw.chan_depth[k + 1] + lo;
  const double *conv_next = nw.conv[k + 1] + lo;
  const double *length = dx + lo;
  const double *root_least = w.link_roots + lo;
  double joined[5][lane_links];
  if (ends != 0) {
    for (int j = 0; j < n; j++) {
      const int i = lo + j;
      if (k == nw.nx[i] && wide_scan_node(nw, i, k)) {
        taken[j] = 1;
        const int d = nw.dslink[i];
        joined[0][j] = nw.bel[1][d];
        joined[1][j] = nw.chan_depth[1][d];
        joined[2][j] = nw.conv[1][d];
        joined[3][j] = (dx[d] + dx[i]) * 0.5;
        joined[4][j] = std::sqrt(flat_head / joined[3][j]);
      } else {
        joined[0][j] = bel_next[j];
        joined[1][j] = depth_next[j];
        joined[2][j] = conv_next[j];
        joined[3][j] = length[j];
        joined[4][j] = root_least[j];
      }
    }
    bel_next = joined[0];
    depth_next = joined[1];
    conv_next = joined[2];
    length = joined[3];
    root_least = joined[4];
  }
  // 0 for the nodes of a link that takes sub-steps of its own, else 1.
  double keep[lane_links];
  if (static_cast<std::size_t>(hi) <= w.rate_keep.size()) {
    const double *const kept = w.rate_keep.data() + lo;  // a plain copy, without masked reads
    for (int j = 0; j < n; j++) keep[j] = kept[j];
  } else {
    for (int j = 0; j < n; j++) keep[j] = rate_keep_of(w, lo + j);
  }
  long left = 0;
#pragma omp simd reduction(+ : left)
  for (int j = 0; j < n; j++) left += ((k <= nx[j]) & (taken[j] == 0)) ? 1 : 0;
  if (save) {
    const double *const area = nw.area[k];
    const double *const qp = nw.qp[k];
    const double *const area_start = w.area_start[k];
    const double *const qp_old = w.qp_old[k];
    double *const area_start_out = plain_stores(w.area_start[k]);
    double *const qp_old_out = plain_stores(w.qp_old[k]);
    // Every lane stores, the other nodes their own value (a store under a
    // mask is slow on some processors); the block's thread alone writes
    // these nodes in the sweep.
#pragma omp simd
    for (int j = 0; j < n; j++) {
      const bool keep = taken[j] != 0;
      area_start_out[lo + j] = choose_bits(keep, area[lo + j], area_start[lo + j]);
      qp_old_out[lo + j] = choose_bits(keep, qp[lo + j], qp_old[lo + j]);
    }
    if (a.qriv != nullptr) {
      const double *const qriv = a.qriv[k];
      const double *const qriv_old = w.qriv_old[k];
      double *const qriv_old_out = plain_stores(w.qriv_old[k]);
#pragma omp simd
      for (int j = 0; j < n; j++)
        qriv_old_out[lo + j] = choose_bits(taken[j] != 0, qriv[lo + j], qriv_old[lo + j]);
    }
    if (a.first)
      for (int j = 0; j < n; j++)
        if (taken[j] != 0) w.qp_last[k][lo + j] = w.qp_iter[k][lo + j] = qp[lo + j];
    if (w.overbank_active) {
      const double *const qlat = nw.qlat[k];
      const double *const qlat_old = w.qlat_old[k];
      double *const qlat_old_out = plain_stores(w.qlat_old[k]);
#pragma omp simd
      for (int j = 0; j < n; j++)
        qlat_old_out[lo + j] = choose_bits(taken[j] != 0, qlat[lo + j], qlat_old[lo + j]);
    }
  }
  const double *const step = a.courant;
  const double *const above = a.carry;
  double *const above_out = plain_stores(a.carry);
  const double *const bel = nw.bel[k];
  const double *const depth = nw.chan_depth[k];
  const double *const conv = nw.conv[k];
  const double *const area = nw.area[k];
  const double *const yp = nw.yp[k];
  const double *const qp = nw.qp[k];
  const double *const out = flows ? q[k] : nullptr;
  double *const out_new = flows ? plain_stores(q[k]) : nullptr;
  const long stride = static_cast<long>(nw.node_stride) + 1;
  double largest = found.largest;
  double fastest = found.fastest;
  long first_bad = found.first_bad;
  // Each lane reads its node and the next one and writes only its own.
#pragma omp simd reduction(max : largest, fastest) reduction(min : first_bad)
  // 64-bit indices: a 32-bit one would make the loop take twice the lanes
  // of a double per step, and a short row would take none of them.
  for (long j = 0; j < n; j++) {
    const long i = lo + j;
    const bool lane = taken[j] != 0;
    const double s = (bel[i] + depth[i] - (bel_next[j] + depth_next[j])) / length[j];
    const bool down = s >= 0.0;
    // One root serves the slope law and the face's conductance: the root
    // of the larger of |s| and the least slope is the larger of the roots.
    const double root = std::sqrt(choose_bits(down, s, -s));
    const double flow = down ? root * conv[i] : -root * conv_next[j];
    const double a_k = area[i];
    const bool nan = a_k != a_k;
    const bool dry_bed = yp[i] < bel[i];
    const long key = nan ? (i * stride + k) * 2 : (i * stride + k) * 2 + 1;
    const bool bad = lane & (nan | dry_bed);
    const double cr = a_k > chan_wet_eps ? step[i] * (std::fabs(qp[i]) / a_k) : 0.0;
    const bool counts = lane & !nan & !dry_bed & (cr == cr);
    const double steep = std::fabs(root);  // the root of |s|, a NaN's sign as fabs gives it
    const double slope_root = steep < root_least[j] ? root_least[j] : steep;
    const double below = (down ? conv[i] : conv_next[j]) / (2.0 * length[j] * slope_root);
    const double d = depth[i];
    const double width = trapezoid[j] != 0 ? b[j] + 2.0 * z[j] * d : a_k / d;
    const double rate = (above[i] + below) / (width * dx[i]) * keep[j];
    const bool wet = lane & (d > chan_wet_eps) & (width > chan_wet_eps) & (rate == rate);
    first_bad = std::min(first_bad, bad ? key : LONG_MAX);
    largest = std::max(largest, counts ? cr : 0.0);
    fastest = std::max(fastest, wet ? rate : 0.0);
    // Stores as in the start's save above.
    if constexpr (flows) {
      // A plain choice of the slope law's two branches and the kept value
      // becomes stores under masks.
      out_new[i] = choose_bits(lane, flow, out[i]);
    }
    above_out[i] = lane ? below : above[i];
  }
  found.largest = largest;
  found.fastest = fastest;
  found.first_bad = first_bad;
  return static_cast<int>(left);
}

[[gnu::always_inline]] inline int scan_row_body(const route_arrays &a, int k, int lo, int hi,
                                                bool save, double **q, scan_result &found) {
  int left = 0;
  for (int first = lo; first < hi; first += lane_links) {
    const int last = std::min(hi, first + lane_links);
    left += q != nullptr ? scan_lanes<true>(a, k, first, last, save, q, found)
                         : scan_lanes<false>(a, k, first, last, save, q, found);
  }
  return left;
}

int scan_row_base(const route_arrays &a, int k, int lo, int hi, bool save, double **q,
                  scan_result &found) {
  return scan_row_body(a, k, lo, hi, save, q, found);
}
#if defined(__x86_64__) && !defined(__AVX2__)
[[gnu::target("avx2")]] int scan_row_avx2(const route_arrays &a, int k, int lo, int hi, bool save,
                                          double **q, scan_result &found) {
  return scan_row_body(a, k, lo, hi, save, q, found);
}
#endif
#if defined(__x86_64__) && !defined(__AVX512F__)
[[gnu::target("avx512f,avx512dq,avx512vl")]] int scan_row_avx512(const route_arrays &a, int k,
                                                                 int lo, int hi, bool save,
                                                                 double **q, scan_result &found) {
  return scan_row_body(a, k, lo, hi, save, q, found);
}
#endif

}  // namespace

scan_row_fn scan_row_kernel() {
  return widest_form(scan_row_base, TOLVA_AVX2_FORM(scan_row_avx2),
                     TOLVA_AVX512_FORM(scan_row_avx512));
}
