// The fused sweep of the adaptive ADE scheme, ade_fused_sweep: one pass over
// the cells that computes each face discharge where the depth update needs
// it and applies the change at once. It reads the depths of the sweep start
// from one array and writes the new depths into another, so no cell waits for
// a neighbour and the blocks of cells can go to the threads in any order: a
// thread that falls behind (a busy machine) only takes fewer blocks.
#include <omp.h>

#include <algorithm>
#include <cmath>

#include "overland/ade_faces.h"

namespace {

using ade_detail::face_inputs;

constexpr double negative_depth_stop = -1e-5;   // m: below it a depth is a failure
constexpr double small_negative_depth = -1e-8;  // m: below it a clipped depth shortens the step
constexpr double test_min_depth = 0.01;         // m: shallower cells are left out of the test

enum status_code { status_ok = 0, status_large = 1, status_failed = 2 };

// Faces between ordinary cells: the arrays the plain face law reads, held
// in restricted locals so that the stores of the sweep do not make the
// compiler read them again for every cell.
template <bool exponent>
struct plain_faces {
  const double *__restrict__ h;
  const double *__restrict__ z;
  const double *__restrict__ r;
  const double *__restrict__ inv_n;
  const double *__restrict__ k;
  const int *__restrict__ nb;
  double root_dx;

  explicit plain_faces(const face_inputs &in)
      : h(in.h), z(in.z), r(in.r), inv_n(in.inv_n), k(in.k), nb(in.nb), root_dx(in.root_dx) {}

  double operator()(int i) const {
    const int j = nb[i];
    if (j == 0) return 0.0;
    const double fall = h[i] + z[i] - h[j] - z[j];
    if (fall == 0.0) return 0.0;
    const int u = fall > 0.0 ? i : j;
    const double d = h[u] - r[u];
    if (!(d > 0.0)) return 0.0;
    double inv = inv_n[u];
    if constexpr (exponent) inv *= std::exp(k[u] * h[u]);
    const double q = depth_53(d) * inv * std::sqrt(std::fabs(fall)) * root_dx;
    return fall > 0.0 ? q : -q;
  }
};

struct general_faces {
  const face_inputs &in;
  explicit general_faces(const face_inputs &inputs) : in(inputs) {}
  double operator()(int i) const { return ade_detail::face_discharge(in, i); }
};

// Cells first..last of one block; gives the block's status and its
// head-boundary volumes (loss, gain, outlet) in sums[0..2]. Without
// `kinds_on` there are no lake or head-boundary cells.
template <class faces, bool kinds_on>
int sweep_block(const faces &face, const ade_sweep_plan &sp, const ov_cell_kinds &kinds, int first,
                int last, ov_cursor &c, double *sums) {
  const double *__restrict__ const h_old = sp.h_old;
  double *__restrict__ const h_new = sp.h_new;
  const int *__restrict__ const from = sp.from;
  double *__restrict__ const q = sp.q;
  double *__restrict__ const vol = sp.vol;
  double *__restrict__ const dh_out = sp.dh;
  const bool write_q = sp.write_q;
  const bool write_dh = sp.write_dh;
  const bool first_substep = sp.first_substep;
  const bool long_enough = sp.long_enough;
  const double t = sp.t;
  const double ratio = sp.ratio;
  const double limit = sp.limit;
  const int outlet_cell = sp.outlet;
  int status = status_ok;
  double loss = 0.0;
  double gain = 0.0;
  double outlet = 0.0;
  double last_q = c.last_q;
  for (int i = first; i <= last; ++i) {
    const double q_in = feeding_face(from[i], i, c, last_q, write_q ? q : nullptr, face);
    const double q_out = face(i);
    last_q = q_out;
    if (write_q) q[i] = q_out;

    const double hi = h_old[i];
    if (kinds_on && kinds.lake(i)) {
      h_new[i] = hi;
      continue;
    }
    const double dh = (q_in - q_out) * ratio;
    if (write_dh) dh_out[i] = dh;
    vol[i] = first_substep ? q_out * t : vol[i] + q_out * t;
    if (kinds_on && kinds.head_boundary(i)) {
      const double v = dh * sp.area;
      if (i == sp.outlet_booked)
        outlet += v;
      else if (v > 0.0)
        loss += v;
      else
        gain -= v;
      h_new[i] = hi;
      continue;
    }
    double depth = hi + dh;
    int cell_status = status_ok;
    if (std::isnan(depth)) {
      cell_status = status_failed;
    } else if (depth < 0.0) {
      if (depth < negative_depth_stop)
        cell_status = status_failed;
      else if (depth < small_negative_depth)
        cell_status = status_large;
      depth = 0.0;
    }
    // The depth after the last accepted sweep: the start depth, except at an
    // outlet drained since.
    const double accepted = i == outlet_cell ? sp.outlet_sweep_depth : hi;
    if (cell_status == status_ok && long_enough && accepted > test_min_depth &&
        std::fabs(dh) > limit * accepted)
      cell_status = status_large;
    h_new[i] = depth;
    status = std::max(status, cell_status);
  }
  c.last_q = last_q;
  sums[0] = loss;
  sums[1] = gain;
  sums[2] = outlet;
  return status;
}

template <class faces, bool kinds_on>
int sweep_blocks(const face_inputs &in, const ade_sweep_plan &sp, const ov_cell_kinds &kinds, int n,
                 int threads, double *sums) {
  const faces face(in);
  return ov_block_pass(n, threads, [&](int first, int last, ov_cursor &c, int b) {
    return sweep_block<faces, kinds_on>(face, sp, kinds, first, last, c, sums + 3 * b);
  });
}

}  // namespace

ade_sweep_result ade_fused_sweep(model_state &state, const ade_sweep_plan &plan) {
  const int n = state.num_cells;
  const bool x = plan.dir == sweep_x;
  face_inputs in =
      ade_detail::make_face_inputs(state, plan.h_old, x ? state.rightcon : state.belowcon,
                                   x ? ade_detail::dike_right_bit : ade_detail::dike_bottom_bit);
  in.inv_n = state.ade_inv_rough;
  in.k = plan.exponent ? state.roughness_exp : nullptr;
  const ov_cell_kinds kinds = cell_kinds(state);
  // Overland lakes: the faces in cell order on the calling thread.
  const int threads = in.variant == ade_detail::lake_variant::overland ? 1 : ov_threads(n);
  double *const sums = state.ade_block_sums;

  const bool kinds_on =
      kinds.lake_mask != nullptr || kinds.olake != nullptr || kinds.boundary != nullptr;
  int status;
  if (!in.plain())
    status = sweep_blocks<general_faces, true>(in, plan, kinds, n, threads, sums);
  else if (kinds_on)
    status = plan.exponent
                 ? sweep_blocks<plain_faces<true>, true>(in, plan, kinds, n, threads, sums)
                 : sweep_blocks<plain_faces<false>, true>(in, plan, kinds, n, threads, sums);
  else
    status = plan.exponent
                 ? sweep_blocks<plain_faces<true>, false>(in, plan, kinds, n, threads, sums)
                 : sweep_blocks<plain_faces<false>, false>(in, plan, kinds, n, threads, sums);

  ade_sweep_result result;
  result.status = status;
  if (status == status_failed) return result;
  const int blocks = ov_block_count(n);
  for (int b = 0; b < blocks; ++b) {
    result.loss += sums[3 * b];
    result.gain += sums[3 * b + 1];
    result.outlet += sums[3 * b + 2];
  }
  return result;
}
