// The predictor-corrector form of the ADE overland scheme (ov_scheme 3):
// ade_pc_route. Per direction: discharges of the current depths, predicted
// depths, discharges of the predicted depths, their average applied to the
// current depths; the outlet drains once after both directions. One step, no
// stability test, no sub-steps. Each direction is two passes over the blocks
// of cells: the predictor (faces of the current depths, which it keeps, and
// the predicted depths) and the corrector (faces of the predicted depths,
// the average and the depth update), each face worked out where it is used.
#include <omp.h>

#include "overland/ade_faces.h"

namespace {

using ade_detail::face_discharge;
using ade_detail::face_inputs;

constexpr double half = 0.5;

// Faces whose two cells both lie in lakes keep the discharge of the predicted
// depths instead of the average.
inline bool lake_face(const ov_cell_kinds &kinds, int i, int g) {
  return kinds.lake(i) && g > 0 && kinds.lake(g);
}

// What the passes of one direction read and write.
struct pc_pass {
  face_inputs now;        // faces of the current depths
  face_inputs predicted;  // faces of the predicted depths
  ov_cell_kinds kinds;    // lake and head-boundary cells
  const int *from;        // the cell whose face feeds each cell
  const int *to;          // the cell each face feeds
  double *q;              // the direction's face discharges
  double *copy;           // adepc_flux_copy
  double *h;              // ov_depth
  double *hp;             // adepc_depth
  double *dh;             // ov_dh
  double a;               // step / cell area
  double area;            // cell area, m2
  int outlet_booked;      // the outlet as a head-boundary cell, 0 none
  double *sums;           // head-boundary volumes per block
};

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

// Predictor of cells first..last: the faces of the current depths go to q
// and to the copy, the predicted depths to hp (lake and head-boundary cells
// keep theirs).
int predict_block(const pc_pass &p, int first, int last, ov_cursor &c) {
  double last_q = c.last_q;
  for (int i = first; i <= last; ++i) {
    const auto face = [&p](int j) { return face_discharge(p.now, j); };
    const double q_in = feeding_face(p.from[i], i, c, last_q, p.q, face);
    const double q_out = face(i);
    last_q = q_out;
    p.q[i] = q_out;
    if (!lake_face(p.kinds, i, p.to[i])) p.copy[i] = q_out;
    if (p.kinds.lake(i) || p.kinds.head_boundary(i)) continue;
    p.hp[i] = p.h[i] + (q_in - q_out) * p.a;
  }
  c.last_q = last_q;
  return 0;
}

// The averaged discharge of the face of cell i from its predicted-depth
// discharge q1.
inline double averaged(const pc_pass &p, int i, double q1) {
  return lake_face(p.kinds, i, p.to[i]) ? q1 : half * (q1 + p.copy[i]);
}

// Corrector of cells first..last: the averaged discharges go to q and move
// the current depths; head-boundary cells book the change instead.
int correct_block(const pc_pass &p, int first, int last, ov_cursor &c, double *sums) {
  double last_q = c.last_q;
  double outlet = 0.0;
  double loss = 0.0;
  double gain = 0.0;
  for (int i = first; i <= last; ++i) {
    const auto face = [&p](int j) { return averaged(p, j, face_discharge(p.predicted, j)); };
    const double q_in = feeding_face(p.from[i], i, c, last_q, p.q, face);
    const double q_out = face(i);
    last_q = q_out;
    p.q[i] = q_out;
    if (p.kinds.lake(i)) continue;
    const double w = (q_in - q_out) * p.a;
    p.dh[i] = w;
    if (!p.kinds.head_boundary(i)) {
      p.h[i] += w;
      continue;
    }
    const double vol = w * p.area;
    if (i == p.outlet_booked)
      outlet += vol;
    else if (vol > 0.0)
      loss += vol;
    else
      gain -= vol;
  }
  c.last_q = last_q;
  sums[0] = loss;
  sums[1] = gain;
  sums[2] = outlet;
  return 0;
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

void direction(model_state &s, int dir, double a, bool exponent, double &outlet, double &loss,
               double &gain) {
  const bool x = dir == sweep_x;
  const int *nb = x ? s.rightcon : s.belowcon;
  const int dike = x ? ade_detail::dike_right_bit : ade_detail::dike_bottom_bit;
  pc_pass p;
  p.now = ade_detail::make_face_inputs(s, s.ov_depth, nb, dike);
  p.predicted = ade_detail::make_face_inputs(s, s.adepc_depth, nb, dike);
  for (face_inputs *in : {&p.now, &p.predicted}) {
    in->inv_n = s.ade_inv_rough;
    in->k = exponent ? s.roughness_exp : nullptr;
  }
  p.kinds = cell_kinds(s);
  p.from = x ? s.leftcon : s.abovecon;
  p.to = nb;
  p.q = x ? s.ov_qx : s.ov_qy;
  p.copy = s.adepc_flux_copy;
  p.h = s.ov_depth;
  p.hp = s.adepc_depth;
  p.dh = s.ov_dh;
  p.a = a;
  p.area = s.cell_size * s.cell_size;
  p.outlet_booked = s.chan_routing_on ? 0 : s.outlet_cell;
  p.sums = s.ade_block_sums;
  p.q[0] = 0.0;  // the face of a missing neighbour
  const int n = s.num_cells;
  // Overland lakes: the faces in cell order on the calling thread.
  const int threads = p.now.variant == ade_detail::lake_variant::overland ? 1 : ov_threads(n);
  ov_block_pass(n, threads, [&p](int first, int last, ov_cursor &c, int) {
    return predict_block(p, first, last, c);
  });
  predict_outlet(s, a);
  ov_block_pass(n, threads, [&p](int first, int last, ov_cursor &c, int b) {
    return correct_block(p, first, last, c, p.sums + 3 * b);
  });
  const int blocks = ov_block_count(n);
  for (int b = 0; b < blocks; ++b) {
    loss += p.sums[3 * b];
    gain += p.sums[3 * b + 1];
    outlet += p.sums[3 * b + 2];
  }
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

bool ade_pc_route(model_state &state, double step, int sweep_order, bool exponent, double &outlet,
                  double &loss, double &gain) {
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
    direction(state, dir, a, exponent, outlet, loss, gain);
  }
  drain_outlet(state, step, a, outlet);
  if (state.lakes_on || state.olake_on) book_lake_exchange(state, step);
  return true;
}
