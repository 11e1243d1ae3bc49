// Hourly evaporation of the channel-network lakes by Harbeck's mass-transfer
// formula, followed by the lake extent update: lake_evaporation.
#include "overland/overland.h"

#include <algorithm>
#include <cmath>

#include "channel/channel.h"
#include "model/model_state.h"

void lake_evaporation(model_state &s, double wind, double air_temp, double rel_humidity) {
  channel_network &net = s.chan;
  if (net.num_lakes < 1 || net.lake_volume == nullptr) return;
  const double u = wind * 0.001 * 86400.0;  // km/day
  // Saturation vapour pressure over water, Tetens' form (mb)
  const double es = 6.11 * std::exp(17.3 * air_temp / (air_temp + 237.3));
  const double dryness = 1.0 - rel_humidity / 100.0;
  const int lakes = net.num_lakes;
  const double *const area = net.lake_area;
  double *const volume = net.lake_volume;
  double *const evap = net.cumulative_lake_evap;
  double hour = 0.0;
  // clang-format off
#pragma omp parallel for schedule(static) default(none) shared(area, volume, evap) \
    firstprivate(lakes, u, es, dryness) reduction(+ : hour) if (lakes >= 64)
  // clang-format on
  for (int l = 1; l <= lakes; l++) {
    const double a = area[l];
    const double a_km = std::max(a / 1e6, 1e-6);
    // Harbeck: cm/day = 1.69e-4 A_km^-0.05 U (es - ea), U in km/day, vapour
    // pressures in mb; one hour of it over the lake in m3
    const double e = std::pow(a_km, -0.05) * 1.69e-4 * u * dryness * es / 24.0 * a / 100.0;
    if (!(e > 0.0)) continue;
    const double taken = volume[l] > e ? e : std::max(volume[l], 0.0);
    volume[l] -= taken;
    evap[l] += taken;
    hour += taken;
  }
  s.lake_evap_total += hour;
  update_lake_extent(s);
}
