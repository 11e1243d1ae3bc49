// Snow at an event start and in the balances: init_event_snow takes the
// water the snow model holds when an event begins (its initial snow volume)
// and clears the event's final one; snow_water_volume sums that water (snow
// water equivalent, liquid water in the packs and melt still scheduled)
// over the cells.
#include "meteo/meteo.h"

#include "model/model_state.h"

double snow_water_volume(const model_state &s, bool skip_lake_cells) {
  if (!s.snow_on || s.swe == nullptr) return 0.0;
  const snow_cells &c = s.snow;
  const int *lake = skip_lake_cells && s.lakes_on ? s.chan.lake_mask : nullptr;
  double depth = 0.0;  // m over the cells
  for (int i = 1; i <= s.num_cells; i++) {
    if (lake != nullptr && lake[i] > 0) continue;
    depth += s.swe[i];
    if (c.Wq != nullptr) depth += c.Wq[i] / 1000.0;
    if (c.melt_vol != nullptr) {
      const double *row = c.melt_vol[i];
      const int used = c.melt_slots_used != nullptr ? c.melt_slots_used[i] : s.melt_vol_layers;
      for (int j = 0; j <= used && j <= s.melt_vol_layers; j++) depth += row[j];
    }
  }
  return depth * s.cell_size * s.cell_size;
}

void init_event_snow(model_state &s) {
  s.event_vol_snow_init = 0.0;
  s.event_vol_snow_final = 0.0;
  if (s.snow_present) s.event_vol_snow_init = snow_water_volume(s, true);
}
