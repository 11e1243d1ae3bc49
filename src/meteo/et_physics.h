// The physics of the hourly evapotranspiration inside the meteo folder:
// vapour pressure and its slope, the psychrometric constant, air density,
// the aerodynamic resistance, the sun's position and the day of the year.
#pragma once

#include <cmath>

namespace et_physics {

constexpr double pi = 3.14159265358979323846;
constexpr double deg = pi / 180.0;
constexpr double solar_constant = 1353.0;  // W/m2
constexpr double sigma = 5.67e-8;          // Stefan-Boltzmann, W/m2/K4
constexpr double c_p = 1.013;              // specific heat of air, kJ/kg/K
constexpr double lambda = 2500.36;         // latent heat of vaporisation, kJ/kg
constexpr double rho_w = 1000.0;           // density of water, kg/m3
constexpr double r_v = 461.0;              // gas constant of water vapour, J/kg/K
constexpr double c_e = 0.0025;             // bulk exchange coefficient
constexpr double ground_albedo = 0.4;      // enters only the cloud transmission
constexpr double karman = 0.41;
constexpr double kelvin = 273.15;
constexpr double calm_wind = 1e-4;  // m/s; the energy balance never uses less

// Saturation vapour pressure at t_c deg C, kPa.
inline double sat_vapour_pressure(double t_c) {
  return 0.6108 * std::exp(17.27 * t_c / (t_c + 237.3));
}
// Its slope with temperature, kPa/K.
inline double sat_vapour_slope(double t_c) {
  return 4098.0 * sat_vapour_pressure(t_c) / ((t_c + 237.3) * (t_c + 237.3));
}
// Psychrometric constant c_p P / (0.622 lambda), kPa/K, P in kPa.
inline double psychrometric_constant(double p_kpa) {
  return 1.6286173633440513 * p_kpa / lambda;
}
// Moist-air density, kg/m3, P in kPa, t_c deg C.
inline double air_density(double p_kpa, double t_c) {
  return 3.486 * p_kpa / (t_c + 275.0);
}
// Specific humidity of vapour pressure e in air at pressure p (both kPa).
inline double specific_humidity(double e, double p) {
  return 0.622 * e / (p - 0.378 * e);
}
// Aerodynamic resistance over vegetation h_v m tall, wind u m/s at 2 m above
// it, s/m (zero-plane 0.67 h, roughness 0.123 h for momentum, 0.0123 h for heat).
inline double aerodynamic_resistance(double h_v, double u) {
  const double z = h_v + 2.0 - 0.67 * h_v;
  return std::log(z / (0.0123 * h_v)) * std::log(z / (0.123 * h_v)) / (karman * karman * u);
}

// Day of the year, 1 for 1 January.
inline int day_of_year(int year, int month, int day) {
  static constexpr int before[13] = {0, 0, 31, 59, 90, 120, 151, 181, 212, 243, 273, 304, 334};
  const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
  if (month < 1 || month > 12) return day;
  return day + before[month] + (month > 2 && leap ? 1 : 0);
}

// The sun at a clock hour (solar noon at hour 12) of day j at a latitude.
struct sun_position {
  double declination = 0.0;  // rad
  double hour_angle = 0.0;   // rad
  double sin_altitude = 0.0;
  double altitude = 0.0;     // deg
  bool up = false;           // altitude above 0
  double air_mass = 0.0;     // optical air mass, while up
  double attenuation = 0.0;  // b = 0.128 - 0.054 log10(m), while up
  double azimuth = 0.0;      // rad, while up
  double distance = 0.0;     // Earth-Sun distance factor E0
};

inline sun_position solar_position(double latitude_deg, int j, int hour) {
  sun_position p;
  const double lat = latitude_deg * deg;
  p.declination = 23.45 * deg * std::cos(2.0 * pi * (172 - j) / 365.0);
  p.hour_angle = 15.0 * deg * (hour <= 12 ? hour + 12 : hour - 12);
  p.sin_altitude = std::cos(lat) * std::cos(p.declination) * std::cos(p.hour_angle) +
                   std::sin(lat) * std::sin(p.declination);
  p.altitude = std::asin(p.sin_altitude > 1.0    ? 1.0
                         : p.sin_altitude < -1.0 ? -1.0
                                                 : p.sin_altitude) /
               deg;
  p.up = p.altitude > 0.0;
  const double gamma = 2.0 * pi * (j - 1) / 365.0;
  p.distance = 1.00011 + 0.034221 * std::cos(gamma) + 0.00128 * std::sin(gamma) +
               0.000719 * std::cos(2.0 * gamma) + 0.000077 * std::sin(2.0 * gamma);
  if (!p.up) return p;
  p.air_mass = 1.0 / (0.15 * std::pow(p.altitude + 3.885, -1.253) + p.sin_altitude);
  p.attenuation = 0.128 - 0.054 * std::log10(p.air_mass);
  // Near the horizon rounding can carry the sine past 1.
  double s = std::sin(p.hour_angle) * std::cos(p.declination) / std::cos(p.altitude * deg);
  s = s > 1.0 ? 1.0 : s < -1.0 ? -1.0 : s;
  p.azimuth = std::asin(s);
  return p;
}

}  // namespace et_physics
