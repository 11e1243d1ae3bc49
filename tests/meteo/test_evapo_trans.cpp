// Hourly evapotranspiration against hand computations: vapour pressure and
// its slope, the psychrometric constant, air density, the aerodynamic
// resistance and the sun's position against their textbook values; the
// ground temperature as the root of the surface energy balance and the
// Deardorff and Penman-Monteith rates of a noon and a night hour; saturated
// air, a calm hour, bare soil under Penman-Monteith, the seasonal canopy
// factor, gridded radiation warming the surface, and 1 against many threads.
#include <gtest/gtest.h>
#include <omp.h>

#include <cmath>
#include <memory>
#include <vector>

#include "meteo/et_physics.h"
#include "meteo/meteo.h"
#include "meteo_fixture.h"
#include "model/model_state.h"

namespace {

constexpr double pi = 3.14159265358979323846;
constexpr double deg = pi / 180.0;

// One hour at one flat cell.
struct et_case {
  double t_c = 25.0, p_mb = 1000.0, rh = 50.0, wind = 3.0, cloud = 2.0, r_g = 100.0;
  double albedo = 0.2, veg = 0.12, trans = 0.8, canopy = 50.0;
  double latitude = 40.0;
  int month = 6, day = 21, hour = 12;  // of 2004: day 173 of a leap year
  bool penman = false;
};

// ------------------------------------------- the hand computation ----

double es(double t) {
  return 0.6108 * std::exp(17.27 * t / (t + 237.3));
}

// Net shortwave on a flat cell, W/m2.
double hand_shortwave(const et_case &c) {
  const int j = 152 + c.day;  // June of a leap year
  const double lat = c.latitude * deg;
  const double delta = 23.45 * deg * std::cos(2 * pi * (172 - j) / 365.0);
  const double omega = 15.0 * deg * (c.hour <= 12 ? c.hour + 12 : c.hour - 12);
  const double sin_a =
      std::cos(lat) * std::cos(delta) * std::cos(omega) + std::sin(lat) * std::sin(delta);
  if (sin_a <= 0.0) return 0.0;
  const double alt = std::asin(sin_a) / deg;
  const double m = 1.0 / (0.15 * std::pow(alt + 3.885, -1.253) + sin_a);
  const double b = 0.128 - 0.054 * std::log10(m);
  const double g = 2 * pi * (j - 1) / 365.0;
  const double e0 = 1.00011 + 0.034221 * std::cos(g) + 0.00128 * std::sin(g) +
                    0.000719 * std::cos(2 * g) + 0.000077 * std::sin(2 * g);
  const double n = c.cloud / 10.0, tc = 0.18 + 0.0853 * 0.4;
  const double beam = std::exp(-2 * b * m) * 1353.0 * e0 * sin_a * (1 - (1 - tc) * n);
  const double tau = c.penman ? c.trans : 1.0;
  return (c.r_g + tau * std::max(beam, 0.0)) * (1 - c.albedo);
}

// Surface energy balance at ground temperature ts: net radiation, latent
// and sensible heat (kW/m2) and the evaporation (kg/m2/s).
struct hand_balance {
  double rn, le, h, evap, rho, ea;
};

hand_balance balance(const et_case &c, double ts, bool gridded = false) {
  const double ta = c.t_c + 273.15, p = c.p_mb / 10.0, u = std::max(c.wind, 1e-4);
  const double ea = es(c.t_c) * c.rh / 100.0, esurf = es(ts - 273.15);
  const double qa = 0.622 * ea / (p - 0.378 * ea), qs = 0.622 * esurf / (p - 0.378 * esurf);
  const double rho = 3.486 * p / (c.t_c + 275.0);
  const double evap = qs > qa ? 0.0025 * rho * u * (qs - qa) : 0.0;
  const double n = c.cloud / 10.0, sigma = 5.67e-8;
  const double rn = gridded ? c.r_g / 1000.0
                            : ((0.74 + 0.0049 * ea) * (1 + 0.17 * n * n) * sigma * std::pow(ta, 4) -
                               sigma * std::pow(ts, 4) + hand_shortwave(c)) /
                                  1000.0;
  const double h = (ts - ta) * rho * 1.013 * 0.0025 * u;
  return {rn, 2500.36 * evap, h, evap, rho, ea};
}

// The ground temperature that closes net radiation = latent + sensible +
// ground heat (a third of the sensible heat), by bisection.
double hand_ground_temperature(const et_case &c, bool gridded = false) {
  double lo = c.t_c + 273.15 - 80.0, hi = c.t_c + 273.15 + 80.0;
  const auto f = [&](double ts) {
    const hand_balance b = balance(c, ts, gridded);
    return b.rn - b.le - b.h - b.h / 3.0;
  };
  for (int k = 0; k < 200; k++) {
    const double mid = 0.5 * (lo + hi);
    (f(mid) > 0.0 ? lo : hi) = mid;
  }
  return 0.5 * (lo + hi);
}

struct hand_rates {
  double pet, aet;  // cm/s
};

hand_rates hand_penman(const et_case &c, double ts, double hour_factor) {
  const hand_balance b = balance(c, ts);
  const double p = c.p_mb / 10.0;
  const double delta = 4098.0 * es(c.t_c) / std::pow(c.t_c + 237.3, 2);
  const double gamma = 1.013 * p / (0.622 * 2500.36);
  const double available = (b.rn - b.h / 3.0) * delta;
  if (c.wind <= 1e-4) {
    const double r = available / (delta + gamma) / 2500360.0 * 100.0;
    return {r, r};
  }
  const double h = std::max(c.veg, 0.001), z = h + 2.0 - 0.67 * h;
  const double ra = std::log(z / (0.0123 * h)) * std::log(z / (0.123 * h)) / (0.41 * 0.41 * c.wind);
  const double vent = b.rho * 1.013 * (es(c.t_c) - b.ea) / ra;
  const double rs = hour_factor * c.canopy;
  return {(available + vent) / (delta + gamma) / 2500360.0 * 100.0,
          (available + vent) / (delta + gamma * (1.0 + rs / ra)) / 2500360.0 * 100.0};
}

// ------------------------------------------------- the model run ----

std::unique_ptr<model_state> et_state(const et_case &c, int rows = 1, int cols = 1) {
  auto s = meteo_test::make_grid(rows, cols, 100.0);
  const int n = s->num_cells;
  for (double **a : {&s->albedo, &s->ov_slope_x, &s->ov_slope_y, &s->ground_temp,
                     &s->surface_energy_residual, &s->pet_surface_rate, &s->pet_soil_rate,
                     &s->veg_height, &s->trans_coef, &s->canopy_resist, &s->swe})
    alloc_vector_named(a, n, "et array");
  for (int i = 1; i <= n; i++) {
    s->albedo[i] = c.albedo;
    s->veg_height[i] = c.veg;
    s->trans_coef[i] = c.trans;
    s->canopy_resist[i] = c.canopy;
  }
  s->et_calc_penman = c.penman ? 1 : 0;
  s->latitude = c.latitude;
  s->cal_year = 2004, s->cal_month = c.month, s->cal_day = c.day, s->cal_hour = c.hour;
  s->hmet_air_temp = c.t_c;
  s->hmet_pressure = c.p_mb;
  s->hmet_rel_humidity = c.rh;
  s->hmet_wind_speed = c.wind;
  s->hmet_cloud_cover = c.cloud;
  s->hmet_global_rad = c.r_g;
  return s;
}

double run_et(model_state &s) {
  testing::internal::CaptureStdout();
  const double t = evapo_trans(s);
  testing::internal::GetCapturedStdout();
  return t;
}

void expect_relative(double got, double want, const char *what) {
  EXPECT_NEAR(got, want, 1e-3 * std::fabs(want)) << what;
}

TEST(et_physics_test, terms_match_their_textbook_values) {
  using namespace et_physics;
  expect_relative(sat_vapour_pressure(25.0), 3.168, "e_s(25 C), kPa");
  expect_relative(sat_vapour_pressure(0.0), 0.6108, "e_s(0 C), kPa");
  expect_relative(sat_vapour_slope(25.0), 0.1888, "slope at 25 C, kPa/K");
  expect_relative(psychrometric_constant(101.3), 1.013 * 101.3 / (0.622 * 2500.36),
                  "c_p P / (0.622 lambda)");
  expect_relative(air_density(100.0, 25.0), 1.162, "moist air at 100 kPa and 25 C, kg/m3");
  // Grass 0.12 m tall: close to the FAO reference resistance 208 / u.
  EXPECT_NEAR(aerodynamic_resistance(0.12, 3.0), 208.0 / 3.0, 0.03 * 208.0 / 3.0);
  const sun_position june_noon = solar_position(40.0, 172, 12);
  EXPECT_NEAR(june_noon.declination / deg, 23.45, 1e-9);
  EXPECT_NEAR(june_noon.altitude, 90.0 - 40.0 + 23.45, 1e-9);
  const sun_position june_midnight = solar_position(40.0, 172, 0);
  EXPECT_NEAR(june_midnight.altitude, -(90.0 - 40.0 - 23.45), 1e-9);
  EXPECT_FALSE(june_midnight.up);
  EXPECT_NEAR(solar_position(40.0, 355, 12).declination / deg, -23.45, 0.01);
  EXPECT_EQ(day_of_year(2004, 3, 1), 61);
  EXPECT_EQ(day_of_year(2100, 3, 1), 60);
}

TEST(evapo_trans_test, noon_and_night_match_the_hand_computation) {
  for (const bool penman : {false, true}) {
    for (const int hour : {12, 0}) {
      SCOPED_TRACE(std::string(penman ? "Penman-Monteith" : "Deardorff") + " hour " +
                   std::to_string(hour));
      meteo_test::clear_errors();
      et_case c;
      c.penman = penman;
      c.hour = hour;
      auto s = et_state(c);
      EXPECT_DOUBLE_EQ(run_et(*s), 25.0);
      const double ts = hand_ground_temperature(c);
      EXPECT_NEAR(s->ground_temp[1], ts, 1e-3 * ts);
      EXPECT_NEAR(s->ground_temp[1], ts, 0.01) << "within a hundredth of a kelvin";
      if (hour == 12) {
        EXPECT_GT(ts, 298.15) << "the sun warms the ground";
      } else {
        EXPECT_LT(ts, 298.15) << "the ground cools at night";
      }
      // What the balance leaves is the ground heat flux, a third of the sensible heat.
      expect_relative(s->surface_energy_residual[1], balance(c, ts).h / 3.0, "residual");
      if (!penman) {
        const double e = balance(c, ts).evap / 1000.0 * 100.0;
        expect_relative(s->pet_surface_rate[1], e, "Deardorff potential rate");
        expect_relative(s->pet_soil_rate[1], e, "Deardorff actual rate");
      } else {
        const hand_rates r = hand_penman(c, ts, hour == 12 ? 1.0 : 4.023803564);
        expect_relative(s->pet_surface_rate[1], std::max(r.pet, 0.0), "Penman-Monteith potential");
        expect_relative(s->pet_soil_rate[1], std::max(r.aet, 0.0), "Penman-Monteith actual");
        EXPECT_LT(s->pet_soil_rate[1], s->pet_surface_rate[1]) << "the canopy resists";
      }
    }
  }
}

// Saturated air: no evaporation from a surface that is not warmer than the
// air (night), while Penman-Monteith's rate comes from the available energy
// alone when the sun gives some (noon).
TEST(evapo_trans_test, saturated_air_evaporates_from_available_energy_alone) {
  et_case c;
  c.rh = 100.0;
  c.hour = 0;
  auto night = et_state(c);
  run_et(*night);
  EXPECT_LT(night->ground_temp[1], 298.15);
  EXPECT_EQ(night->pet_surface_rate[1], 0.0) << "no Deardorff evaporation";
  c.penman = true;
  c.hour = 12;
  auto noon = et_state(c);
  run_et(*noon);
  const double ts = hand_ground_temperature(c);
  const hand_balance b = balance(c, ts);
  const double delta = 4098.0 * es(25.0) / std::pow(25.0 + 237.3, 2);
  const double gamma = 1.013 * 100.0 / (0.622 * 2500.36);
  const double equilibrium = (b.rn - b.h / 3.0) * delta / (delta + gamma) / 2500360.0 * 100.0;
  EXPECT_GT(equilibrium, 0.0);
  expect_relative(noon->pet_surface_rate[1], equilibrium, "available energy alone");
}

TEST(evapo_trans_test, a_calm_hour_and_bare_soil_take_their_branches) {
  for (const bool penman : {false, true}) {
    et_case c;
    c.wind = 0.0;
    c.penman = penman;
    auto s = et_state(c);
    run_et(*s);
    for (double v : {s->ground_temp[1], s->pet_surface_rate[1], s->pet_soil_rate[1]})
      EXPECT_TRUE(std::isfinite(v)) << penman;
    expect_relative(s->ground_temp[1], hand_ground_temperature(c), "calm ground temperature");
    if (penman) {
      const hand_rates r = hand_penman(c, hand_ground_temperature(c), 1.0);
      expect_relative(s->pet_surface_rate[1], r.pet, "radiation-only branch");
      EXPECT_DOUBLE_EQ(s->pet_soil_rate[1], s->pet_surface_rate[1]);
    }
  }
  et_case bare;
  bare.penman = true;
  bare.veg = 0.0;
  auto s = et_state(bare);
  run_et(*s);
  EXPECT_DOUBLE_EQ(s->veg_height[1], 0.001) << "floored and stored back";
  EXPECT_TRUE(std::isfinite(s->pet_soil_rate[1]));
  expect_relative(s->pet_surface_rate[1], hand_penman(bare, hand_ground_temperature(bare), 1.0).pet,
                  "bare soil");
}

TEST(evapo_trans_test, water_and_snow_over_the_vegetation_set_the_albedo) {
  const struct {
    const char *what;
    double depth, swe, albedo;
  } cases[] = {{"flooded", 0.01, 0.0, 0.08}, {"snow", 0.0, 0.05, 0.5}, {"dry", 0.0, 0.0, 0.2}};
  for (const auto &k : cases) {
    SCOPED_TRACE(k.what);
    et_case c;
    auto s = et_state(c);
    s->ov_depth[1] = k.depth;
    s->swe[1] = k.swe;
    s->snow_present = 1;
    run_et(*s);
    c.albedo = k.albedo;
    EXPECT_NEAR(s->ground_temp[1], hand_ground_temperature(c), 0.01);
  }
}

TEST(evapo_trans_test, the_seasonal_canopy_factor_turns_at_37_degrees) {
  // April nights: the sun is down at both latitudes; only the canopy factor differs.
  for (const auto &[latitude, factor] : {std::pair{36.9, 2.5}, std::pair{37.0, 4.0}}) {
    SCOPED_TRACE(latitude);
    et_case c;
    c.penman = true, c.rh = 30.0, c.hour = 0, c.month = 4, c.day = 15, c.latitude = latitude;
    auto s = et_state(c);
    s->seasonal_rs_on = 1;
    run_et(*s);
    // No shortwave at night, so the hand computation's June sun does not enter.
    const double ts = hand_ground_temperature(c);
    expect_relative(s->pet_soil_rate[1],
                    std::max(hand_penman(c, ts, 4.023803564 * factor).aet, 0.0),
                    "actual rate with the seasonal factor");
  }
}

// With gridded radiation the net radiation is the map's value: more of it
// warms the surface, and the balance closes at the hand root.
TEST(evapo_trans_test, gridded_radiation_warms_the_surface) {
  double previous = 0.0;
  for (const double r_g : {0.0, 300.0, 600.0}) {
    SCOPED_TRACE(r_g);
    et_case c;
    c.r_g = r_g;
    auto s = et_state(c, 1, 2);
    s->hmet_ascii_on = 1;
    const double grid[6] = {25.0, 1000.0, 3.0, 50.0, 2.0, r_g};
    guarded_array<double> *grids[6] = {&s->grid_air_temperature, &s->grid_air_pressure,
                                       &s->grid_wind_speed,      &s->grid_relative_humidity,
                                       &s->grid_cloud_cover,     &s->grid_global_radiation};
    for (int g = 0; g < 6; g++) grids[g]->grow_fill(2, grid[g]);
    s->grid_air_temperature[2] = 15.0;
    EXPECT_NEAR(run_et(*s), 20.0, 1e-12) << "the mean cell temperature";
    expect_relative(s->ground_temp[1], hand_ground_temperature(c, true), "gridded root");
    EXPECT_GT(s->ground_temp[1], previous);
    previous = s->ground_temp[1];
  }
}

TEST(evapo_trans_test, one_and_many_threads_give_the_same_rates) {
  for (const bool penman : {false, true}) {
    et_case c;
    c.penman = penman;
    std::vector<double> results[2];
    for (const int threads : {1, 4}) {
      auto s = et_state(c, 70, 70);  // above the parallel threshold
      for (int i = 1; i <= s->num_cells; i++) {
        s->ov_slope_x[i] = 0.01 * (i % 7);
        s->ov_slope_y[i] = -0.02 * (i % 5);
        s->albedo[i] = 0.1 + 0.001 * (i % 100);
      }
      omp_set_num_threads(threads);
      run_et(*s);
      run_et(*s);  // a second hour from the first hour's ground temperatures
      for (int i = 1; i <= s->num_cells; i++)
        for (double v : {s->ground_temp[i], s->pet_surface_rate[i], s->pet_soil_rate[i]})
          results[threads == 1 ? 0 : 1].push_back(v);
    }
    omp_set_num_threads(omp_get_num_procs());
    EXPECT_EQ(results[0], results[1]) << penman;
  }
}

}  // namespace
