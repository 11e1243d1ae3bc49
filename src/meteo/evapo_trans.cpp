// Hourly evapotranspiration, evapo_trans: the ground temperature of every
// cell from its surface energy balance (net radiation = latent + sensible +
// ground heat, solved by Newton's method), then the potential and actual
// rates by the Deardorff method (the balance's own evaporation) or by
// Penman-Monteith with aerodynamic and canopy resistances.
#include "meteo/meteo.h"

#include <algorithm>
#include <climits>
#include <cmath>

#include "meteo/et_physics.h"
#include "meteo/meteo_loops.h"
#include "model/model_state.h"

namespace {

using namespace et_physics;

constexpr double tolerance = 0.001;  // K, change of the ground temperature that ends Newton
constexpr int max_iterations = 1000;
constexpr double min_veg_height = 0.001;  // m; also the bare-soil height of Deardorff
constexpr double flooded_albedo = 0.08;
constexpr double snow_albedo = 0.5;
constexpr double missing_grid_temp = -9990.0;  // deg C; lower grid temperatures are no data

// Canopy-resistance factor by clock hour.
constexpr double hour_factor[24] = {4.023803564, 3.837220945, 3.588557905, 3.210454452, 2.430375714,
                                    1.617231413, 1.196049428, 1.066950368, 1.014336754, 0.995198325,
                                    0.976059896, 0.976059896, 1.0,         1.052613613, 1.167444189,
                                    1.354095078, 1.636506383, 2.043283344, 2.660309947, 3.215256127,
                                    3.507134242, 3.688915186, 3.818082516, 3.923343877};

double seasonal_factor(double latitude, int month) {
  static constexpr double south[13] = {1, 4, 4, 4, 2.5, 1, 1, 1, 1, 1, 2.5, 4, 4};
  static constexpr double north[13] = {1, 4, 4, 4, 4, 3, 2, 1, 1, 1, 2.5, 4, 4};
  if (month < 1 || month > 12) return 1.0;
  return latitude < 37.0 ? south[month] : north[month];
}

// Weather of the hour at one cell.
struct cell_weather {
  double t_a = 0.0;  // air temperature, K
  double p = 0.0;    // pressure, kPa
  double u = 0.0;    // wind, m/s
  double u_e = 0.0;  // wind of the energy balance, m/s
  double r = 0.0;    // relative humidity, fraction
  double n_c = 0.0;  // cloud cover, fraction
  double r_g = 0.0;  // measured radiation
};

// The terms of the energy balance at ground temperature t_s.
struct balance_terms {
  double e_a = 0.0, e_s = 0.0, q_s = 0.0, rho = 0.0;
  double evap = 0.0;  // kg/m2/s
  double d = 0.0;     // minus the net radiation, kW/m2
  double h = 0.0;     // sensible heat, kW/m2
};

balance_terms terms(const cell_weather &w, double r_s, double t_s, bool gridded) {
  balance_terms b;
  const double t = w.t_a - kelvin;
  b.e_a = sat_vapour_pressure(t) * w.r;
  b.e_s = sat_vapour_pressure(t_s - kelvin);
  const double q_a = specific_humidity(b.e_a, w.p);
  b.q_s = specific_humidity(b.e_s, w.p);
  b.rho = air_density(w.p, t);
  b.evap = b.q_s > q_a ? c_e * b.rho * w.u_e * (b.q_s - q_a) : 0.0;
  const double k_c = 1.0 + 0.17 * w.n_c * w.n_c;
  const double ta4 = w.t_a * w.t_a * w.t_a * w.t_a, ts4 = t_s * t_s * t_s * t_s;
  // Gridded radiation is the net radiation itself.
  b.d = gridded ? -w.r_g / 1000.0
                : -((0.74 + 0.0049 * b.e_a) * k_c * sigma * ta4 - sigma * ts4 + r_s) / 1000.0;
  b.h = (t_s - w.t_a) * b.rho * c_p * c_e * w.u_e;
  return b;
}

// Everything the per-cell loop reads and writes.
struct et_inputs {
  cell_weather station;
  sun_position sun;
  double cloud_transmission = 0.0;
  double canopy_factor = 0.0;  // hour factor x seasonal factor
  bool penman = false, gridded = false, lapse = false, snow = false, area = false;
  const double *albedo, *slope_x, *slope_y, *ov_depth, *swe, *trans_coef, *canopy_resist;
  const double *area_factor;
  const double *g_temp, *g_pres, *g_wind, *g_hum, *g_cloud, *g_rad;
  double *veg_height, *ground_temp, *residual, *pet, *aet;
};

// Per-cell outcome flags gathered after the loop.
struct cell_flags {
  bool capped = false;   // cloud cover above 10 tenths
  bool stalled = false;  // Newton did not converge
  bool bad_ra = false;   // negative or not-a-number aerodynamic resistance
};

cell_weather weather_of(const et_inputs &in, int c, cell_flags &f) {
  cell_weather w = in.station;
  if (in.lapse) w.t_a = in.g_temp[c] + kelvin;
  if (in.gridded) {
    w.t_a = in.g_temp[c] + kelvin;
    w.p = in.g_pres[c] * 0.1;
    w.u = in.g_wind[c];
    w.u_e = std::max(w.u, calm_wind);
    w.r = in.g_hum[c] / 100.0;
    w.n_c = in.g_cloud[c] / 10.0;
    w.r_g = in.g_rad[c];
  }
  if (w.n_c > 1.0) {
    f.capped = true;
    w.n_c = 1.0;
  }
  return w;
}

// Net shortwave radiation on the cell's slope.
double shortwave(const et_inputs &in, int c, const cell_weather &w, double albedo) {
  if (!in.sun.up) return 0.0;
  const double sx = in.slope_x[c], sy = in.slope_y[c];
  const double beta = std::atan(std::sqrt(sx * sx + sy * sy));
  const double aspect = sx == 0.0 ? 0.0 : pi / 2.0 - std::atan(-sy / sx);
  const double alt = in.sun.altitude * deg;
  const double cos_i = std::cos(in.sun.azimuth - aspect) * std::sin(beta) * std::cos(alt) +
                       std::cos(beta) * std::sin(alt);
  const double beam = std::exp(-2.0 * in.sun.attenuation * in.sun.air_mass) * solar_constant *
                      in.sun.distance * cos_i * (1.0 - (1.0 - in.cloud_transmission) * w.n_c);
  double tau = 1.0;
  if (in.penman) tau = in.trans_coef[c] == 0.0 ? 1.0 : in.trans_coef[c];
  const double half = std::cos(beta / 2.0);
  return (half * half * w.r_g + tau * std::max(beam, 0.0)) * (1.0 - albedo);
}

// Newton's method on H + lambda E + H/3 + D = 0 from the cell's last ground
// temperature; the terms are those at the temperature it ends with.
balance_terms solve_balance(const cell_weather &w, double r_s, bool gridded, double &t_s,
                            bool &converged) {
  converged = false;
  for (int it = 0; it < max_iterations && !converged; it++) {
    const balance_terms b = terms(w, r_s, t_s, gridded);
    const double exchange = b.rho * c_p * c_e * w.u_e;
    const double slope = w.p / (w.p - 0.388 * b.e_s) * lambda / (t_s * t_s * r_v / 1000.0) * b.q_s *
                         c_e * b.rho * w.u_e * lambda;
    const double derivative =
        slope + 4.0 * sigma * t_s * t_s * t_s / 1000.0 + exchange + exchange / 3.0;
    const double next = t_s - (b.h + lambda * b.evap + b.h / 3.0 + b.d) / derivative;
    converged = std::fabs(next - t_s) <= tolerance;
    t_s = next;
  }
  return terms(w, r_s, t_s, gridded);
}

void et_cell(const et_inputs &in, int c, cell_flags &f) {
  const cell_weather w = weather_of(in, c, f);
  double h_v = in.penman ? in.veg_height[c] : min_veg_height;
  // Water or snow over the vegetation sets the albedo; a dry bare cell is neither.
  double a = in.albedo[c];
  if (in.ov_depth[c] > 0.0 && h_v <= in.ov_depth[c]) a = flooded_albedo;
  if (in.snow && in.swe[c] > 0.0 && h_v <= in.swe[c]) a = snow_albedo;
  const double r_s = shortwave(in, c, w, a);
  double t_s = in.ground_temp[c];
  bool converged = false;
  const balance_terms b = solve_balance(w, r_s, in.gridded, t_s, converged);
  f.stalled = !converged;
  in.ground_temp[c] = t_s;
  in.residual[c] = -lambda * b.evap - b.h - b.d;
  const double evap = b.evap / 1000.0;  // m/s of water

  double pet = evap, aet = evap;
  if (in.penman) {
    const double t = w.t_a - kelvin;
    const double delta = sat_vapour_slope(t);
    const double available = (-b.d - b.h / 3.0) * delta;
    const double gamma = psychrometric_constant(w.p);
    if (w.u > calm_wind) {
      h_v = std::max(h_v, min_veg_height);
      in.veg_height[c] = h_v;
      const double r_a = aerodynamic_resistance(h_v, w.u);
      if (!(r_a >= 0.0)) f.bad_ra = true;
      const double vent = b.rho * c_p * (sat_vapour_pressure(t) - b.e_a) / r_a;
      const double canopy = in.canopy_factor * in.canopy_resist[c];
      pet = (available + vent) / (delta + gamma) / (lambda * rho_w);
      aet = (available + vent) / (delta + gamma * (1.0 + canopy / r_a)) / (lambda * rho_w);
    } else {
      pet = aet = available / (delta + gamma) / (lambda * rho_w);
    }
  }
  pet *= 100.0;
  aet *= 100.0;
  if (in.area) aet *= in.area_factor[c];
  in.pet[c] = std::max(pet, 0.0);
  in.aet[c] = std::max(aet, 0.0);
}

// The hour's station weather and sky.
void watershed_part(const model_state &s, et_inputs &in) {
  const int j = day_of_year(s.cal_year, s.cal_month, s.cal_day);
  const int hour = ((s.cal_hour % 24) + 24) % 24;
  in.canopy_factor =
      hour_factor[hour] * (s.seasonal_rs_on ? seasonal_factor(s.latitude, s.cal_month) : 1.0);
  cell_weather &w = in.station;
  w.t_a = s.hmet_air_temp + kelvin;
  w.p = s.hmet_pressure * 0.1;
  w.u = s.hmet_wind_speed;
  w.u_e = std::max(w.u, calm_wind);
  w.r = s.hmet_rel_humidity / 100.0;
  w.n_c = s.hmet_cloud_cover / 10.0;
  w.r_g = s.hmet_global_rad;
  in.sun = solar_position(s.latitude, j, hour);
  in.cloud_transmission = 0.18 + 0.0853 * ground_albedo;
}

// Binds the arrays; false after a message when one the options need is missing.
bool bind_arrays(model_state &s, et_inputs &in) {
  const int n = s.num_cells;
  in.penman = s.et_calc_penman != 0;
  in.gridded = s.hmet_ascii_on != 0;
  in.lapse = s.hmet_lapse_option != 0;
  in.snow = s.snow_present != 0;
  in.area = s.area_reduction_on != 0;
  in.albedo = s.albedo, in.slope_x = s.ov_slope_x, in.slope_y = s.ov_slope_y;
  in.ov_depth = s.ov_depth, in.swe = s.swe, in.trans_coef = s.trans_coef;
  in.canopy_resist = s.canopy_resist, in.area_factor = s.area_factor;
  in.veg_height = s.veg_height, in.ground_temp = s.ground_temp;
  in.residual = s.surface_energy_residual, in.pet = s.pet_surface_rate, in.aet = s.pet_soil_rate;
  const auto cells = [n](const guarded_array<double> &g) {
    return g.count >= n ? g.data : nullptr;
  };
  in.g_temp = cells(s.grid_air_temperature), in.g_pres = cells(s.grid_air_pressure);
  in.g_wind = cells(s.grid_wind_speed), in.g_hum = cells(s.grid_relative_humidity);
  in.g_cloud = cells(s.grid_cloud_cover), in.g_rad = cells(s.grid_global_radiation);
  bool ok = in.albedo && in.slope_x && in.slope_y && in.ov_depth && in.ground_temp && in.residual &&
            in.pet && in.aet;
  if (in.penman) ok = ok && in.veg_height && in.trans_coef && in.canopy_resist;
  if (in.snow) ok = ok && in.swe;
  if (in.area) ok = ok && in.area_factor;
  if (in.lapse || in.gridded) ok = ok && in.g_temp;
  if (in.gridded) ok = ok && in.g_pres && in.g_wind && in.g_hum && in.g_cloud && in.g_rad;
  if (n <= 0 || ok) return true;
  raise_explained("Error: evapotranspiration is asked for before its cell arrays exist.\n");
  return false;
}

void first_ground_temperatures(const et_inputs &in, int n) {
  const double t_a = in.station.t_a;
  const bool per_cell = in.gridded || in.lapse;
  const double *g = in.g_temp;
  double *ts = in.ground_temp;
#pragma omp parallel for schedule(static) default(none) \
    shared(n, t_a, per_cell, g, ts) if (n >= meteo_parallel_min_cells)
  for (int c = 1; c <= n; c++) ts[c] = per_cell ? g[c] + kelvin : t_a;
}

}  // namespace

double evapo_trans(model_state &s) {
  et_inputs in{};
  watershed_part(s, in);
  if (!bind_arrays(s, in)) return s.hmet_air_temp;
  const int n = s.num_cells;
  if (s.et_call_count == 0) first_ground_temperatures(in, n);
  s.et_call_count++;
  if (!in.gridded && in.station.n_c > 1.0)
    warn_echo("WARNING: Cloud cover > 1.0 in evapo_trans.c - possible problem with hmet file \n");

  int capped = 0, stalled = 0, first_stalled = INT_MAX, first_bad_ra = INT_MAX;
#pragma omp parallel for schedule(static) default(none) shared(in, n) \
    reduction(+ : capped, stalled) reduction(min : first_stalled, first_bad_ra) \
    if (n >= meteo_parallel_min_cells)
  for (int c = 1; c <= n; c++) {
    cell_flags f;
    et_cell(in, c, f);
    if (f.capped) capped++;
    if (f.stalled) {
      stalled++;
      first_stalled = std::min(first_stalled, c);
    }
    if (f.bad_ra) first_bad_ra = std::min(first_bad_ra, c);
  }
  if (in.gridded && capped > 0)
    warn_echo("WARNING: Cloud cover > 1.0 in evapo_trans.c - possible problem with hmet file \n");
  if (stalled > 0) {
    warn_echo_as(
        "ground temperature not converging",
        "Ground temperature not converging in cell %d, check your hydrometeorological inputs \n",
        first_stalled);
    if (stalled > 1) echo_printf("(and in %d further cells)\n", stalled - 1);
  }
  if (first_bad_ra != INT_MAX) {
    cell_flags f;
    const cell_weather w = weather_of(in, first_bad_ra, f);
    const double r_a = aerodynamic_resistance(in.veg_height[first_bad_ra], w.u);
    if (std::isnan(r_a))
      echo_printf("Ra is not a number in evapo-trans.c \n");
    else
      echo_printf("%d %lf %lf\n", first_bad_ra, r_a, w.u);
  }
  if (!in.gridded) return s.hmet_air_temp;
  double sum = 0.0;
  int count = 0;
  for (int c = 1; c <= n; c++)
    if (in.g_temp[c] > missing_grid_temp) {
      sum += in.g_temp[c];
      count++;
    }
  return count > 0 ? sum / count : s.hmet_air_temp;
}
