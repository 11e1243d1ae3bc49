// Overland erosion, deposition and sediment transport by size class:
// overland_sediment_transport, and the destructor of ov_sed_record. One
// call detaches sediment in every cell, carries the suspended load across
// the right and lower face of every cell up to the flow's capacity (into
// and out of the lakes on links and through the outlet), and lets it
// settle. The detachment and the settling are passes over all cells in
// parallel. The face pass takes each face's capacity from its source's load
// as the faces before it in cell order have left it: on several threads it
// runs bands of rows side by side, each in skewed tiles, so that every
// cell's faces come after those that touched its cells before in cell
// order, which gives the results of cell order; with lakes it keeps to one
// thread.
#include "transport/sediment.h"

#include <omp.h>

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace {

constexpr int face_none = 0;
constexpr int face_right = 1;
constexpr int face_lower = 2;
constexpr double default_splash_K = 60.0;
constexpr double default_detach_coef = 2e-5;
constexpr double default_detach_exp = 1.0;
constexpr int face_parallel_min_cells = 256;  // smaller grids take their faces on one thread

// Everything one call reads and writes, gathered once.
struct ov_context {
  sed_view v;
  int n = 0;
  int formula = 0;
  const double *depth = nullptr, *ground = nullptr, *qx = nullptr, *qy = nullptr;
  const double *rain = nullptr;  // mm/h reaching the ground, or null
  const int *right = nullptr, *below = nullptr, *left = nullptr, *above = nullptr;
  const int *lake_of = nullptr;       // lake of each cell, or null without lakes
  const double *lake_elev = nullptr;  // per lake, m
  int outlet_cell = 0;
  int outlet_face = face_none;  // the outlet cell's face that leaves the grid
  double outlet_slope = 0.0;
  double outlet_q = 0.0;  // overland outlet discharge of the step, m3/s
  const double *splash_K = nullptr, *detach_coef = nullptr, *detach_exp = nullptr;
  const double *detach_crit = nullptr, *sed_K = nullptr;
  const double *fall_velocity = nullptr;
  double **deposited = nullptr;  // settled this step [cell][class], m3
  double **flux = nullptr;       // ov_qsmax when kept, else null
  double **susp = nullptr;       // ov_qsconc when kept, else null
  double *susp_total = nullptr;  // ov_conc when kept, else null
  ov_sed_record *rec = nullptr;

  int lake(int k) const { return lake_of != nullptr && k >= 1 ? std::max(lake_of[k], 0) : 0; }
  double surface(int k) const {
    const int l = lake(k);
    return l > 0 ? lake_elev[l] : depth[k] + ground[k];
  }
  double face_qx(int k) const {
    return k == outlet_cell && outlet_face == face_right ? outlet_q : qx[k];
  }
  double face_qy(int k) const {
    return k == outlet_cell && outlet_face == face_lower ? outlet_q : qy[k];
  }
};

double positive_or(double value, double fallback) {
  return value > 0.0 ? value : fallback;
}

bool make_work_arrays(model_state &s, ov_sed_record &r) {
  if (r.work_ready) return true;
  const int n = s.num_cells;
  for (double **w : {&r.slope_x, &r.slope_y, &r.q_out})
    if (*w == nullptr) alloc_vector_named(w, n, "overland sediment work array");
  bool ok = r.slope_x && r.slope_y && r.q_out && build_face_order(s, r);
  if (ok && s.sed_contam_option) {
    alloc_matrix_named(n, r.num_classes, &r.ov_sed_vol_qsx, "ov_sed_vol_qsx");
    alloc_matrix_named(n, r.num_classes, &r.ov_sed_vol_qsy, "ov_sed_vol_qsy");
    alloc_vector_named(&r.ov_outlet_sed_vol, r.num_classes, "ov_outlet_sed_vol");
    ok = r.ov_sed_vol_qsx && r.ov_sed_vol_qsy && r.ov_outlet_sed_vol;
  }
  if (!ok) {
    raise_explained("Error: no memory for the overland sediment work arrays of %d cells.\n", n);
    return false;
  }
  r.work_ready = 1;
  return true;
}

ov_context make_context(model_state &s, double t) {
  ov_context c;
  ov_sed_record &r = *s.ov_sed;
  c.rec = &r;
  c.v.num_sed = r.num_classes;
  c.v.vol_sed = s.vol_sed;
  c.v.sed_fract = s.sed_fract;
  c.v.part_diam = s.part_diam;
  c.v.spec_grav = s.spec_grav;
  c.v.channel_cells = s.channel_cells;
  c.v.eroded = r.ov_sed_vol_eroded;
  c.v.dt = t;
  c.v.dx = s.cell_size;
  c.v.dtdx = t * s.cell_size / sediment_density;
  c.n = s.num_cells;
  c.formula = s.sed_formula;
  c.depth = s.ov_depth;
  c.ground = s.ground_elev;
  c.qx = s.ov_qx;
  c.qy = s.ov_qy;
  c.rain = s.interception_on ? s.ri_eff : s.cell_rain_rate;
  c.right = s.rightcon;
  c.below = s.belowcon;
  c.left = s.leftcon;
  c.above = s.abovecon;
  if (s.lakes_on && s.chan.lake_mask != nullptr && s.chan.lake_elev != nullptr) {
    c.lake_of = s.chan.lake_mask;
    c.lake_elev = s.chan.lake_elev;
  }
  c.outlet_cell = s.outlet_cell >= 1 && s.outlet_cell <= s.num_cells ? s.outlet_cell : 0;
  if (!s.chan_routing_on && c.outlet_cell > 0) {
    if (c.right[c.outlet_cell] == 0)
      c.outlet_face = face_right;
    else if (c.below[c.outlet_cell] == 0)
      c.outlet_face = face_lower;
  }
  c.outlet_slope = s.outlet_slope;
  c.outlet_q = s.q_out;
  c.splash_K = s.splash_K;
  c.detach_coef = s.detach_coef;
  c.detach_exp = s.detach_exp;
  c.detach_crit = s.detach_crit;
  c.sed_K = s.sed_K;
  c.fall_velocity = s.fall_velocity;
  c.deposited = r.ov_sed_vol_deposited;
  const run_params &p = s.run_params;
  c.flux = p.max_sed_flux_given ? s.ov_qsmax : nullptr;
  c.susp = p.vol_sed_susp_given ? s.ov_qsconc : nullptr;
  c.susp_total = p.vol_sed_susp_given ? s.ov_conc : nullptr;
  return c;
}

// Discharge leaving cell k through any of its four faces, m3/s.
double outflow(const ov_context &c, int k) {
  double sum = 0.0;
  const double qr = c.qx[k], qb = c.qy[k];
  if (qr > sed_eps) sum += qr * qr;
  if (c.left[k] > 0 && c.qx[c.left[k]] < -sed_eps) sum += c.qx[c.left[k]] * c.qx[c.left[k]];
  if (qb > sed_eps) sum += qb * qb;
  if (c.above[k] > 0 && c.qy[c.above[k]] < -sed_eps) sum += c.qy[c.above[k]] * c.qy[c.above[k]];
  return std::sqrt(sum);
}

// Face slopes of cell k, then (outside lakes) splash and flow detachment.
void detach_cell(const ov_context &c, int k) {
  const ov_sed_record &r = *c.rec;
  const double dx = c.v.dx;
  const double w = c.surface(k);
  const int rn = c.right[k], bn = c.below[k];
  const int lk = c.lake(k);
  r.slope_x[k] = rn > 0 && !(lk > 0 && c.lake(rn) > 0) ? (w - c.surface(rn)) / dx : 0.0;
  r.slope_y[k] = bn > 0 && !(lk > 0 && c.lake(bn) > 0) ? (w - c.surface(bn)) / dx : 0.0;
  if (lk > 0) return;
  if (k == c.outlet_cell && c.outlet_face == face_right) r.slope_x[k] = c.outlet_slope;
  if (k == c.outlet_cell && c.outlet_face == face_lower) r.slope_y[k] = c.outlet_slope;
  const double slope = std::hypot(r.slope_x[k], r.slope_y[k]);
  const double h = c.depth[k];

  const double i = c.rain != nullptr ? c.rain[k] : 0.0;
  double a = 0.0, b = 0.0;
  splash_coefficients(i, a, b);
  splash_detachment(c.v, k, i, h, positive_or(c.splash_K[k], default_splash_K), a, b);

  const double q = outflow(c, k);
  r.q_out[k] = q;
  const double cap = sed_transport_capacity(c.v, c.formula, k, slope, h, q / dx, c.sed_K[k]);
  if (q / dx > sed_eps)
    flow_detachment(c.v, k, slope, h, positive_or(c.detach_coef[k], default_detach_coef),
                    positive_or(c.detach_exp[k], default_detach_exp),
                    positive_or(c.detach_crit[k], 0.0), cap);
}

// One face of the face pass: what the flow carries from src to dst.
struct face_move {
  int src = 0, dst = 0;    // cells; dst 0 is the outside of the grid
  double sign = 1.0;       // +1 when the flow runs right (or down)
  double q = 0.0;          // face discharge, m3/s
  double slope = 0.0;      // water-surface slope across the face
  double *capacity_out;    // qsx or qsy
  double **contam_volume;  // ov_sed_vol_qsx or _qsy, or null
  int face_cell = 0;       // the cell the face belongs to
};

void carry_from_land(model_state &s, const ov_context &c, const face_move &f, int dst_lake) {
  double *const *vol = s.vol_sed[f.src];
  const int n = c.v.num_sed;
  // The capacity of the source's load as the faces before this one left it.
  double cap = sed_transport_capacity(c.v, c.formula, f.src, std::fabs(f.slope), c.depth[f.src],
                                      std::fabs(f.q) / c.v.dx, c.sed_K[f.src]);
  if (cap < -sed_eps) cap = -cap;
  if (f.capacity_out != nullptr) f.capacity_out[f.src] = cap;
  double total = 0.0;
  for (int cl = 1; cl <= n; ++cl) total += vol[cl][slot_susp];
  if (!(cap > sed_eps && total > sed_eps)) return;
  const double moved = std::min(cap, total);
  chan_sed_arrays &a = s.chan_sed;
  double **flux = c.flux;
  for (int cl = 1; cl <= n; ++cl) {
    const double share = vol[cl][slot_susp] / total;
    s.sed_fract[f.src][cl][slot_susp] = share;
    const double m = share * moved;
    vol[cl][slot_susp] -= m;
    if (f.contam_volume != nullptr) {
      f.contam_volume[f.face_cell][cl] += f.sign * m;
      f.contam_volume[f.face_cell][0] += f.sign * m;
    }
    if (dst_lake == 0) {
      s.vol_sed[f.dst][cl][slot_susp] += m;
    } else {
      if (s.sed_sand[cl]) {
        s.vol_sed[f.dst][cl][slot_depo] += m;
        record_lakebank_sand(a, dst_lake, cl, m);
      }
      a.sed_vol_overland_to_lake[dst_lake][cl] += m;
    }
    if (flux != nullptr) flux[f.src][cl] += m / c.v.dt;
  }
}

// Fine sediment that water leaving a lake carries onto the land, at the
// lake's concentration and never more than the lake holds.
void carry_from_lake(model_state &s, const ov_context &c, const face_move &f, int src_lake) {
  if (s.step_count == 0) return;
  chan_sed_arrays &a = s.chan_sed;
  double **flux = c.flux;
  for (int j = 1; j <= s.num_fine_classes; ++j) {
    const int cl = s.sed_class[j];
    const double wanted = std::fabs(a.SS_conc_vol_lake[src_lake][j]) * std::fabs(f.q) * c.v.dt;
    const double left = a.SS_vol_lake[src_lake][j] - a.SS_vol_lake_to_overland[src_lake][j];
    const double m = std::min(wanted, std::max(left, 0.0));
    s.vol_sed[f.dst][cl][slot_susp] += m;
    a.SS_vol_lake_to_overland[src_lake][j] += m;
    a.sed_vol_overland_to_lake[src_lake][cl] -= m;
    if (flux != nullptr) flux[f.src][cl] += m / c.v.dt;
  }
}

void move_across(model_state &s, const ov_context &c, const face_move &f) {
  if (f.src == 0) return;  // nothing comes in through the outlet
  const int ls = c.lake(f.src), ld = c.lake(f.dst);
  const bool lake_arrays = s.chan_sed.sed_vol_overland_to_lake != nullptr;
  if (ls == 0 && (ld == 0 || lake_arrays))
    carry_from_land(s, c, f, ld);
  else if (ls > 0 && ld == 0 && f.dst > 0 && lake_arrays)
    carry_from_lake(s, c, f, ls);
}

// What reached the outside of the grid goes into the outlet cell's record.
void collect_outlet(model_state &s, const ov_context &c) {
  ov_sed_record &r = *c.rec;
  double *const *out = s.vol_sed[c.outlet_cell];
  for (int cl = 1; cl <= c.v.num_sed; ++cl) {
    const double v = s.vol_sed[0][cl][slot_susp];
    out[cl][slot_outlet] += v;
    out[0][slot_outlet] += v;
    s.vol_sed[0][cl][slot_susp] = 0.0;
    if (r.ov_outlet_sed_vol != nullptr) {
      r.ov_outlet_sed_vol[cl] += v;
      r.ov_outlet_sed_vol[0] += v;
    }
  }
}

// The right face, then the lower face of cell k: the cells they touch are k
// and its right and lower neighbours (and the outside of the grid).
void cell_faces(model_state &s, const ov_context &c, int k) {
  const ov_sed_record &r = *c.rec;
  for (const int face : {face_right, face_lower}) {
    const bool right = face == face_right;
    const int other = right ? c.right[k] : c.below[k];
    const bool outlet = k == c.outlet_cell && c.outlet_face == face;
    if (other == 0 && !outlet) continue;
    face_move f;
    f.q = right ? c.face_qx(k) : c.face_qy(k);
    f.slope = right ? r.slope_x[k] : r.slope_y[k];
    f.face_cell = k;
    f.capacity_out = right ? s.qsx : s.qsy;
    f.contam_volume = right ? r.ov_sed_vol_qsx : r.ov_sed_vol_qsy;
    if (f.q >= 0.0) {
      f.src = k;
      f.dst = other;
    } else {
      f.src = other;
      f.dst = k;
      f.sign = -1.0;
    }
    move_across(s, c, f);
    if (outlet) collect_outlet(s, c);
  }
}

// Suspended load of cell k that settles over the step.
void settle_cell(const ov_context &c, int k) {
  const double h = c.depth[k], dx = c.v.dx;
  const double speed = h > sed_eps ? c.rec->q_out[k] / (dx * h) : 0.0;
  const bool moving = h > sed_eps && speed > sed_eps;
  double *const *vol = c.v.vol_sed[k];
  double *dep = c.deposited[k];
  for (int cl = 1; cl <= c.v.num_sed; ++cl) {
    const double share = moving ? 1.0 - std::exp(-dx * c.fall_velocity[cl] / (speed * h)) : 1.0;
    const double d = share * vol[cl][slot_susp];
    vol[cl][slot_depo] += d;
    vol[cl][slot_susp] -= d;
    dep[cl] += d;
    dep[0] += d;
  }
}

// The kept flux total and suspended volumes of cell k.
void output_cell(const ov_context &c, int k) {
  const int classes = c.v.num_sed;
  if (c.flux != nullptr) {
    c.flux[k][0] = 0.0;
    for (int cl = 1; cl <= classes; ++cl) c.flux[k][0] += c.flux[k][cl];
  }
  if (c.susp == nullptr) return;
  double *const *vol = c.v.vol_sed[k];
  double *susp = c.susp[k];
  susp[0] = 0.0;
  for (int cl = 1; cl <= classes; ++cl) {
    susp[cl] = vol[cl][slot_susp];
    susp[0] += vol[cl][slot_susp];
  }
  if (c.susp_total != nullptr) c.susp_total[k] = susp[0];
}

void clear_flux(const ov_context &c, int k) {
  for (int cl = 0; cl <= c.v.num_sed; ++cl) c.flux[k][cl] = 0.0;
}

bool not_a_number(const ov_context &c, int k) {
  double *const *vol = c.v.vol_sed[k];
  for (int cl = 1; cl <= c.v.num_sed; ++cl)
    if (std::isnan(vol[cl][slot_susp]) || std::isnan(vol[cl][slot_soil]) ||
        std::isnan(vol[cl][slot_depo]))
      return true;
  return false;
}

// Volumes that are not numbers are reported per cell and class, from the
// first cell that holds one; the run goes on.
void report_not_numbers(const ov_context &c, int first) {
  double ***vol = c.v.vol_sed;
  for (int k = first; k <= c.n; ++k) {
    for (int cl = 1; cl <= c.v.num_sed; ++cl) {
      if (std::isnan(vol[k][cl][slot_susp]))
        std::printf("PT 3 suspended soil particle %2d=Nan at grid %d\n", cl, k);
      if (std::isnan(vol[k][cl][slot_soil]))
        std::printf("PT 3 eroded soil particle %2d=Nan at grid %d\n", cl, k);
      if (std::isnan(vol[k][cl][slot_depo]))
        std::printf("PT 3 deposited soil particle %2d=Nan at grid %d\n", cl, k);
    }
    std::fflush(stdout);
  }
}

// Detachment in every cell, then the faces in face order, then settling,
// the kept outputs and the check of every cell.
void cell_passes(model_state &s, const ov_context &c, bool banded) {
  const int n = c.n;
  // clang-format off
#pragma omp parallel for schedule(static) default(none) shared(c) firstprivate(n) \
    if (n > sed_parallel_min_cells)
  // clang-format on
  for (int k = 1; k <= n; ++k) {
    detach_cell(c, k);
    if (c.flux != nullptr) clear_flux(c, k);
  }
  run_in_face_order(*c.rec, n, banded, [&s, &c](int k) { cell_faces(s, c, k); });
  int first = n + 1;
  // clang-format off
#pragma omp parallel for schedule(static) default(none) shared(c) firstprivate(n) \
    reduction(min : first) if (n > sed_parallel_min_cells)
  // clang-format on
  for (int k = 1; k <= n; ++k) {
    settle_cell(c, k);
    output_cell(c, k);
    if (not_a_number(c, k)) first = std::min(first, k);
  }
  report_not_numbers(c, first);
}

}  // namespace

void record_lakebank_sand(chan_sed_arrays &a, int lake, int cl, double m) {
  if (a.sand_vol_deposited_lakebank != nullptr) {
    a.sand_vol_deposited_lakebank[lake][cl] += m;
    a.sand_vol_deposited_lakebank[lake][0] += m;
  }
  for (double *v : {a.tot_lake_sand_in, a.event_lake_sand_in})
    if (v != nullptr) {
      v[lake] += m;
      v[0] += m;
    }
}

void overland_sediment_transport(model_state &state, double t) {
  if (state.ov_sed == nullptr || state.vol_sed == nullptr || state.sed_fract == nullptr) return;
  ov_sed_record &r = *state.ov_sed;
  if (!make_work_arrays(state, r)) return;
  const ov_context c = make_context(state, t);
  if (c.v.eroded == nullptr || c.deposited == nullptr || c.v.num_sed < 1 || t <= 0.0) return;
  // Faces into and out of lakes add to the lakes' shared accounts, and what
  // a lake gives depends on what it gave before: with lakes the faces keep
  // to one thread.
  cell_passes(state, c, c.lake_of == nullptr && c.n > face_parallel_min_cells);
}

ov_sed_record::~ov_sed_record() {
  for (double ***m :
       {&ov_qsvol, &ov_sed_vol_eroded, &ov_sed_vol_deposited, &ov_sed_vol_qsx, &ov_sed_vol_qsy})
    free_matrix(m);
  for (double **v : {&slope_x, &slope_y, &q_out, &ov_outlet_sed_vol}) free_vector(v);
  for (int **v : {&face_band_start, &face_band_last_row, &face_order, &face_wait, &face_progress})
    free_vector(v);
}
