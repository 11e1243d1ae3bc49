// Pieces the snow files share inside the meteo folder: the melt formulas of
// the energy-balance and temperature-index models, the seasonal melt factor,
// the release of lagged melt and the elevation-band parameter reader.
#pragma once

#include <cmath>

struct model_state;

namespace snow_detail {

constexpr double swe_eps = 1e-16;     // m; less is no snow
constexpr double ground_heat = 27.0;  // snow_ground_heat of the energy balance
constexpr double fusion_heat = 80.0;  // snow_fusion_heat, cal/g
constexpr double full_hour = 0.99;    // a call of at least this many hours is hourly
constexpr double mm_per_m = 1000.0;
constexpr double two_pi = 6.283185307179586;

// Days since 21 March of a date, for the seasonal melt factor; `previous`
// for a month outside 1..12 (the caller reports it).
inline int melt_day_offset(int month, int day, int previous) {
  // Offsets of each month's days from 21 March; March before the 21st
  // counts from the previous year's 21 March.
  static constexpr int offset[13] = {0, 285, 316, -21, 10, 40, 71, 101, 132, 163, 193, 224, 254};
  if (month < 1 || month > 12) return previous;
  if (month == 3 && day < 21) return day + 344;
  return day + offset[month];
}

// Melt factor of a period of h hours at day offset d, mm per deg C.
inline double seasonal_melt_factor(double mf_max, double mf_min, int d, double h) {
  return ((mf_max - mf_min) * (0.5 * std::sin(two_pi * d / 366.0) + 0.5) + mf_min) * h / 6.0;
}

// Heat reaching the pack in the energy balance (its own units): long-wave
// emission of the air less the ground heat, vapour exchange and sensible heat
// carried by the wind, and the rain's heat.
inline double snow_energy(double t, double rh, double p, double u, double rain_heat) {
  const double es = 2.749e8 * std::exp(-4278.6 / (t + 242.8));  // saturation vapour pressure
  const double w = u * 2e-4 / 1000.0 * 3600.0;                  // wind term
  const double tk = t + 273.15;
  return 4.956e-9 * tk * tk * tk * tk - ground_heat + (rh / 100.0 * es - 6.11) * 600.0 * w +
         p * 6.1e-4 * 600.0 * w * t + rain_heat;
}

// Melt of an energy q over dt seconds, m of water.
inline double energy_melt(double q, double dt) {
  return q / fusion_heat * dt / 360000.0;
}

// Rain-on-snow melt of the temperature-index models, mm over the hour: the
// radiation of air at t above a melting surface and the rain's heat.
inline double rain_on_snow_melt(double t, double h1, double rain_fraction) {
  const double tk = t + 273.15;
  const double t0 = 273.15;
  return 6.12e-10 * (tk * tk * tk * tk - t0 * t0 * t0 * t0) + 0.0125 * h1 * rain_fraction * t;
}

}  // namespace snow_detail

// The melt of one cell's lag row (slots 0..n) due in a call of tau hours, m:
// an hourly call releases slot 0 and moves the row one slot on, a shorter
// call the share tau of slot 0. `used` is the highest slot that may hold
// melt; `pending` becomes the melt left in the row.
double release_cell_melt(double *row, int n, int &used, double tau, bool hourly, double &pending);

// Reads the elevation-band parameter file of the temperature-index model
// and sets each parameter not given by a card in the cells of each band;
// false after a reported error.
bool read_snow_band_file(model_state &state);
