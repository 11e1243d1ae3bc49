// Richards soil columns: richards_solve. Every column advances by adaptive
// sub-steps; each sub-step solves the mixed form of Richards' equation for the
// node heads with one tridiagonal system per iteration, switching the top
// between a flux (rain, evaporation) and a ponded head. Water contents follow
// from the face fluxes, so the column's water balance closes.
#include "soil/soil.h"

#include <omp.h>

#include <algorithm>
#include <cmath>

#include "soil/soil_cells.h"

namespace {

using namespace soil_detail;

constexpr double wet_start_step = 5.0 / 3600.0;  // h: first sub-step of a wet column
constexpr double wet_start_limit = 0.001;        // h: longer first sub-steps are cut to 5 s
constexpr double supply_limited_step = 0.02;     // h: longest sub-step after a supply limit
constexpr double min_dtheta = 1e-4;              // smallest change the sub-step adapts to
constexpr double converged_change = 0.1;         // percent change of the heads
constexpr int ponded_iterations = 5;             // iterations while the top is ponded
constexpr double dry_head_limit = -1e7;          // cm: below it a wet node is a failed solve
constexpr double dry_theta_share = 0.95;         // of saturation
constexpr double near_saturation = 0.999999;     // of saturation
constexpr double step_match = 1e-8;              // h
constexpr double min_substep = 1e-6;             // h: a column always advances
constexpr int work_vectors = 7;                  // per thread: column_work
constexpr long line_doubles = 8;                 // doubles in a cache line of 64 bytes
constexpr int column_block = 64;                 // columns per block of the parallel loop
constexpr long min_thread_columns = 256;         // columns a thread gets at least

// The work vectors of one thread, richards_max_nodes + 1 each.
struct column_work {
  double *tri_super, *tri_main, *tri_sub, *tri_rhs, *face_k, *prev_head, *theta_start;
};

class column_solver {
 public:
  column_solver(model_state &s, const column_work &w, int k, bool fixed)
      : s_(s), rc_(s.richards), w_(w), k_(k), n_(rc_.numcells[k]), fixed_(fixed) {
    h_ = rc_.PHEAD[k];
    hold_ = rc_.PHEADOLD[k];
    kr_ = rc_.KHEAD[k];
    th_ = rc_.THETA[k];
    cm_ = rc_.WATCAP[k];
    q_ = rc_.WATFLUX[k];
    src_ = rc_.SOURCE[k];
    ks_ = rc_.KS[k];
    dz_ = rc_.DZ[k];
    form_ = rc_.richards_c_option;
    table_ = s.water_table_on != 0;
    long_run_ = s.long_term != 0;
    const bool dry_sky = s.cell_rain_rate == nullptr || !(s.cell_rain_rate[k] > 0.0);
    if (long_run_ && dry_sky && s.pet_surface_rate != nullptr)
      evap_ = s.pet_surface_rate[k] * seconds_per_hour;
    root_ = long_run_ && s.root_depth != nullptr ? s.root_depth[k] * 100.0 : 0.0;
    depth_ = s.ov_depth[k];
  }

  // Advances the column by t hours; gives the evaporated depth, m.
  double run(double t);
  double gain() const { return gain_; }

 private:
  model_state &s_;
  richards_columns &rc_;
  const column_work &w_;
  const int k_;
  const int n_;
  const bool fixed_;
  double *h_, *hold_, *kr_, *th_, *cm_, *q_, *src_, *ks_, *dz_;
  int form_ = 1;
  bool table_ = false;
  bool long_run_ = false;
  double evap_ = 0.0;      // surface evaporation demand, cm/h
  double root_ = 0.0;      // root depth, cm
  double depth_ = 0.0;     // surface water, m
  double gain_ = 0.0;      // volume taken from a held boundary depth, m3
  double result_ = 0.0;    // evaporated depth, m
  double top_sink_ = 0.0;  // flux of the sources of a flux top, cm/h

  double saturated_surface(double t);
  void substep(double dt, double t_rem, double &next);
  void flux_sources(double w, double dt, double t_rem);
  void face_conductivity(int state);
  void solve_heads(double w, double dt);
  double update_theta(double dt, bool flux_top);
  void make_consistent(bool supply_limited);
  void props() {
    if (form_ == 1)
      brooks_corey_props(rc_, k_, n_);
    else
      havercamp_props(rc_, k_, n_);
  }
  void set_depth(double new_depth) {
    if (fixed_)
      gain_ += (depth_ - new_depth) * s_.cell_size * s_.cell_size;
    else
      depth_ = new_depth;
  }
};

// Water table at the surface: only the surface water evaporates.
double column_solver::saturated_surface(double t) {
  if (!long_run_) return 0.0;
  const double w = depth_ * 100.0 - evap_ * t;
  const double taken = w < 0.0 ? depth_ * 100.0 : evap_ * t;  // cm
  if (s_.surface_et != nullptr) s_.surface_et[k_] += taken;
  set_depth(w < 0.0 ? 0.0 : w / 100.0);
  s_.ov_depth[k_] = depth_;
  return taken / 100.0;
}

double column_solver::run(double t) {
  if (s_.yes_exfil != nullptr && s_.yes_exfil[k_] == 1) return saturated_surface(t);
  if (n_ < 2) return 0.0;
  double dt = std::min(rc_.dtr[k_], t);
  if (dt > wet_start_limit && h_[1] >= depth_eps) dt = wet_start_step;
  if (!(dt > min_substep)) dt = std::min(t, wet_start_step);
  double t_rem = t;
  double next = dt;
  while (t_rem > depth_eps) {
    substep(dt, t_rem, next);
    t_rem -= dt;
    const double cand = std::min(t, next);
    dt = (t_rem < cand || std::fabs(t_rem - cand) < step_match) ? t_rem : cand;
    dt = std::max(dt, std::min(min_substep, t_rem));
  }
  rc_.dtr[k_] = next;
  s_.ov_depth[k_] = depth_;
  return result_;
}

// Sources of a flux top: rain into node 1, or the evaporation demand spread
// over the root zone with its water-stress factor.
void column_solver::flux_sources(double w, double dt, double t_rem) {
  top_sink_ = 0.0;
  if (w < 0.0 && root_ > depth_eps) {
    double reach = 0.0;
    for (int j = 1; j < n_ && reach < root_; ++j) {
      const double wp = rc_.THETAWP[k_][j];
      const double fc = rc_.THETAFC[k_][j];
      const double stress = th_[j] >= fc ? 1.0 : (th_[j] <= wp ? 0.0 : (th_[j] - wp) / (fc - wp));
      src_[j] = w / (root_ * dt) * stress;
      top_sink_ += src_[j] * dz_[j];
      reach += dz_[j];
    }
  } else if (w >= 0.0) {
    src_[1] = w / (t_rem * dz_[1]);
    top_sink_ = w / t_rem;
  }
}

void column_solver::face_conductivity(int state) {
  double *const f = w_.face_k;
  if (state != 1) kr_[0] = rc_.richards_upper_option == 3 ? 1.0 : kr_[1];
  const double w = rc_.richards_weight;
  for (int l = 1; l <= n_; ++l) {
    const double mean = rc_.richards_k_option == 1 ? (1.0 - w) * kr_[l] + w * kr_[l - 1]
                                                   : std::sqrt(kr_[l - 1] * kr_[l]);
    f[l] = mean * ks_[l];
  }
  if (state != 1 && rc_.richards_upper_option == 2) f[1] = 1.0;
}

// Heads of nodes 1..n-1 and the face fluxes; a flux top that cannot take
// its supply (or a failed solve) turns ponded and is solved again.
void column_solver::solve_heads(double w, double dt) {
  int &state = rc_.bound_type[k_];
  double *const f = w_.face_k;
  double *const a = w_.tri_sub;
  double *const b = w_.tri_main;
  double *const c = w_.tri_super;
  double *const r = w_.tri_rhs;
  for (int attempt = 0; attempt < 2; ++attempt) {
    const bool flux_top = state == 1;
    face_conductivity(state);
    const double f1 = f[1];
    if (flux_top) f[1] = 0.0;
    for (int l = 1; l <= n_ - 1; ++l) {
      const double dzp = (dz_[l] + dz_[l + 1]) / 2.0;
      const double dzm = (dz_[l] + dz_[l - 1]) / 2.0;
      c[l] = -f[l + 1] / (dz_[l] * dzp);
      a[l] = -f[l] / (dz_[l] * dzm);
      b[l] = f[l + 1] / (dz_[l] * dzp) + cm_[l] / dt + f[l] / (dz_[l] * dzm);
      r[l] = cm_[l] / dt * h_[l] - f[l + 1] / dz_[l] + f[l] / dz_[l] + src_[l];
    }
    r[1] -= a[1] * h_[0];
    a[1] = 0.0;
    if (table_) {
      r[n_ - 1] -= c[n_ - 1] * h_[n_];
    } else {
      b[n_ - 1] += c[n_ - 1];  // zero head gradient at the bottom
    }
    c[n_ - 1] = 0.0;
    tridiag_solve(n_ - 1, c, b, a, r);
    bool failed = false;
    for (int l = 1; l <= n_ - 1; ++l) {
      if (std::isnan(r[l]))
        failed = true;
      else
        h_[l] = r[l];
    }
    if (!table_) h_[n_] = h_[n_ - 1];
    f[1] = f1;
    for (int l = 1; l <= n_; ++l) {
      const double dzm = (dz_[l] + dz_[l - 1]) / 2.0;
      q_[l] = f[l] - f[l] / dzm * (h_[l] - h_[l - 1]);
    }
    if (!flux_top) return;
    bool dried = false;
    for (int l = 1; l <= n_ - 1; ++l)
      if (h_[l] < dry_head_limit && th_[l] > dry_theta_share * rc_.THETAS[k_][l]) dried = true;
    if (attempt == 0 && (dz_[1] * src_[1] > q_[1] || failed || dried)) {
      h_[0] = w - dz_[0] / 2.0;
      state = 2;
      for (int l = 1; l <= n_; ++l) h_[l] = w_.prev_head[l];
      if (w >= 0.0) src_[1] = 0.0;  // the ponded head now carries the rain
      continue;
    }
    q_[1] = top_sink_;
    return;
  }
}

// Water contents from the face fluxes; gives the largest change.
double column_solver::update_theta(double dt, bool flux_top) {
  double largest = min_dtheta;
  for (int l = 1; l <= n_ - 1; ++l) {
    const double top = (l == 1 && flux_top) ? 0.0 : q_[l];  // a flux top enters as a source
    const double d = ((top - q_[l + 1]) / dz_[l] + src_[l]) * dt;
    th_[l] = std::max(th_[l] + d, rc_.THETAR[k_][l]);
    largest = std::max(largest, std::fabs(d));
  }
  th_[0] = th_[1];
  if (!table_) th_[n_] = th_[n_ - 1];
  return largest;
}

// Heads and water contents agree again: saturated nodes (water content at
// saturation) and their neighbours take the water content of their head,
// the others the head of their water content.
void column_solver::make_consistent(bool supply_limited) {
  const double *const ths = rc_.THETAS[k_];
  const auto full = [&](int j) { return th_[j] >= near_saturation * ths[j]; };
  for (int l = 1; l <= n_ - 1; ++l) {
    const bool wet_neighbour = (l > 1 && full(l - 1)) || full(l + 1);
    if (l == 1 && supply_limited && !full(1) && h_[1] >= 0.0)
      h_[1] = soil_head_from_moisture(rc_, k_, 1, form_);
    else if (full(l) || wet_neighbour)
      th_[l] = soil_moisture_from_head(rc_, k_, l, form_);
    else
      h_[l] = soil_head_from_moisture(rc_, k_, l, form_);
  }
  th_[0] = th_[1];
  if (!table_) {
    h_[n_] = h_[n_ - 1];
    th_[n_] = th_[n_ - 1];
  }
}

void column_solver::substep(double dt, double t_rem, double &next) {
  double *const prev = w_.prev_head;
  double *const th0 = w_.theta_start;
  for (int j = 0; j <= n_; ++j) {
    hold_[j] = h_[j];
    th0[j] = th_[j];
    src_[j] = 0.0;
  }
  h_[0] = 0.0;
  th_[0] = th_[1];

  double w = depth_ * 100.0 - evap_ * dt;  // cm
  if (long_run_) {
    const double taken = w < 0.0 ? depth_ * 100.0 : evap_ * dt;
    if (s_.surface_et != nullptr) s_.surface_et[k_] += taken;
    result_ += taken / 100.0;
    if (w < 0.0) {
      const double soil_rate = s_.pet_soil_rate != nullptr ? s_.pet_soil_rate[k_] : 0.0;
      w = (dt - depth_ * 100.0 / evap_) * (-seconds_per_hour * soil_rate);
    }
  }

  int &state = rc_.bound_type[k_];
  top_sink_ = 0.0;
  if (state == 2) {
    if (w > depth_eps || h_[1] >= 0.0)
      h_[0] = std::max(w, 0.0) - dz_[0] / 2.0;
    else
      state = 1;
  } else if (state == 3) {
    h_[0] = -dz_[0] / 2.0;
    state = 2;
  }
  if (state == 1) flux_sources(w, dt, t_rem);

  const int iterations = state == 2 ? ponded_iterations : std::max(1, rc_.richards_iter_max);
  bool supply_limited = false;
  for (int it = 1; it <= iterations; ++it) {
    for (int j = 0; j <= n_; ++j) prev[j] = h_[j];
    solve_heads(w, dt);
    const bool flux_top = state == 1;
    supply_limited = false;
    if (q_[1] > 0.0 && w < q_[1] * dt) {
      q_[1] = std::max(w / dt, 0.0);
      supply_limited = true;
    }
    const double largest = update_theta(dt, flux_top);
    next = dt * rc_.richards_dtheta_max / largest;
    if (supply_limited) next = std::min(next, supply_limited_step);
    make_consistent(supply_limited);
    props();
    double change = -HUGE_VAL;
    for (int l = 1; l <= n_ - 1; ++l)
      if (h_[l] != 0.0) change = std::max(change, (h_[l] - prev[l]) / h_[l] * 100.0);
    if (it == iterations || !(change > converged_change)) break;
    for (int j = 1; j <= n_; ++j) {
      h_[j] = hold_[j];
      th_[j] = th0[j];
    }
    th_[0] = th_[1];
  }

  double q = q_[1];  // cm/h, + into the soil
  s_.infiltration_rate[k_] = q;
  if (w <= 0.0) {
    set_depth(0.0);
    state = 1;
    if (q < 0.0) q = top_sink_;
  } else {
    const double rem = depth_ - (q + evap_) * dt / 100.0;
    if (rem > depth_eps) {
      set_depth(rem);
      if (evap_ + q > 0.0) next = std::min(next, rem * 100.0 / (evap_ + q));
    } else {
      set_depth(0.0);
      if (h_[1] >= 0.0 && state == 2) {
        state = 3;
        next = std::min(next, supply_limited_step);
      } else {
        state = 1;
      }
    }
  }

  if (q >= 0.0)
    s_.cum_infil[k_] += q * dt / 100.0;
  else
    result_ += -q * dt / 100.0;
  rc_.inf_rich[k_] += q * dt / 100.0;
  if (s_.gw_recharge_depth != nullptr) s_.gw_recharge_depth[k_] += q_[n_] * dt;
  if (s_.gw_recharge_cum != nullptr) s_.gw_recharge_cum[k_] += q_[n_] * dt;
}

// Doubles of one thread's work vectors, rounded up to whole cache lines and
// one line more, so that no two threads write to one line.
long thread_span(const richards_columns &rc) {
  const long used = static_cast<long>(work_vectors) * (rc.richards_max_nodes + 1);
  return (used + line_doubles - 1) / line_doubles * line_doubles + line_doubles;
}

// Work vectors for `threads` threads and the block sums, made on the first
// call (and again should a later call have more threads); false after a
// reported failure.
bool ready_work(richards_columns &rc, int cells, int threads) {
  if (rc.thread_work != nullptr && rc.work_threads >= threads) return true;
  free_vector(&rc.thread_work);
  free_vector(&rc.block_sums);
  rc.work_threads = 0;
  const long size = static_cast<long>(threads) * thread_span(rc) + line_doubles;
  alloc_vector_named(&rc.thread_work, static_cast<int>(size), "richards thread work");
  alloc_vector_named(&rc.block_sums, 2 * ((cells + column_block - 1) / column_block),
                     "richards block sums");
  if (rc.thread_work == nullptr || rc.block_sums == nullptr) {
    raise_explained("Error: no memory for the work vectors of the Richards columns.\n");
    return false;
  }
  rc.work_threads = threads;
  return true;
}

column_work work_of(const richards_columns &rc, int thread) {
  const long stride = rc.richards_max_nodes + 1;
  double *const base = rc.thread_work + line_doubles + static_cast<long>(thread) * thread_span(rc);
  return column_work{base,
                     base + stride,
                     base + 2 * stride,
                     base + 3 * stride,
                     base + 4 * stride,
                     base + 5 * stride,
                     base + 6 * stride};
}

// Asks for column k's span while the column before it is solved: the spans
// lie one after the other, but a column reads its rows out of order, so the
// hardware sees no stream to fetch ahead. A block's columns are asked for by
// the thread that solves them.
inline void prefetch_column(const richards_columns &rc, int k) {
  const double *const span = rc.column_store + static_cast<long>(k) * rc.column_span;
  for (long d = 0; d < rc.column_span; d += line_doubles) __builtin_prefetch(span + d);
}

}  // namespace

double richards_solve(model_state &s, double dt_s) {
  richards_columns &rc = s.richards;
  if (rc.PHEAD == nullptr || rc.numcells == nullptr || !(dt_s > 0.0)) return 0.0;
  const int n = s.num_cells;
  // A column is a few hundred flops per node and sub-step: a handful per thread pays.
  const int threads = loop_threads(n, min_thread_columns);
  if (!ready_work(rc, n, threads)) return 0.0;
  const double t = dt_s / seconds_per_hour;
  const cell_masks masks = masks_of(s);
  const int blocks = (n + column_block - 1) / column_block;
  double *const sums = rc.block_sums;
  model_state *const state = &s;
  // Wet columns take many more sub-steps than dry ones: blocks go to the
  // threads as they come free. Every column is solved alike on any thread.
  // clang-format off
#pragma omp parallel num_threads(threads) default(none) \
    shared(state, rc, masks, sums) firstprivate(n, t, blocks)
  // clang-format on
  {
    const column_work work = work_of(rc, omp_get_thread_num());
#pragma omp for schedule(dynamic, 1) nowait
    for (int b = 0; b < blocks; ++b) {
      double result = 0.0;
      double gain = 0.0;
      const int last = std::min(n, (b + 1) * column_block);
      for (int k = b * column_block + 1; k <= last; ++k) {
        if (k < last) prefetch_column(rc, k + 1);
        if (masks.frozen_cell(k) || masks.chan_lake(k)) continue;
        column_solver column(*state, work, k, masks.head_boundary(k));
        result += column.run(t);
        gain += column.gain();
      }
      sums[2 * b + 1] = result;
      sums[2 * b + 2] = gain;
    }
  }
  double result = 0.0;
  double gain = 0.0;
  for (int b = 0; b < blocks; ++b) {
    result += sums[2 * b + 1];
    gain += sums[2 * b + 2];
  }
  s.head_bound_gain_volume += gain;
  return result;
}
