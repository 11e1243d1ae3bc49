// Physics of overland erosion in one cell: sed_transport_capacity (the six
// transport-capacity relations), median_grain_size, splash_coefficients,
// splash_detachment and flow_detachment. Volumes are m3 of solids, depths
// and diameters as the callers give them (m, mm), rain in mm/h.
#include "transport/sediment.h"

#include <cmath>

namespace {

constexpr double half = 0.5;
constexpr double mm_per_m = 1000.0;
constexpr double um_per_mm = 1000.0;
constexpr double cm_per_m = 100.0;
constexpr double fine_limit_um = 122.0;
const double sqrt_gravity =
    std::sqrt(gravity_accel);  // d50 below this: the fine relations of formulas 3, 4

// Class fractions of the state the capacity and the d50 use: the suspended
// load when there is one, else the deposited layer, else the parent soil.
// The suspended and deposited fractions are rewritten from the volumes.
int mixture_slot(const sed_view &v, int cell) {
  double *const *vol = v.vol_sed[cell];
  double susp = 0.0, depo = 0.0;
  for (int c = 1; c <= v.num_sed; ++c) {
    susp += vol[c][slot_susp];
    depo += vol[c][slot_depo];
  }
  int slot = slot_soil;
  double total = 0.0;
  if (susp >= sed_eps) {
    slot = slot_susp;
    total = susp;
  } else if (depo >= sed_eps) {
    slot = slot_depo;
    total = depo;
  }
  if (slot == slot_soil) return slot;
  vol[0][slot] = total;
  for (int c = 1; c <= v.num_sed; ++c) v.sed_fract[cell][c][slot] = vol[c][slot] / total;
  return slot;
}

// Engelund-Hansen total load of the mixture, m3 over the step.
double engelund_hansen(const sed_view &v, int cell, double slope, double depth, double velocity,
                       double sed_K) {
  const int slot = mixture_slot(v, cell);
  const double hs = depth * slope;
  const double shear = hs * std::sqrt(hs);  // (h S)^1.5
  double sum = 0.0;
  for (int c = 1; c <= v.num_sed; ++c) {
    const double g1 = v.spec_grav[c] - 1.0;
    const double d = v.part_diam[c] / mm_per_m;
    sum += v.sed_fract[cell][c][slot] * 0.05 * v.dx * velocity * velocity * shear /
           (g1 * g1 * d * sqrt_gravity);
  }
  return v.dt * sed_K * sum;
}

// Index 0..4 of the d50 classes of formulas 5 and 6: below 33, 61, 122, 190 um.
int d50_class(double d50) {
  if (d50 < 33.0) return 0;
  if (d50 < 61.0) return 1;
  if (d50 < fine_limit_um) return 2;
  if (d50 < 190.0) return 3;
  return 4;
}

// Formula 5: unit discharge relation by d50 class.
double unit_discharge_relation(double slope, double q, double d50) {
  struct term {
    double k, slope_exp, q_exp;
  };
  static constexpr term terms[5] = {{6.16595, 1.9, 1.1},
                                    {10.96478, 1.94, 1.19},
                                    {9.332543, 1.77, 1.79},
                                    {64.56542, 2.96, 2.18},
                                    {20.41738, 2.81, 3.1}};
  const term &t = terms[d50_class(d50)];
  const double qc = q * cm_per_m * cm_per_m;  // cm2/s
  return t.k * std::pow(slope, t.slope_exp) * std::pow(qc, t.q_exp);
}

// Formula 6: excess shear velocity relation by d50 class.
double shear_velocity_relation(double slope, double depth, double d50) {
  struct term {
    double u0, k, e;
  };
  static constexpr term terms[5] = {{1.4, 0.035, 2.88},
                                    {1.4, 0.052, 2.95},
                                    {1.45, 0.029, 3.74},
                                    {1.55, 0.024, 4.14},
                                    {1.8, 0.0092, 5.06}};
  const term &t = terms[d50_class(d50)];
  const double u = cm_per_m * std::sqrt(water_unit_weight * depth * slope / water_density_kg);
  return u > t.u0 ? t.k * std::pow(u - t.u0, t.e) : 0.0;
}

// Moves share * volume of every class from the deposited layer into
// suspension, counting it as eroded.
void lift_deposit(const sed_view &v, int cell, double share) {
  double *const *vol = v.vol_sed[cell];
  double *eroded = v.eroded[cell];
  for (int c = 1; c <= v.num_sed; ++c) {
    const double d = vol[c][slot_depo] * share;
    vol[c][slot_depo] -= d;
    vol[c][slot_susp] += d;
    eroded[c] += d;
    eroded[0] += d;
  }
}

// Takes the whole deposited layer and e from the parent soil, by its class
// fractions, into suspension.
void lift_deposit_and_soil(const sed_view &v, int cell, double e) {
  double *const *vol = v.vol_sed[cell];
  double *eroded = v.eroded[cell];
  for (int c = 1; c <= v.num_sed; ++c) {
    const double from_soil = e * v.sed_fract[cell][c][slot_soil];
    const double d = from_soil + vol[c][slot_depo];
    vol[c][slot_susp] += d;
    vol[c][slot_depo] = 0.0;
    vol[c][slot_soil] -= from_soil;
    eroded[c] += d;
    eroded[0] += d;
  }
}

bool is_channel_cell(const sed_view &v, int cell) {
  return v.channel_cells != nullptr && v.channel_cells[cell] == 1;
}

double class_total(const sed_view &v, int cell, int slot) {
  double total = 0.0;
  for (int c = 1; c <= v.num_sed; ++c) total += v.vol_sed[cell][c][slot];
  return total;
}

}  // namespace

double median_grain_size(const sed_view &v, int cell) {
  const int n = v.num_sed;
  const int slot = mixture_slot(v, cell);
  const double *const *f = v.sed_fract[cell];
  const double *d = v.part_diam;
  // Log-linear interpolation of the cumulative distribution, summed from
  // the last class down, between the classes where it passes one half.
  double cumulative = 0.0;
  for (int c = n; c >= 1; --c) {
    const double below = cumulative;
    cumulative += f[c][slot];
    if (cumulative < half) continue;
    if (c == n) return d[n] * um_per_mm;
    const double weight = (half - below) / (cumulative - below);
    return um_per_mm * std::exp(std::log(d[c] / d[c + 1]) * weight + std::log(d[c + 1]));
  }
  return d[n] * um_per_mm;
}

double sed_transport_capacity(const sed_view &v, int formula, int cell, double slope, double depth,
                              double q, double sed_K) {
  if (q < sed_eps || depth < sed_eps) return 0.0;
  const double velocity = q / depth;
  switch (formula) {
    case 1:
      return engelund_hansen(v, cell, slope, depth, velocity, sed_K);
    case 2:
      return 1.7e8 * std::pow(slope, 1.6667) * std::pow(q, 2.035) * sed_K * v.dtdx;
    case 3: {
      const double w = velocity * slope * cm_per_m;  // unit stream power, cm/s
      const double d50 = median_grain_size(v, cell);
      if (d50 < fine_limit_um)
        return 0.006025596 * std::pow(w, 1.52) * std::pow(d50, 0.59) / 10.0 * v.dtdx;
      return 0.316227766 * std::pow(w, 2.59) * std::pow(d50, -0.39) / 10.0 * v.dtdx;
    }
    case 4: {
      const double p = std::pow(mm_per_m * water_unit_weight * depth * slope * velocity, 1.5);
      const double d50 = median_grain_size(v, cell);
      if (d50 < fine_limit_um)
        return 1.977e-6 * std::pow(p, 1.044) * std::pow(d50, 0.478) / 10.0 * v.dtdx;
      return 4.6e-7 * std::pow(p, 1.75) * std::pow(d50, -0.56) / 10.0 * v.dtdx;
    }
    case 5:
      return unit_discharge_relation(slope, q, median_grain_size(v, cell)) / 10.0 * v.dtdx;
    case 6:
      return shear_velocity_relation(slope, depth, median_grain_size(v, cell)) / 10.0 * v.dtdx;
    default:
      return 0.0;  // refused at set-up
  }
}

void splash_coefficients(double intensity, double &a, double &b) {
  if (intensity < 10.0) {
    a = 2.69e-8;
    b = 1.6896;
  } else if (intensity < 50.0) {
    a = 3.75e-8;
    b = 1.5545;
  } else if (intensity < 100.0) {
    a = 6.12e-8;
    b = 1.4242;
  } else {
    a = 1.175e-7;
    b = 1.2821;
  }
}

void splash_detachment(const sed_view &v, int cell, double intensity, double depth, double splash_K,
                       double a, double b) {
  if (intensity <= sed_eps) return;
  // Water deeper than hc damps the impact.
  const double hc = 0.00124 * std::pow(intensity, 0.182);
  const double damping = depth > hc ? std::exp(1.0 - depth / hc) : 1.0;
  const double detached = damping * splash_K * a * std::pow(intensity, b) * v.dt * v.dx * v.dx /
                          sediment_density;  // m3
  const double loose = class_total(v, cell, slot_depo);
  if (loose > sed_eps && loose > detached) {
    lift_deposit(v, cell, detached / loose);
    return;
  }
  if (is_channel_cell(v, cell)) return;
  lift_deposit_and_soil(v, cell, detached - loose);
}

void flow_detachment(const sed_view &v, int cell, double slope, double depth, double coef,
                     double exponent, double crit, double capacity) {
  if (!(depth > sed_eps && slope > sed_eps)) return;
  const double carried = class_total(v, cell, slot_susp);
  if (!(carried < capacity)) return;
  const double loose = class_total(v, cell, slot_depo);
  const double room = 1.0 - carried / capacity;
  const double tau = water_unit_weight * depth * slope;  // bed shear stress, N/m2
  const bool linear = exponent == 1.0;                   // the usual exponent needs no power
  const double a = coef * (linear ? tau : std::pow(tau, exponent)) * room;
  const double excess = tau - crit;
  const double b =
      excess > 0.0 ? coef * (linear ? excess : std::pow(excess, exponent)) * room : 0.0;
  const double area_factor = v.dt * v.dx * v.dx / sediment_density;
  const double from_loose = a * area_factor;  // what the flow can take from the deposit, m3
  const double from_soil = b * area_factor;   // what it can take from the parent soil, m3
  if (!(from_loose > 0.0)) return;
  if (loose > from_loose) {
    lift_deposit(v, cell, from_loose / loose);
    return;
  }
  if (is_channel_cell(v, cell)) return;
  lift_deposit_and_soil(v, cell, (1.0 - loose / from_loose) * from_soil);
}
