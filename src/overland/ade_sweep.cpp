// The fused sweep of the adaptive ADE scheme, ade_fused_sweep: one pass over
// the cells that computes each face discharge where the depth update needs
// it and applies the change at once. It reads the depths of the sweep start
// from one array and writes the new depths into another, so no cell waits for
// a neighbour and the blocks of cells can go to the threads in any order: a
// thread that falls behind (a busy machine) only takes fewer blocks. Blocks
// of plain faces work on several cells per instruction, in AVX2 or AVX-512
// where the processor has them (wide_instructions); ade_needs_inv_rough tells when
// the faces read the kept 1 / n.
#include <omp.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <type_traits>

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
  const double *__restrict__ inv_n;  // with `exponent` only
  const double *__restrict__ rough;
  const double *__restrict__ k;
  const int *__restrict__ nb;
  double root_dx;

  explicit plain_faces(const face_inputs &in)
      : h(in.h),
        z(in.z),
        r(in.r),
        inv_n(in.inv_n),
        rough(in.rough),
        k(in.k),
        nb(in.nb),
        root_dx(in.root_dx) {}

  double operator()(int i) const {
    const int j = nb[i];
    if (j == 0) return 0.0;
    const double fall = h[i] + z[i] - h[j] - z[j];
    if (fall == 0.0) return 0.0;
    const int u = fall > 0.0 ? i : j;
    const double d = h[u] - r[u];
    if (!(d > 0.0)) return 0.0;
    double inv;
    if constexpr (exponent)
      inv = inv_n[u] * std::exp(k[u] * h[u]);
    else
      inv = 1.0 / rough[u];
    const double q = depth_53(d) * inv * std::sqrt(std::fabs(fall)) * root_dx;
    return fall > 0.0 ? q : -q;
  }
};

// The plain faces of cells first..last into out[0..]: with `gathered` the
// neighbour is read from nb; otherwise it is taken to be cell + off (the
// cell + off of every cell must exist), which reads like the cell's own
// arrays (plain_face_run), and the result is false when some neighbour is
// another cell. The values are those of plain_faces<false>.
template <bool gathered>
[[gnu::always_inline]] inline bool plain_face_lanes(const plain_faces<false> &f, int first,
                                                    int last, int off, double *__restrict__ out) {
  const double *__restrict__ const h = f.h;
  const double *__restrict__ const z = f.z;
  const double *__restrict__ const r = f.r;
  const double *__restrict__ const rough = f.rough;
  const int *__restrict__ const nb = f.nb;
  const double root_dx = f.root_dx;
  const int len = last - first + 1;
  if constexpr (!gathered) {
    const int j = first + off;
    ade_detail::plain_face_run(h + first, z + first, r + first, rough + first, h + j, z + j, r + j,
                               rough + j, nb + first, len, root_dx, out);
    int other = 0;
    for (int k = 0; k < len; ++k) {
      const int to = nb[first + k];
      other |= static_cast<int>((to != 0) & (to != first + k + off));
    }
    return other == 0;
  }
  for (int k = 0; k < len; ++k) {
    const int i = first + k;
    const int j = nb[i];  // 0 without a neighbour: element 0 exists
    out[k] = ade_detail::plain_face_lane(h[i], z[i], r[i], rough[i], h[j], z[j], r[j], rough[j],
                                         j != 0, root_dx);
  }
  return true;
}

// The faces of a block of cells 1..n: where every neighbour is the cell a
// fixed number of cells on (a grid row, or the next cell), read as such up
// to the last cell whose neighbour exists and the rest one by one; else
// gathered through nb.
[[gnu::always_inline]] inline void plain_face_block(const plain_faces<false> &f, int n, int first,
                                                    int last, double *__restrict__ out) {
  int off = 0;
  for (int i = first; i <= last && off == 0; ++i)
    if (f.nb[i] != 0) off = f.nb[i] - i;
  const int run_last = std::min(last, n - off);
  if (off > 0 && run_last >= first && plain_face_lanes<false>(f, first, run_last, off, out)) {
    for (int i = run_last + 1; i <= last; ++i) out[i - first] = f(i);
    return;
  }
  plain_face_lanes<true>(f, first, last, 0, out);
}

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

// A change dh of a cell whose accepted depth is `accepted` is too large
// (cells of test_min_depth or less are left out).
inline bool too_large(double dh, double accepted, double limit) {
  const double tested =
      accepted > test_min_depth ? accepted : std::numeric_limits<double>::infinity();
  return std::fabs(dh) > limit * tested;
}

// sweep_block for plain faces without lakes, head boundaries or a roughness
// exponent on a grid of n cells: the faces of the block first
// (plain_face_block), then the depth update over the block, both free of
// branches.
[[gnu::always_inline]] inline int plain_block_body(const plain_faces<false> &face,
                                                   const ade_sweep_plan &sp, int n, int first,
                                                   int last, ov_cursor &c, double *sums) {
  double q_out[ov_block_cells + 1];
  double q_in[ov_block_cells];
  plain_face_block(face, n, first, last, q_out);
  q_out[ov_block_cells] = 0.0;
  const int len = last - first + 1;
  const int *__restrict__ const from = sp.from + first;
  const double *__restrict__ const h_old = sp.h_old + first;
  double *__restrict__ const h_new = sp.h_new + first;
  double *__restrict__ const q = sp.q + first;
  double *__restrict__ const vol = sp.vol + first;
  double *__restrict__ const dh_out = sp.dh + first;
  const double t = sp.t;
  const double ratio = sp.ratio;
  // Without a long enough sub-step no change counts as too large.
  const double limit = sp.long_enough ? sp.limit : std::numeric_limits<double>::infinity();
  if (sp.write_q)
    for (int k = 0; k < len; ++k) q[k] = q_out[k];

  // The face that feeds each cell: from the block, or, when the faces are
  // kept, from the cells this thread did since its run started; those are
  // the values feeding_face gives. The others are left to it.
  int others = 0;
  if (sp.write_q) {
    const int lo = std::max(c.run_start, 1);
    for (int k = 0; k < len; ++k) {
      const int f = from[k];
      const bool kept = (f >= lo) & (f <= last);
      const int m = -static_cast<int>(kept);
      const double v = q[(f - first) & m];  // the block's first face when not kept
      q_in[k] = std::bit_cast<double>(std::bit_cast<std::uint64_t>(v) &
                                      -static_cast<std::uint64_t>(kept));
      others += static_cast<int>((f != 0) & !kept);
    }
  } else {
    const double *__restrict__ const block_q = q_out;
    for (int k = 0; k < len; ++k) {
      const int f = from[k];
      const bool here = (f >= first) & (f <= last);
      const int m = -static_cast<int>(here);
      q_in[k] = block_q[((f - first) & m) | (ov_block_cells & ~m)];  // the last element holds 0
      others += static_cast<int>((f != 0) & !here);
    }
  }
  if (others > 0) {
    const int lo = sp.write_q ? std::max(c.run_start, 1) : first;
    double *const kept = sp.write_q ? q - first : nullptr;  // sp.q
    for (int k = 0; k < len; ++k) {
      const int f = from[k];
      if (f != 0 && !(f >= lo && f <= last))
        q_in[k] = feeding_face(f, first + k, c, c.last_q, kept, face);
    }
  }
  c.last_q = q_out[len - 1];

  if (sp.first_substep)
    for (int k = 0; k < len; ++k) vol[k] = q_out[k] * t;
  else
    for (int k = 0; k < len; ++k) vol[k] = vol[k] + q_out[k] * t;
  // Counts of the cells that fail (a NaN, or a depth below the stop limit)
  // and of those that count as too large (clipped below the small limit, or
  // a change above the limit); one sum each, in integers, so the loop goes on
  // several cells at once (a sum of doubles would go one cell after the other).
  std::int64_t nan_cells = 0;
  std::int64_t stopped_cells = 0;
  std::int64_t clipped_cells = 0;
  std::int64_t large_cells = 0;
  for (int k = 0; k < len; ++k) {
    const double hi = h_old[k];
    const double dh = (q_in[k] - q_out[k]) * ratio;
    const double depth = hi + dh;
    nan_cells += depth != depth ? 1 : 0;
    stopped_cells += depth < negative_depth_stop ? 1 : 0;
    clipped_cells += depth < small_negative_depth ? 1 : 0;
    large_cells += too_large(dh, hi, limit) ? 1 : 0;
    h_new[k] = depth < 0.0 ? 0.0 : depth;
  }
  // The outlet's change is measured against its depth after the last
  // accepted sweep, not its start depth.
  const int o = sp.outlet - first;
  if (o >= 0 && o < len) {
    const double dh = (q_in[o] - q_out[o]) * ratio;
    large_cells += (too_large(dh, sp.outlet_sweep_depth, limit) ? 1 : 0) -
                   (too_large(dh, h_old[o], limit) ? 1 : 0);
  }
  if (sp.write_dh)
    for (int k = 0; k < len; ++k) dh_out[k] = (q_in[k] - q_out[k]) * ratio;
  sums[0] = sums[1] = sums[2] = 0.0;
  if (nan_cells + stopped_cells > 0) return status_failed;
  return clipped_cells + large_cells > 0 ? status_large : status_ok;
}

// plain_block_body for the base instructions and, where the processor has
// them, for AVX2 (four doubles at a time) and AVX-512 (eight): the same
// operations in the same order, so the same values (no fused multiply-add in
// any: the build turns contraction off).
int plain_block_base(const plain_faces<false> &face, const ade_sweep_plan &sp, int n, int first,
                     int last, ov_cursor &c, double *sums) {
  return plain_block_body(face, sp, n, first, last, c, sums);
}
#if defined(__x86_64__) && !defined(__AVX2__)
[[gnu::target("avx2")]] int plain_block_avx2(const plain_faces<false> &face,
                                             const ade_sweep_plan &sp, int n, int first, int last,
                                             ov_cursor &c, double *sums) {
  return plain_block_body(face, sp, n, first, last, c, sums);
}
#endif
#if defined(__x86_64__) && !defined(__AVX512F__)
[[gnu::target("avx512f,avx512dq,avx512vl")]] int plain_block_avx512(const plain_faces<false> &face,
                                                                    const ade_sweep_plan &sp, int n,
                                                                    int first, int last,
                                                                    ov_cursor &c, double *sums) {
  return plain_block_body(face, sp, n, first, last, c, sums);
}
#endif

using plain_block_fn = int (*)(const plain_faces<false> &, const ade_sweep_plan &, int, int, int,
                               ov_cursor &, double *);

plain_block_fn plain_block_kernel() {
  return widest_form(plain_block_base, TOLVA_AVX2_FORM(plain_block_avx2),
                     TOLVA_AVX512_FORM(plain_block_avx512));
}

template <class faces, bool kinds_on>
int sweep_blocks(const face_inputs &in, const ade_sweep_plan &sp, const ov_cell_kinds &kinds, int n,
                 int threads, double *sums) {
  const faces face(in);
  if constexpr (std::is_same_v<faces, plain_faces<false>> && !kinds_on) {
    const plain_block_fn block = plain_block_kernel();
    return ov_block_pass(n, threads, [&](int first, int last, ov_cursor &c, int b) {
      return block(face, sp, n, first, last, c, sums + 3 * b);
    });
  } else {
    return ov_block_pass(n, threads, [&](int first, int last, ov_cursor &c, int b) {
      return sweep_block<faces, kinds_on>(face, sp, kinds, first, last, c, sums + 3 * b);
    });
  }
}

}  // namespace

bool ade_needs_inv_rough(const model_state &state) {
  return !ade_detail::make_face_inputs(state, state.ov_depth, state.rightcon, 0).plain();
}

ade_sweep_result ade_fused_sweep(model_state &state, const ade_sweep_plan &plan) {
  const int n = state.num_cells;
  const bool x = plan.dir == sweep_x;
  face_inputs in =
      ade_detail::make_face_inputs(state, plan.h_old, x ? state.rightcon : state.belowcon,
                                   x ? ade_detail::dike_right_bit : ade_detail::dike_bottom_bit);
  in.inv_n = state.ade_inv_rough;
  in.rough = state.dist_rough;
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
