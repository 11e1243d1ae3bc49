// Folder-private interface of the overland routing: the ADE schemes, their
// face discharges and the outlet law, the cell kinds the schemes tell apart,
// and the boundary, pump, explicit-scheme and dike-weir steps that the
// overland step and the schemes call.
#pragma once

#include <algorithm>

#include "model/model_state.h"

// Cells each thread of a per-cell loop gets at least: a thread with less work
// than this costs more to wake and to wait for than it saves (bench_threads
// measures both), so small grids run on fewer threads or on one.
constexpr long ov_min_thread_cells = 16384;
inline int ov_threads(int n) {
  return loop_threads(n, ov_min_thread_cells);
}

// The cells of the fused sweeps go in blocks of a fixed size: a thread takes
// runs of whole blocks, and the sums of a sweep are taken per block and then
// over the blocks in order, so they do not depend on the thread count.
constexpr int ov_block_cells = 2048;
inline int ov_block_count(int n) {
  return n < 1 ? 0 : (n + ov_block_cells - 1) / ov_block_cells;
}
// Runs of blocks per thread in a pass: enough that the last runs even out
// the threads, few enough that the faces worked out again at the start of
// each run stay rare.
constexpr int ov_runs_per_thread = 8;

// A thread's place in a pass over the blocks: the first cell of the run of
// consecutive cells it is working through (faces of cells before it were
// not computed by this thread in this pass), the cell after the last one it
// did, and the discharge of that last cell's face.
struct ov_cursor {
  int run_start = 0;
  int next = -1;
  double last_q = 0.0;
  // A block that follows the thread's last one continues its run.
  void start(int first) {
    if (next != first || ov_blocks_alone) run_start = first;
  }
  // Tests: every block (and every row of the one-pass sub-steps) starts a
  // run of its own, whatever the thread took before, so the faces at every
  // block start are worked out again.
  static inline bool ov_blocks_alone = false;
};

// The discharge of the face that feeds cell i from cell f (0 without one):
// the face just computed when f is the cell before in the thread's run, the
// one kept in `kept` (when given) when the thread computed it earlier in its
// run, otherwise face(f), worked out again from the same depths.
template <class face_fn>
inline double feeding_face(int f, int i, const ov_cursor &c, double last_q, const double *kept,
                           const face_fn &face) {
  if (f == i - 1 && f >= c.run_start) return last_q;
  if (kept != nullptr && f >= c.run_start && f < i) return kept[f];
  return f > 0 ? face(f) : 0.0;
}

// Runs block(first, last, cursor, b) over the blocks of cells 1..n on
// `threads` threads, the blocks handed out in runs as threads come free;
// gives the largest status a block returned.
template <class block_fn>
int ov_block_pass(int n, int threads, const block_fn &block) {
  const int blocks = ov_block_count(n);
  const int chunk = std::max(1, blocks / (threads * ov_runs_per_thread));
  int status = 0;
  // clang-format off
#pragma omp parallel num_threads(threads) default(none) shared(block) \
    firstprivate(n, blocks, chunk) reduction(max : status)
  // clang-format on
  {
    ov_cursor cursor;
#pragma omp for schedule(dynamic, chunk) nowait
    for (int b = 0; b < blocks; ++b) {
      const int first = b * ov_block_cells + 1;
      const int last = std::min(n, first + ov_block_cells - 1);
      cursor.start(first);
      status = std::max(status, block(first, last, cursor, b));
      cursor.next = last + 1;
    }
  }
  return status;
}

// d^(5/3) for d > 0.
inline double depth_53(double d) {
  return pow_five_thirds(d);
}

// Depth of water an overland lake passes over one of its edges: its level
// above the higher of the face's two grounds (the crest water crosses), and
// above the lake's starting level, so that a lake never drains itself below
// the level it started at. Joining sets a lake cell's own depth to 0, so the
// level, not that depth, drives what a full lake passes on, m.
inline double olake_edge_depth(const olake_record &lake, double z_lake_cell, double z_other) {
  return lake.wse - std::max({z_lake_cell, z_other, lake.init_wse});
}

// Sweep directions of the alternating-direction schemes.
constexpr int sweep_x = 1;  // right faces: ov_qx, from leftcon, to rightcon
constexpr int sweep_y = 2;  // lower faces: ov_qy, from abovecon, to belowcon

// The cell kinds the schemes tell apart; a null table means the kind is off.
struct ov_cell_kinds {
  const int *lake_mask = nullptr;  // lake on links per cell, while lakes_on
  const int *olake = nullptr;      // overland lake per cell, while olake_on
  const int *boundary = nullptr;   // boundary type per cell, while ov_boundary_on

  bool chan_lake(int i) const { return lake_mask != nullptr && lake_mask[i] > 0; }
  bool overland_lake(int i) const { return olake != nullptr && olake[i] > 0; }
  bool lake(int i) const { return chan_lake(i) || overland_lake(i); }
  // Types 2, 3 and 9 hold a prescribed depth.
  bool head_boundary(int i) const {
    if (boundary == nullptr) return false;
    const int b = boundary[i];
    return b == 2 || b == 3 || b == 9;
  }
};
ov_cell_kinds cell_kinds(const model_state &state);

// Largest change ratio of a stability test and the first cell that reaches
// it (0 when no cell is tested).
struct ade_ratio_at {
  double ratio;
  int cell;
};
struct ade_stability_result {
  bool flagged = false;  // some change is too large
  ade_ratio_at largest = {0.0, 0};
};
// What the pass over the cells at the step start found.
struct ade_start_result {
  int first_bad = 0;       // first cell whose depth is NaN or negative, 0 none
  bool exponent = false;   // some cell's roughness depends on its depth
  ade_stability_result x;  // stability test of the x faces (when asked)
  ade_stability_result y;  // and of the y faces
};
// One pass at the step start: finds the first depth that is not a number
// or negative, keeps 1 / n in ade_inv_rough when `fill_inv` or some
// roughness depends on the depth and, when t > 0, runs the stability test of
// both directions for the trial sub-step t on the face discharges left from
// the last step.
ade_start_result ade_start_pass(model_state &state, double t, bool fill_inv);

// One call of the ADE schemes for an overland step of `step` seconds: scheme 2
// adaptive, 3 predictor-corrector; sweep order 1 = x first. Gives the volume
// (m3) that left through the outlet cell, or -1 after a fatal stop (reported,
// global_error.error_flag set).
double ade_overland_route(model_state &state, double step, int scheme, int sweep_order);
// The predictor-corrector body: moves the water and adds the outlet and
// head-boundary volumes; false after a reported stop.
// With `exponent` some cell's roughness depends on its depth; 1 / n is in
// ade_inv_rough.
bool ade_pc_route(model_state &state, double step, int sweep_order, bool exponent, double &outlet,
                  double &loss, double &gain);
// Face discharges of one direction from the depths h into ov_qx or ov_qy; the
// caller has filled ade_eff_rough from the same depths.
void ade_flux_x(model_state &state, const double *h);
void ade_flux_y(model_state &state, const double *h);
// ade_eff_rough = dist_rough exp(-roughness_exp h) over all cells.
void ade_eff_roughness(model_state &state, const double *h);

// One sweep of the adaptive scheme over the sub-step t: the face discharges
// of direction dir from the depths h_old (with the roughness dist_rough or
// 1 / ade_inv_rough and, with `exponent`, its depth dependence) and the depth
// update into h_new.
struct ade_sweep_plan {
  int dir = sweep_x;
  const double *h_old = nullptr;  // depths at the sweep start, m
  double *h_new = nullptr;        // depths after the sweep, m (every cell written)
  const int *from = nullptr;      // the cell whose face feeds each cell
  double *q = nullptr;            // face discharges of the direction, m3/s
  double *vol = nullptr;          // face volumes of the attempt, m3
  double *dh = nullptr;           // ov_dh
  double t = 0.0;                 // sub-step, s
  double ratio = 0.0;             // t / cell area, s/m2
  double area = 0.0;              // cell area, m2
  double limit = 0.0;             // largest accepted |dh| per metre of depth (0.5 c)
  bool long_enough = false;       // t is long enough for a large change to count
  bool first_substep = false;     // the face volumes start from 0
  bool write_q = false;           // every face discharge goes to q
  bool write_dh = false;          // the depth changes go to dh
  bool exponent = false;          // some cell's roughness depends on its depth
  int outlet = 0;                 // the outlet cell, whose accepted depth is outlet_sweep_depth
  double outlet_sweep_depth = 0.0;
  int outlet_booked = 0;  // a head-boundary cell whose volume is the outlet's, 0 none
};
struct ade_sweep_result {
  int status = 0;       // 0 accepted, 1 accepted but too large, 2 failed
  double loss = 0.0;    // given to head-boundary cells, m3
  double gain = 0.0;    // taken from head-boundary cells, m3
  double outlet = 0.0;  // the outlet head-boundary cell's volume, m3
};
// Cells per row where the cells are numbered row by row (the right
// neighbour of each cell the next cell of its row, the lower one a row on,
// or none), -1 for any other numbering or rows too long to keep in cache.
int ade_grid_columns(const model_state &state);
// Flags of each row r = 0.. of such a grid with `cols` cells a row, in
// flags[r]: every cell but the last has its right face, every cell over a
// cell of the next row its lower face. Rows with all their faces are swept
// without reading the neighbour tables.
constexpr int ade_every_right_face = 1;
constexpr int ade_every_lower_face = 2;
void ade_row_face_flags(const model_state &state, int cols, int *flags);
// Work of one thread of ade_row_substep, doubles.
inline long ade_row_slots(int cols) {
  return 7L * cols + 8;
}
// Grids of at least this many cells are written past the caches by the
// one-pass sub-steps when at least this many threads share the memory: the
// arrays outgrow the caches, and plain stores would read each line first.
// On fewer threads the memory keeps up with plain stores, which go on while
// the faces are worked out (measured: up to 6 threads they are faster, on 8
// the same, on 15 slower). Tests set both lower.
inline int ade_stream_min_cells = 1 << 18;
inline int ade_stream_min_threads = 8;
// Both sweeps of a sub-step in one pass over the rows of such a grid (the x
// sweep first when x_first), from plan.h_old into plan.h_new, with the
// values of two ade_fused_sweep calls; for plain faces without lakes, head
// boundaries or a roughness exponent. Needs ade_row_work; gives the status.
int ade_row_substep(model_state &state, const ade_sweep_plan &plan, bool x_first);
// Tests: the adaptive sub-steps take two fused sweeps even where one pass
// over the rows would do.
inline bool ade_two_sweeps = false;
// Needs ade_block_sums, and ade_inv_rough where ade_needs_inv_rough or the
// roughness exponent asks for it; the volumes are 0 after a failure.
ade_sweep_result ade_fused_sweep(model_state &state, const ade_sweep_plan &plan);
// Lakes, dikes, wetlands or snow flow: the faces of the adaptive sweeps take
// 1 / n from ade_inv_rough; the plain faces divide by dist_rough themselves.
bool ade_needs_inv_rough(const model_state &state);
// Manning discharge (m3/s) out of the outlet cell at depth h; 0 when h <= 0.
double outlet_discharge(const model_state &state, double h);

// Steps of other overland processes that the routing calls.
double explicit_overland_route(model_state &state, double t);
void update_ov_boundary_values(model_state &state);
void apply_ov_boundaries(model_state &state, double t);
void apply_ov_pumps(model_state &state, double t);
// Adds the head-boundary volumes of the low spots to loss and gain.
void dike_weir_flow(model_state &state, double t, double &loss, double &gain);
