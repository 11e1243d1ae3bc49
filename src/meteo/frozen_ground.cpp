// Continuous frozen-ground index, update_frozen_ground_index: once per model
// hour every cell's index decays by 0.99875 and grows by the air temperature
// below freezing (falls above it), the temperature's effect damped by the
// insulation of the snow cover, exp(-0.4 K D) with D the snow water
// equivalent in cm (K 0.08 while freezing, 0.5 while thawing).
#include "meteo/meteo.h"

#include <cmath>

#include "meteo/hmet_internal.h"
#include "meteo/meteo_loops.h"
#include "model/model_state.h"

namespace {

constexpr double decay = 0.99875;    // per hour
constexpr double freezing_k = 0.08;  // snow damping while freezing, 1/cm
constexpr double thawing_k = 0.5;    // snow damping while thawing, 1/cm
constexpr double snow_damping = 0.4;
constexpr double snow_eps = 1e-16;          // cm; more is snow on the cell
constexpr double snow_frozen_index = 86.0;  // above the infiltration cut-off 83

// Mean of the 24 entries of one history row, deg C.
double day_mean(const guarded_array2d<double> &history, int row) {
  const double *r = history.row(row);
  if (r == nullptr || history.width < hmet_history_hours) return 0.0;
  double sum = 0.0;
  for (int j = 1; j <= hmet_history_hours; j++) sum += r[j] / hmet_history_hours;
  return sum;
}

}  // namespace

void update_frozen_ground_index(model_state &s) {
  const int n = s.num_cells;
  double *cfgi = s.frozen_ground_index;
  if (n <= 0) return;
  const bool gridded = s.hmet_ascii_on != 0;
  const bool lapse = !gridded && s.hmet_lapse_option != 0;
  const double *g_temp = s.grid_air_temperature.count >= n ? s.grid_air_temperature.data : nullptr;
  const double *elev = s.ground_elev;
  if (cfgi == nullptr || (gridded && g_temp == nullptr) || (lapse && elev == nullptr)) {
    raise_explained("Error: the frozen-ground index is asked for before its cell arrays exist.\n");
    return;
  }
  const double t_base = day_mean(s.hmet_hourly_history, 1);
  const lapse_setting l = s.hmet_orog_on
                              ? orographic_lapse(s, t_base, day_mean(s.hmet_hourly_history, 2))
                              : fixed_lapse(s);
  const int *olake = s.olake_on ? s.oland_lake_new : nullptr;
  const int *lake = s.lakes_on ? s.chan.lake_mask : nullptr;
  const double *swe = s.swe;
  const bool snow_stops = s.snow_no_infiltrate_on == 1;
#pragma omp parallel for schedule(static) default(none)                        \
    shared(n, cfgi, gridded, lapse, g_temp, elev, t_base, l, olake, lake, swe, \
           snow_stops) if (n >= meteo_parallel_min_cells)
  for (int c = 1; c <= n; c++) {
    if ((olake != nullptr && olake[c] > 0) || (lake != nullptr && lake[c] > 0)) continue;
    const double t = gridded ? g_temp[c] : lapse ? lapse_temperature(l, t_base, elev[c]) : t_base;
    const double d = swe != nullptr ? swe[c] * 100.0 : 0.0;
    if (snow_stops && d > snow_eps) {
      cfgi[c] = snow_frozen_index;
      continue;
    }
    const double k = t < 0.0 ? +freezing_k : +thawing_k;
    const double next = cfgi[c] * decay - std::exp(-snow_damping * k * d) * t;
    cfgi[c] = next > 0.0 ? next : 0.0;
  }
}
