// Folder-private interface of the overland routing: the ADE schemes, their
// face discharges and the outlet law, the cell kinds the schemes tell apart,
// and the boundary, pump, explicit-scheme and dike-weir steps that the
// overland step and the schemes call.
#pragma once

#include <bit>
#include <cmath>
#include <cstdint>

#include "model/model_state.h"

// Per-cell loops over fewer cells stay on the calling thread: their work is
// smaller than the cost of waking the threads.
constexpr int ov_parallel_min_cells = 4096;

// Cube root of a > 0: a guess from the exponent bits (within 4 percent) and
// two Halley steps, to about 1e-14 relative; several times faster than cbrt,
// which the face loops would otherwise spend most of their time in.
inline double cube_root(double a) {
  if (a < 1e-200) return std::cbrt(a);  // the guess needs a normal number
  const std::uint64_t bits = std::bit_cast<std::uint64_t>(a) / 3 + 0x2a9f7893782da1ceULL;
  double x = std::bit_cast<double>(bits);
  for (int k = 0; k < 2; ++k) {
    const double x3 = x * x * x;
    x = x * (x3 + 2.0 * a) / (2.0 * x3 + a);
  }
  return x;
}

// d^(5/3) for d > 0.
inline double depth_53(double d) {
  return d * cube_root(d * d);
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

// One call of the ADE schemes for an overland step of `step` seconds: scheme 2
// adaptive, 3 predictor-corrector; sweep order 1 = x first. Gives the volume
// (m3) that left through the outlet cell, or -1 after a fatal stop (reported,
// global_error.error_flag set).
double ade_overland_route(model_state &state, double step, int scheme, int sweep_order);
// The predictor-corrector body: moves the water and adds the outlet and
// head-boundary volumes; false after a reported stop.
bool ade_pc_route(model_state &state, double step, int sweep_order, double &outlet, double &loss,
                  double &gain);
// Face discharges of one direction from the depths h into ov_qx or ov_qy; the
// caller has filled ade_eff_rough from the same depths.
void ade_flux_x(model_state &state, const double *h);
void ade_flux_y(model_state &state, const double *h);
// ade_eff_rough = dist_rough exp(-roughness_exp h) over all cells.
void ade_eff_roughness(model_state &state, const double *h);
// Manning discharge (m3/s) out of the outlet cell at depth h; 0 when h <= 0.
double outlet_discharge(const model_state &state, double h);

// Steps of other overland processes that the routing calls.
double explicit_overland_route(model_state &state, double t);
void update_ov_boundary_values(model_state &state);
void apply_ov_boundaries(model_state &state, double t);
void apply_ov_pumps(model_state &state, double t);
// Adds the head-boundary volumes of the low spots to loss and gain.
void dike_weir_flow(model_state &state, double t, double &loss, double &gain);
