// The predictor-corrector form of the ADE overland scheme (ov_scheme 3):
// ade_pc_route. Per direction: discharges of the current depths, predicted
// depths, discharges of the predicted depths, their average applied to the
// current depths; the outlet drains once after both directions. One step, no
// stability test, no sub-steps.
#include "overland/overland_schemes.h"

#include <omp.h>

namespace {

constexpr double half = 0.5;

// Faces whose two cells both lie in lakes keep the discharge of the predicted
// depths instead of the average.
inline bool lake_face(const ov_cell_kinds &kinds, int i, int g) {
  return kinds.lake(i) && g > 0 && kinds.lake(g);
}

void init_step(model_state &s) {
  const ov_cell_kinds kinds = cell_kinds(s);
  const double *h = s.ov_depth;
  double *hp = s.adepc_depth;
  double *dh = s.ov_dh;
  double *qx = s.ov_qx;
  double *qy = s.ov_qy;
  const int n = s.num_cells;
  // clang-format off
#pragma omp parallel for schedule(static) default(none) \
    shared(kinds, h, hp, dh, qx, qy)                    \
    firstprivate(n)                                     \
    num_threads(ov_threads(n))
  // clang-format on
  for (int i = 1; i <= n; ++i) {
    // Lake cells never change depth; their prediction is their depth.
    hp[i] = h[i];
    if (kinds.lake(i)) continue;
    dh[i] = 0.0;
    qx[i] = 0.0;
    qy[i] = 0.0;
  }
}

void face_discharges(model_state &s, int dir, const double *h) {
  ade_eff_roughness(s, h);
  if (dir == sweep_x)
    ade_flux_x(s, h);
  else
    ade_flux_y(s, h);
}

void predict(model_state &s, const int *from, const double *q, double a) {
  const ov_cell_kinds kinds = cell_kinds(s);
  const double *h = s.ov_depth;
  double *hp = s.adepc_depth;
  const int n = s.num_cells;
  // clang-format off
#pragma omp parallel for schedule(static) default(none) \
    shared(kinds, from, q, h, hp)                       \
    firstprivate(n, a)                                  \
    num_threads(ov_threads(n))
  // clang-format on
  for (int i = 1; i <= n; ++i) {
    if (kinds.lake(i) || kinds.head_boundary(i)) continue;
    hp[i] = h[i] + (q[from[i]] - q[i]) * a;
  }
}

// Each direction's prediction sees half the step's outlet drain, from the
// predicted outlet depth; no lower limit here, the drain after both directions
// limits the real depth.
void predict_outlet(model_state &s, double a) {
  const int o = s.outlet_cell;
  if (s.chan_routing_on || o < 1 || o > s.num_cells) return;
  const double q = half * outlet_discharge(s, s.adepc_depth[o]);
  if (!cell_kinds(s).head_boundary(o)) s.adepc_depth[o] -= q * a;
}

void keep_copy(model_state &s, const int *to, const double *q) {
  const ov_cell_kinds kinds = cell_kinds(s);
  double *copy = s.adepc_flux_copy;
  const int n = s.num_cells;
  // clang-format off
#pragma omp parallel for schedule(static) default(none) \
    shared(kinds, to, q, copy)                          \
    firstprivate(n)                                     \
    num_threads(ov_threads(n))
  // clang-format on
  for (int i = 1; i <= n; ++i)
    if (!lake_face(kinds, i, to[i])) copy[i] = q[i];
}

void average(model_state &s, const int *to, double *q) {
  const ov_cell_kinds kinds = cell_kinds(s);
  const double *copy = s.adepc_flux_copy;
  const int n = s.num_cells;
  // clang-format off
#pragma omp parallel for schedule(static) default(none) \
    shared(kinds, to, q, copy)                          \
    firstprivate(n)                                     \
    num_threads(ov_threads(n))
  // clang-format on
  for (int i = 1; i <= n; ++i)
    if (!lake_face(kinds, i, to[i])) q[i] = half * (q[i] + copy[i]);
}

void correct(model_state &s, const int *from, const double *q, double a, double &outlet,
             double &loss, double &gain) {
  const ov_cell_kinds kinds = cell_kinds(s);
  double *h = s.ov_depth;
  double *dh = s.ov_dh;
  const int n = s.num_cells;
  const double area = s.cell_size * s.cell_size;
  const int outlet_cell = s.chan_routing_on ? 0 : s.outlet_cell;
  double out_sum = 0.0;
  double loss_sum = 0.0;
  double gain_sum = 0.0;
  // clang-format off
#pragma omp parallel for schedule(static) default(none) \
    shared(kinds, from, q, h, dh)                       \
    firstprivate(n, a, area, outlet_cell)               \
    reduction(+ : out_sum, loss_sum, gain_sum)          \
    num_threads(ov_threads(n))
  // clang-format on
  for (int i = 1; i <= n; ++i) {
    if (kinds.lake(i)) continue;
    const double w = (q[from[i]] - q[i]) * a;
    dh[i] = w;
    if (!kinds.head_boundary(i)) {
      h[i] += w;
      continue;
    }
    const double vol = w * area;
    if (i == outlet_cell)
      out_sum += vol;
    else if (vol > 0.0)
      loss_sum += vol;
    else
      gain_sum -= vol;
  }
  outlet += out_sum;
  loss += loss_sum;
  gain += gain_sum;
}

// The whole step's Manning discharge of the corrected outlet depth, once after
// both directions: drained inside each direction, the outlet would lose half
// before and half after the x inflow in one sweep order and both halves after
// it in the other, and the flipped order would make the outflow alternate from
// step to step.
void drain_outlet(model_state &s, double step, double a, double &outlet) {
  const int o = s.outlet_cell;
  if (s.chan_routing_on || o < 1 || o > s.num_cells || cell_kinds(s).head_boundary(o)) return;
  const double depth = s.ov_depth[o];
  const double q = outlet_discharge(s, depth);
  const double dh = q * a;
  s.ov_dh[o] = dh;
  if (dh <= depth) {
    s.ov_depth[o] = depth - dh;
    outlet += q * step;
  } else {
    outlet += s.cell_size * s.cell_size * depth;
    s.ov_depth[o] = 0.0;
  }
}

void direction(model_state &s, int dir, double a, double &outlet, double &loss, double &gain) {
  const int *from = dir == sweep_x ? s.leftcon : s.abovecon;
  const int *to = dir == sweep_x ? s.rightcon : s.belowcon;
  double *q = dir == sweep_x ? s.ov_qx : s.ov_qy;
  face_discharges(s, dir, s.ov_depth);
  predict(s, from, q, a);
  predict_outlet(s, a);
  keep_copy(s, to, q);
  face_discharges(s, dir, s.adepc_depth);
  average(s, to, q);
  correct(s, from, q, a, outlet, loss, gain);
}

// What the step's final discharges carried across the edges of the lakes.
void book_lake_exchange(model_state &s, double dt) {
  const ov_cell_kinds kinds = cell_kinds(s);
  const double *qx = s.ov_qx;
  const double *qy = s.ov_qy;
  for (int i = 1; i <= s.num_cells; ++i) {
    const int up = s.abovecon[i];
    const int down = s.belowcon[i];
    const int left = s.leftcon[i];
    const int right = s.rightcon[i];
    if (kinds.overland_lake(i)) {
      double &v = s.olake_records.data[kinds.olake[i]].exchange_volume;
      if (right > 0 && !kinds.overland_lake(right)) v -= dt * qx[i];
      if (left > 0 && !kinds.overland_lake(left)) v += dt * qx[left];
      if (up > 0 && !kinds.overland_lake(up)) v += dt * qy[up];
      if (down > 0 && !kinds.overland_lake(down)) v -= dt * qy[i];
    }
    if (!kinds.chan_lake(i)) continue;
    const int lake = kinds.lake_mask[i];
    // Faces in the order above, below, left, right; +1 where positive flow enters.
    const int cells[4] = {up, down, left, right};
    const double flows[4] = {up > 0 ? qy[up] : 0.0, qy[i], left > 0 ? qx[left] : 0.0, qx[i]};
    const double into[4] = {1.0, -1.0, 1.0, -1.0};
    for (int k = 0; k < 4; ++k) {
      if (cells[k] == 0 || kinds.chan_lake(cells[k])) continue;
      const double gained = into[k] * dt * flows[k];
      s.chan.lake_volume[lake] += gained;
      if (gained >= 0.0)
        s.chan.lake_in_dv[lake] += gained;
      else
        s.chan.lake_out_dv[lake] -= gained;
    }
  }
}

}  // namespace

bool ade_pc_route(model_state &state, double step, int sweep_order, double &outlet, double &loss,
                  double &gain) {
  for (double **v : {&state.adepc_depth, &state.adepc_flux_copy}) {
    if (*v != nullptr) continue;
    alloc_vector_named(v, state.num_cells,
                       v == &state.adepc_depth ? "adepc_depth" : "adepc_flux_copy");
    if (*v == nullptr) {
      raise_explained("The overland routing cannot go on without its work arrays.\n");
      return false;
    }
  }
  // The current step, not the first call's: depth changes and booked volumes
  // then agree when the overland step changes length.
  const double a = step / (state.cell_size * state.cell_size);
  init_step(state);
  for (int k = 0; k < 2; ++k) {
    const int dir = (sweep_order == 1) == (k == 0) ? sweep_x : sweep_y;
    direction(state, dir, a, outlet, loss, gain);
  }
  drain_outlet(state, step, a, outlet);
  if (state.lakes_on || state.olake_on) book_lake_exchange(state, step);
  return true;
}
