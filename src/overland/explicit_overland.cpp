// The explicit overland scheme, explicit_overland_route: face flows through the
// right and lower faces of every cell, one direction per sweep, in sub-steps
// that are cut by three when a face moves too much water; its plain,
// overland-lake and channel-lake forms, the low-spot weir flow and the outlet.
// Each sweep writes every face's discharge first and then lets each cell sum
// its own faces, so no two threads ever add to one cell.
#include "overland/overland_schemes.h"

#include <omp.h>

#include <algorithm>
#include <cmath>

#include "overland/explicit_faces.h"

namespace {

using explicit_detail::face_at;
using explicit_detail::face_fails;
using explicit_detail::face_inputs;
using explicit_detail::face_transfer;
using explicit_detail::face_value;
using explicit_detail::form;

constexpr double floor_substep = 0.005;  // s: at or below it a failing sweep stops splitting
constexpr int max_splits = 5;            // per call
constexpr int reduced_calls = 4;         // further calls that start with a split's sub-step
constexpr double interval_tol = 1e-4;    // s
constexpr double outlet_exponent = 1.666667;
constexpr int dike_right_bit = 2;
constexpr int dike_bottom_bit = 4;
constexpr int lake_fields = 4;  // level, volume, inflow, outflow

// Result of one sweep's split test.
struct sweep_test {
  int fails = 0;  // failing faces counted
  int floor = 0;  // a face failed at the floor sub-step (plain form)
  int first = 0;  // first failing cell, 0 none
};

// One sweep direction of the current sub-step.
struct direction {
  const int *nb;
  const int *from;  // the cell whose face feeds this one
  double *q;
  const double *s0;
  int dike_bit;
  bool x;
};

direction sweep_direction(model_state &s, bool x) {
  if (x) return {s.rightcon, s.leftcon, s.ov_qx, s.ov_slope_x, dike_right_bit, true};
  return {s.belowcon, s.abovecon, s.ov_qy, s.ov_slope_y, dike_bottom_bit, false};
}

face_inputs make_inputs(const model_state &s, const direction &d, form f) {
  face_inputs in;
  in.h = s.ov_depth;
  in.z = s.ground_elev;
  in.r = s.retent_dep;
  in.nr = s.dist_rough;
  in.s0 = d.s0;
  in.nb = d.nb;
  in.dike = s.dike_on ? s.dike_mask : nullptr;
  in.dike_bit = d.dike_bit;
  in.x_sweep = d.x;
  in.dx = s.cell_size;
  in.inv_dx = 1.0 / s.cell_size;
  if (f == form::channel_lake) {
    in.lake_of = s.chan.lake_mask;
    in.chan_level = s.chan.lake_elev;
  } else if (f == form::overland_lake) {
    in.lake_of = s.oland_lake_new;
    in.olakes = s.olake_records.data;
  }
  if (s.wetlands_on && s.wetland_mask != nullptr && s.wetland_records.data != nullptr) {
    in.wet_mask = s.wetland_mask;
    in.wet = s.wetland_records.data;
  }
  return in;
}

// Face discharges of both directions into their q arrays, from the same
// depths, with each direction's split test when its `test` is set; one pass
// over the cells. Each face writes only its own entry.
template <form F>
void face_sweeps(const face_inputs (&in)[2], double *const (&q)[2], int n, double dt,
                 const bool (&test)[2], sweep_test (&result)[2]) {
  const double dx = in[0].dx;
  const double *h = in[0].h;
  double *q0 = q[0];
  double *q1 = q[1];
  const face_inputs &in0 = in[0];
  const face_inputs &in1 = in[1];
  const bool test0 = test[0];
  const bool test1 = test[1];
  int fails0 = 0;
  int fails1 = 0;
  int first0 = n + 1;
  int first1 = n + 1;
  // clang-format off
#pragma omp parallel for schedule(static) default(none) \
    shared(in0, in1, q0, q1, h)                         \
    firstprivate(n, dt, dx, test0, test1)               \
    reduction(+ : fails0, fails1)                       \
    reduction(min : first0, first1)                     \
    num_threads(ov_threads(n))
  // clang-format on
  for (int j = 1; j <= n; ++j) {
    const face_value v0 = face_at<F>(in0, j);
    const face_value v1 = face_at<F>(in1, j);
    q0[j] = v0.q;
    q1[j] = v1.q;
    if (test0 && v0.tested && face_fails(v0.q, h[j], dt, dx)) {
      ++fails0;
      first0 = std::min(first0, j);
    }
    if (test1 && v1.tested && face_fails(v1.q, h[j], dt, dx)) {
      ++fails1;
      first1 = std::min(first1, j);
    }
  }
  result[0].fails = fails0;
  result[0].first = first0 <= n ? first0 : 0;
  result[1].fails = fails1;
  result[1].first = first1 <= n ? first1 : 0;
}

// Console lines of the failing faces, in cell order.
void report_plain_fails(const face_inputs &in, int n, double dt, bool x, int from, bool only_one) {
  for (int j = from; j <= n; ++j) {
    const face_value v = face_at<form::plain>(in, j);
    if (!v.tested || !face_fails(v.q, in.h[j], dt, in.dx)) continue;
    const double dhh = -face_transfer(v.q, dt, in.dx);
    msg_printf("need to split...(%c-dir) curr_du=%lf, dhh=%lf, h[j]+dhh=%lf\n", x ? 'x' : 'y',
               std::fabs(v.q / in.dx * dt), dhh, in.h[j] + dhh);
    if (only_one) return;
  }
}

void report_lake_fails(const face_inputs &in, int n, double dt, bool x, int from) {
  const char d = x ? 'x' : 'y';
  for (int j = from; j <= n; ++j) {
    if (in.lake_of[j] > 0) continue;
    const face_value v = face_at<form::channel_lake>(in, j);
    if (!v.tested || !face_fails(v.q, in.h[j], dt, in.dx)) continue;
    const double du = std::fabs(v.q / in.dx * dt);
    const double dhh = -face_transfer(v.q, dt, in.dx);
    if (du > explicit_detail::split_du) {
      msg_printf("  ]%c:_U_%2.4lf H%2.4lf Q:%4.2lf dt:%4.2lf j:%d\n", d, du, dhh, v.q, dt, j);
      msg_printf("    -> Cell Exceded Celerity Check\n");
    } else if (std::fabs(dhh) > explicit_detail::max_height_change) {
      msg_printf("  ]%c:U%2.4lf _H_%2.4lf Q:%4.2lf dt:%4.2lf j:%d\n", d, du, dhh, v.q, dt, j);
      msg_printf("    -> Cell Exceeded Max Height Change\n");
    } else {
      msg_printf("  ]%c: h+dh < 0.00   (h+dh=%lf)  j:%d\n", d, in.h[j] + dhh, j);
      msg_printf("    -> Outflow Exceeded Water Depth\n");
    }
  }
}

// h += what the faces of the listed directions move, summed per cell in the
// order a serial sweep would add it; cells of `skip` (lake cells) keep their
// depth.
void apply_faces(model_state &s, const direction *dirs, int count, double dt, const int *skip) {
  double *h = s.ov_depth;
  const int n = s.num_cells;
  const double dx = s.cell_size;
  const direction d0 = dirs[0];
  const direction d1 = count > 1 ? dirs[1] : dirs[0];
  const bool two = count > 1;
  // clang-format off
#pragma omp parallel for schedule(static) default(none) \
    shared(h, skip, d0, d1)                             \
    firstprivate(n, dt, dx, two)                        \
    num_threads(ov_threads(n))
  // clang-format on
  for (int k = 1; k <= n; ++k) {
    if (skip != nullptr && skip[k] > 0) continue;
    double dh = face_transfer(d0.q[d0.from[k]], dt, dx);
    dh -= face_transfer(d0.q[k], dt, dx);
    if (two) {
      dh += face_transfer(d1.q[d1.from[k]], dt, dx);
      dh -= face_transfer(d1.q[k], dt, dx);
    }
    h[k] += dh;
  }
}

void copy_cells(double *to, const double *from, int n) {
  // clang-format off
#pragma omp parallel for schedule(static) default(none) \
    shared(to, from)                                    \
    firstprivate(n)                                     \
    num_threads(ov_threads(n))
  // clang-format on
  for (int i = 1; i <= n; ++i) to[i] = from[i];
}

void fill_cells(double *v, int n, double value) {
  // clang-format off
#pragma omp parallel for schedule(static) default(none) \
    shared(v)                                           \
    firstprivate(n, value)                              \
    num_threads(ov_threads(n))
  // clang-format on
  for (int i = 0; i <= n; ++i) v[i] = value;
}

bool prepare_work(model_state &s) {
  if (s.lakes_on && s.chan.lake_mask != nullptr &&
      (s.chan.lake_elev == nullptr || s.chan.lake_volume == nullptr ||
       s.chan.lake_in_dv == nullptr || s.chan.lake_out_dv == nullptr)) {
    raise_explained("Error: lakes on links are simulated but their level or volume is missing\n");
    return false;
  }
  if (s.olake_on == 1 && s.oland_lake_new != nullptr && s.olake_records.data == nullptr) {
    raise_explained("Error: overland lakes are simulated but their records are missing\n");
    return false;
  }
  if (s.explicit_saved_depth == nullptr) {
    alloc_vector_named(&s.explicit_saved_depth, s.num_cells, "explicit_saved_depth");
    if (s.explicit_saved_depth == nullptr) return false;
  }
  if (s.lakes_on && s.chan.num_lakes > 0 && s.explicit_saved_lakes == nullptr) {
    alloc_vector_named(&s.explicit_saved_lakes, lake_fields * (s.chan.num_lakes + 1) - 1,
                       "explicit_saved_lakes");
    if (s.explicit_saved_lakes == nullptr) return false;
  }
  return true;
}

// Saves (or, with `restore`, restores) the lake arrays of the channel network.
void keep_lakes(model_state &s, bool restore) {
  double *kept = s.explicit_saved_lakes;
  const int lakes = s.chan.num_lakes;
  if (kept == nullptr || !s.lakes_on) return;
  double *fields[lake_fields] = {s.chan.lake_elev, s.chan.lake_volume, s.chan.lake_in_dv,
                                 s.chan.lake_out_dv};
  for (int f = 0; f < lake_fields; ++f) {
    double *v = fields[f];
    if (v == nullptr) continue;
    double *copy = kept + f * (lakes + 1);
    for (int l = 1; l <= lakes; ++l) {
      if (restore)
        v[l] = copy[l];
      else
        copy[l] = v[l];
    }
  }
}

// Serial lake accounting of one sub-step in the channel-lake form.
void book_chan_lakes(model_state &s, double dt) {
  const int *lake = s.chan.lake_mask;
  const double *h = s.ov_depth;
  const double *z = s.ground_elev;
  const double dx = s.cell_size;
  const double *level = s.chan.lake_elev;
  const int *dike = s.dike_on ? s.dike_mask : nullptr;
  for (int i = 1; i <= s.num_cells; ++i) {
    for (int k = 0; k < 2; ++k) {
      const bool x = k == 0;
      const int n = x ? s.rightcon[i] : s.belowcon[i];
      if (n == 0) continue;
      if (dike != nullptr && (dike[i] & (x ? dike_right_bit : dike_bottom_bit)) != 0) continue;
      const double v = std::fabs(dx * (x ? s.ov_qx[i] : s.ov_qy[i]) * dt);
      if (lake[i] == 0 && lake[n] > 0) {
        const int l = lake[n];
        const double slope = (h[i] + z[i] - level[l]) / dx;
        if (slope > 0.0) {
          s.chan.lake_volume[l] += v;
          s.chan.lake_in_dv[l] += v;
        } else if (slope < 0.0) {
          s.chan.lake_volume[l] -= v;
          s.chan.lake_out_dv[l] += v;
        }
      } else if (lake[i] > 0 && lake[n] == 0) {
        const int l = lake[i];
        const double slope = (level[l] - (z[n] + h[n])) / dx;
        if (slope < 0.0) {
          s.chan.lake_volume[l] += v;
          s.chan.lake_in_dv[l] += v;
        } else if (slope > 0.0) {
          s.chan.lake_volume[l] -= v;
          s.chan.lake_out_dv[l] += v;
        }
      }
    }
  }
}

// Split state of one call.
struct split_state {
  double dt;
  int splits = 0;
  bool stop = false;
};

// The reaction to a sweep's test; true when the interval starts again.
bool react(const model_state &s, form f, const sweep_test &r, split_state &st) {
  if (f == form::plain) {
    if (st.stop || r.floor) {
      st.stop = true;
      return false;
    }
  } else if (r.fails > 0 && st.dt <= floor_substep) {
    st.stop = true;
    return false;
  }
  if (r.fails == 0) return false;
  if (st.splits < max_splits) {
    st.dt /= 3.0;
    if (!s.quiet) msg_printf(" *Changing overland time step to %4.2lf seconds...\n", st.dt);
    ++st.splits;
    return true;
  }
  st.stop = true;
  if (!s.quiet) msg_printf(" *Time step to small to divide, continuing with current time step\n");
  return false;
}

// The split test of one sweep, computed with the faces: its console lines,
// and in the plain form the floor flag at the floor sub-step.
sweep_test sweep_outcome(model_state &s, form f, const face_inputs &in, const direction &d,
                         double dt, sweep_test r) {
  const int n = s.num_cells;
  if (f == form::plain) {
    if (r.fails == 0) return r;
    const bool at_floor = dt <= floor_substep;
    report_plain_fails(in, n, dt, d.x, r.first, at_floor);
    if (at_floor) {
      r.floor = 1;
      r.fails = 0;
    }
    return r;
  }
  if (r.fails > 0 && !s.quiet) report_lake_fails(in, n, dt, d.x, r.first);
  return r;
}

// The plain and channel-lake forms: sub-steps with the split test.
void sub_stepped(model_state &s, form f, double t, double dt) {
  const int n = s.num_cells;
  const bool y_first = s.explicit_sweep_toggle == 1;
  direction dirs[2] = {sweep_direction(s, !y_first), sweep_direction(s, y_first)};
  const int *skip = f == form::channel_lake ? s.chan.lake_mask : nullptr;
  split_state st;
  st.dt = dt;
  for (;;) {
    // Start, and restart after a split, from the saved state.
    copy_cells(s.ov_depth, s.explicit_saved_depth, n);
    if (f == form::channel_lake) {
      fill_cells(s.ov_qx, n, 0.0);
      fill_cells(s.ov_qy, n, 0.0);
      keep_lakes(s, true);
    }
    double summed = 0.0;
    bool restart = false;
    while (!restart) {
      // Both sweeps' faces from the sub-step's depths in one pass; their
      // tests are then taken in sweep order, and a split after the first
      // leaves the second untaken. Only faces of cells outside lakes are
      // tested in the lake form, and only before the stop.
      const face_inputs in[2] = {make_inputs(s, dirs[0], f), make_inputs(s, dirs[1], f)};
      double *const q[2] = {dirs[0].q, dirs[1].q};
      const bool tested = f == form::plain || !st.stop;
      const bool test[2] = {tested, tested};
      sweep_test r[2];
      dirs[0].q[0] = dirs[1].q[0] = 0.0;  // the face of a missing neighbour
      if (f == form::plain)
        face_sweeps<form::plain>(in, q, n, st.dt, test, r);
      else
        face_sweeps<form::channel_lake>(in, q, n, st.dt, test, r);
      for (int k = 0; k < 2 && !restart; ++k) {
        // A stop set by the first sweep's reaction leaves the second untested.
        if (k == 1 && f != form::plain && st.stop) r[1] = sweep_test{};
        restart = react(s, f, sweep_outcome(s, f, in[k], dirs[k], st.dt, r[k]), st);
      }
      if (restart) break;
      if (f == form::channel_lake) book_chan_lakes(s, st.dt);
      apply_faces(s, dirs, 2, st.dt, skip);
      summed += st.dt;
      ++s.explicit_substep_count;
      if (std::fabs(summed - t) < interval_tol || summed > t) return;
    }
    s.explicit_reduced_step = st.dt;
    s.explicit_reduced_calls = reduced_calls;
  }
}

// Overland-lake form: one serial x pass and one y pass over the whole
// interval, with the exchange across the lakes' edges.
void overland_lake_form(model_state &s, double t) {
  const int n = s.num_cells;
  const double dx = s.cell_size;
  const double area = dx * dx;
  olake_record *lakes = s.olake_records.data;
  const int *lake = s.oland_lake_new;
  for (const bool x : {true, false}) {
    const direction d = sweep_direction(s, x);
    const face_inputs in = make_inputs(s, d, form::overland_lake);
    d.q[0] = 0.0;
    for (int j = 1; j <= n; ++j) {
      const face_value v = face_at<form::overland_lake>(in, j);
      d.q[j] = v.q;
      const int m = d.nb[j];
      if (v.q == 0.0 || m == 0) continue;
      const double vol = face_transfer(v.q, t, dx) * area;
      if (lake[j] == 0 && lake[m] > 0) lakes[lake[m]].exchange_volume += vol;
      if (lake[j] > 0 && lake[m] == 0) lakes[lake[j]].exchange_volume -= vol;
    }
    apply_faces(s, &d, 1, t, lake);
    ++s.explicit_substep_count;
  }
}

// Manning outflow of the outlet cell over t, limited to its water.
double drain_outlet(model_state &s, double t) {
  const int o = s.outlet_cell;
  if (s.chan_routing_on || o < 1 || o > s.num_cells) return 0.0;
  const double h = s.ov_depth[o];
  if (!(h > 0.0) || !(s.outlet_slope > 0.0)) return 0.0;
  const double dx = s.cell_size;
  const double area = dx * dx;
  const double q = std::pow(h, outlet_exponent) * std::sqrt(s.outlet_slope) * dx / s.dist_rough[o];
  double v = q * t;
  if (v / area > h) {
    v = h * area;
    s.ov_depth[o] = 0.0;
  } else {
    s.ov_depth[o] = h - v / area;
  }
  return v;
}

void scale_flows(model_state &s) {
  double *qx = s.ov_qx;
  double *qy = s.ov_qy;
  const int n = s.num_cells;
  const double dx = s.cell_size;
  // clang-format off
#pragma omp parallel for schedule(static) default(none) \
    shared(qx, qy)                                      \
    firstprivate(n, dx)                                 \
    num_threads(ov_threads(n))
  // clang-format on
  for (int i = 0; i <= n; ++i) {
    qx[i] *= dx;
    qy[i] *= dx;
  }
}

// Sub-step of this call: the whole interval, or the carried one after a split.
double start_substep(model_state &s, double t) {
  if (s.explicit_reduced_calls < 1) {
    if (s.explicit_reduced_active) {
      if (!s.quiet) msg_printf("Resetting time step to %4.2lf for overland flow...\n", t);
      s.explicit_reduced_active = 0;
    }
    return t;
  }
  s.explicit_reduced_active = 1;
  --s.explicit_reduced_calls;
  return s.explicit_reduced_step;
}

}  // namespace

double explicit_overland_route(model_state &state, double t) {
  if (!(t > 0.0) || !prepare_work(state)) return 0.0;
  const int n = state.num_cells;
  state.explicit_sweep_toggle = (state.explicit_sweep_toggle + 1) % 2;
  fill_cells(state.ov_dh, n, 0.0);
  // Faces skipped in this call (no neighbour, dikes, lake to lake) carry nothing.
  fill_cells(state.ov_qx, n, 0.0);
  fill_cells(state.ov_qy, n, 0.0);
  const double dt = start_substep(state, t);
  copy_cells(state.explicit_saved_depth, state.ov_depth, n);
  keep_lakes(state, false);

  const bool chan_lakes = state.lakes_on && state.chan.lake_mask != nullptr;
  const bool olakes = state.olake_on == 1 && state.oland_lake_new != nullptr;
  if (chan_lakes)
    sub_stepped(state, form::channel_lake, t, dt);
  else if (olakes)
    overland_lake_form(state, t);
  else
    sub_stepped(state, form::plain, t, dt);

  if (state.low_spot_on) {
    double loss = 0.0;
    double gain = 0.0;
    dike_weir_flow(state, t, loss, gain);
    state.head_bound_loss_volume += loss;
    state.head_bound_gain_volume += gain;
  }
  const double outlet = drain_outlet(state, t);
  scale_flows(state);
  return outlet;
}
