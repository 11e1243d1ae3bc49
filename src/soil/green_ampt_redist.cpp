// Green-Ampt infiltration with redistribution of the wetted profile during
// rain hiatus: ga_redistribution_infil. Every cell carries the water content
// behind its front and a small state (ponding, redistribution and second-front
// call numbers); each call advances every cell by one infiltration interval.
#include "soil/soil.h"

#include <algorithm>
#include <cmath>

#include "soil/soil_cells.h"

namespace {

using namespace soil_detail;

constexpr double capillary_coef_1 = 1.0;        // multiplies the capillary term
constexpr double capillary_coef_2 = 1.0;        // multiplies the capillary term
constexpr double ponded_coef = 1.0;             // share of the capacity taken from ponded water
constexpr double slow_rise_seconds = 100000.0;  // pre-ponding rise time when r is near Ks
constexpr double near_ks = 1e-6;                // m/s: supply this close to Ks rises slowly
constexpr double min_gap = 1e-20;               // smallest moisture gap of the front test

struct redist_soil {
  double ks;   // m/s
  double psi;  // m
  double ths;  // porosity
  double thi;  // initial water content
  double thr;  // residual water content
  double lam;  // pore distribution index

  double se(double th) const { return std::clamp((th - thr) / (ths - thr), 0.0, 1.0); }
  double kr(double th) const { return std::pow(se(th), 2.0 / lam + 3.0); }
  double pf(double th) const { return std::pow(se(th), 1.0 / lam + 3.0); }
  // Capillary drive of a profile at th0 above initial water content thi.
  double drive(double th0) const { return (pf(th0) - pf(thi)) * psi / (1.0 - pf(thi)); }
};

// Arrays of one call; each cell touches only its own entries.
struct redist_arrays {
  double *h, *f, *f1, *th0, *th_out, *rate;
  int *pond1, *it_n, *no_prof, *it_less;
  const double *ks, *psi, *ths, *thi, *thr, *lam, *af;
  const int *exfil;
};

// Infiltration once the supply reaches the capacity; gives the volume booked
// to a head boundary.
double infiltrate(const redist_arrays &a, const redist_soil &p, int i, int call, double dt,
                  double keff_scale, bool fixed, double area, double &th0) {
  const double d = a.h[i];
  const double r = d / dt;
  double delta = p.ths - p.thi;
  double fe = a.f[i];
  if (a.it_n[i] > 0 && a.no_prof[i] != 1) {
    a.no_prof[i] = 1;
    const double f1 = a.f1[i];
    if (f1 > 0.0 && f1 / th0 > (a.f[i] - f1) / std::max(p.ths - th0, min_gap)) {
      a.no_prof[i] = 2;  // the first profile is still ahead of the new front
      const double g = p.se(p.thi) < 1.0 ? p.drive(th0) : p.psi;
      const double dth = th0 - p.thi;
      th0 += (-p.ks * p.kr(p.thi) - p.ks * p.kr(th0) -
              capillary_coef_1 * capillary_coef_2 * p.ks * g * dth / f1) *
             dth * dt / f1;
      th0 = std::clamp(th0, p.thi, p.ths);
      delta = p.ths - th0;
      fe = a.f[i] - f1;
    }
  }
  const double b = p.ks * dt - 2.0 * fe;
  double f = (b + std::sqrt(b * b + 8.0 * p.ks * dt * (delta * p.psi + fe))) / (2.0 * dt);
  f *= keff_scale;
  a.rate[i] = f * m_per_s_to_cm_per_h;
  double gain = 0.0;
  if (f >= r) {
    f = r;
    a.rate[i] = r * m_per_s_to_cm_per_h;
    if (a.pond1[i] == 0 && a.it_n[i] == 0) {
      if (r - p.ks < near_ks) {
        th0 += (p.ths - th0) * dt / slow_rise_seconds;
      } else {
        const double tp = (p.ths - th0) * p.psi * p.ks / ((r - p.ks) * r);
        th0 = tp != 0.0 ? th0 + (p.ths - th0) * dt / tp : p.ths;
      }
      if (th0 > p.ths) {
        th0 = p.ths;
        a.pond1[i] = call;
      }
    }
    if (fixed)
      gain = d * area;
    else
      a.h[i] = 0.0;
  } else {
    // A held boundary depth books what infiltrated, not its whole depth.
    if (fixed)
      gain = f * dt * area;
    else
      a.h[i] = d - f * dt * ponded_coef;
    if (a.pond1[i] == 0) {
      a.pond1[i] = call;
      if (a.it_n[i] == 0) th0 = p.ths;
    }
  }
  a.f[i] += f * dt;
  if (a.no_prof[i] == 1) th0 = p.ths;
  a.th_out[i] = a.no_prof[i] == 2 ? p.ths : th0;
  return gain;
}

// One cell over one call; gives the volume booked to a head boundary.
double redist_cell(const redist_arrays &a, const cell_masks &m, int i, int call, double dt,
                   double area) {
  if (m.ov_lake(i) || m.frozen_cell(i) || m.chan_lake(i)) return 0.0;
  const redist_soil p{a.ks[i], a.psi[i], a.ths[i], a.thi[i], a.thr[i], a.lam[i]};
  const double d = a.h[i];
  const double r = d / dt;
  double th0 = a.th0[i];
  if (call <= 1) {
    th0 = p.thi;
    a.th_out[i] = p.thi;
  }
  if (a.exfil != nullptr && a.exfil[i] == 1) {
    a.th0[i] = p.ths;
    return 0.0;
  }
  const double scale = a.af != nullptr ? a.af[i] : 1.0;
  const double keff = p.ks * scale;
  const bool fixed = m.head_boundary(i);
  double gain = 0.0;
  const auto take_all = [&]() {
    if (fixed)
      gain += d * area;
    else
      a.h[i] = 0.0;
  };

  if (a.it_less[i] == call - 1 && keff >= r) {  // all the water has infiltrated so far
    a.rate[i] = r * m_per_s_to_cm_per_h;
    a.f[i] += d;
    take_all();
    a.it_less[i] = call;
    a.th_out[i] = p.thi;
    a.th0[i] = th0;
    return gain;
  }

  if (keff > r) {  // supply below the conductivity: the profile redistributes
    if (a.no_prof[i] == 1) {
      th0 = p.ths;
      a.no_prof[i] = 0;
    } else if (a.no_prof[i] == 2) {
      const double f = a.f[i];
      const double f1 = a.f1[i];
      if (f > 0.0) th0 = ((th0 + p.ths - 2.0 * p.thi) * (f - f1) + (th0 - p.thi) * f1) / f + p.thi;
      a.no_prof[i] = 0;
      th0 = std::min(th0, p.ths);
    }
    if (d > 0.0) a.rate[i] = r * m_per_s_to_cm_per_h;
    const double fp = a.f[i] + d;
    if (fp < 0.0) {
      a.f[i] = 0.0;
      a.f1[i] = 0.0;
      take_all();
      a.th_out[i] = p.thi;
      a.th0[i] = th0;
      return gain;
    }
    a.f[i] = fp;
    a.f1[i] = fp;
    a.rate[i] = r * m_per_s_to_cm_per_h;
    if (th0 != p.thi && fp > 0.0) {
      const double dth = th0 - p.thi;
      const double g = p.drive(th0);
      th0 += (r - p.ks * p.kr(p.thi) - p.ks * p.kr(th0) -
              g * capillary_coef_1 * capillary_coef_2 * p.ks * dth / fp) *
             dth * dt / fp;
      th0 = std::clamp(th0, p.thi, p.ths);
    }
    a.it_n[i] = call;
    a.th_out[i] = th0;
    take_all();
    a.th0[i] = th0;
    return gain;
  }

  gain = infiltrate(a, p, i, call, dt, scale, fixed, area, th0);
  a.th0[i] = th0;
  return gain;
}

}  // namespace

void ga_redistribution_infil(model_state &s, double dt_s, int call_number) {
  const int n = s.num_cells;
  if (n < 1 || !(dt_s > 0.0)) return;
  redist_arrays a{};
  a.h = s.ov_depth;
  a.f = s.cum_infil;
  a.f1 = s.redist_f1;
  a.th0 = s.theta_front;
  a.th_out = s.redist_theta_out;
  a.rate = s.infiltration_rate;
  a.pond1 = s.iter_pond_1;
  a.it_n = s.iter_n;
  a.no_prof = s.no_wat_prof;
  a.it_less = s.iter_i_less_k;
  a.ks = s.sat_hyd_cond;
  a.psi = s.cap_head;
  a.ths = s.soil_porosity;
  a.thi = s.theta_init;
  a.thr = s.theta_resid;
  a.lam = s.pore_index;
  a.af = s.area_reduction_on ? s.area_factor : nullptr;
  a.exfil = s.yes_exfil;
  const cell_masks masks = masks_of(s);
  const double area = s.cell_size * s.cell_size;
  int failed = 0;
  const double gain = sum_over_cells(
      n,
      [&](int i) {
        cell_outcome o;
        o.volume = redist_cell(a, masks, i, call_number, dt_s, area);
        return o;
      },
      failed);

  s.head_bound_gain_volume += gain;
}
