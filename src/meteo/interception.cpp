// Canopy interception: the share of each cell's rain that the canopy holds in
// one rainfall application, with the seasonal factor by month and latitude.
// Exports: rain_interception, seasonal_interception_factor.
#include "meteo/meteo.h"

#include <algorithm>

#include "meteo/meteo_loops.h"

namespace {

constexpr double high_latitude = 37.0;  // degrees; from here on the northern column applies

}  // namespace

double seasonal_interception_factor(int month, double latitude) {
  static constexpr double south[13] = {1.0, 4.0, 4.0, 4.0, 2.5, 1.0, 1.0,
                                       1.0, 1.0, 1.0, 2.5, 4.0, 4.0};
  static constexpr double north[13] = {1.0, 4.0, 4.0, 4.0, 4.0, 3.0, 2.0,
                                       1.0, 1.0, 1.0, 2.5, 4.0, 4.0};
  if (month < 1 || month > 12) return 1.0;
  return latitude < high_latitude ? south[month] : north[month];
}

void rain_interception(int count, double dt, const double *icep_stor, const double *icep_coef,
                       const double *cell_rain_rate, double *ri_eff, double *icep_dep,
                       double &interception_volume, double cell_size, int cal_month,
                       int seasonal_rs_on, double latitude, int lakes_on,
                       const int *cell_lake_number) {
  const double factor =
      seasonal_rs_on == 1 ? seasonal_interception_factor(cal_month, latitude) : 1.0;
  const double inv_factor = 1.0 / factor;
  const double mm_per_rate = dt / 3600.0;                     // mm of rain per mm/h over the step
  const double rate_per_mm = 3600.0 / dt;                     // and back
  const double area_per_mm = cell_size * cell_size / 1000.0;  // m3 per mm over one cell
  const bool lake_cells = lakes_on && cell_lake_number != nullptr;
  struct held_totals {
    double volume = 0.0;  // m3
    void add(const held_totals &later) { volume += later.volume; }
  };
  const held_totals held_volume =
      over_cell_blocks<held_totals>(count, meteo_min_thread_cells, [&](int i, held_totals &t) {
        const double r = cell_rain_rate[i];
        if (r < 0.0) {
          ri_eff[i] = 0.0;
          return;
        }
        if (lake_cells && cell_lake_number[i] > 0) {  // a lake on a link takes all its rain
          ri_eff[i] = r;
          return;
        }
        const double depth = r * mm_per_rate;  // mm
        const double free_storage = std::max(0.0, icep_stor[i] * inv_factor - icep_dep[i]);
        double held;
        if (free_storage > depth) {
          held = depth;
          ri_eff[i] = 0.0;
        } else {
          // The coefficient's share of the rain beyond the free storage is held as well.
          const double share = std::min(1.0, std::max(0.0, icep_coef[i] * inv_factor));
          const double excess = depth - free_storage;
          held = free_storage + share * excess;
          ri_eff[i] = (1.0 - share) * excess * rate_per_mm;
        }
        icep_dep[i] += held;
        t.volume += held * area_per_mm;
      });
  interception_volume += held_volume.volume;
}
