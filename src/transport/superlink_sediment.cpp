// Suspended sediment carried into the pipe network with the water its inlets
// captured: superlink_sediment_transfer moves, cell by cell, the share of the
// suspended volume of each class that the captured water carried (the
// captured volume against the water the cell held before the pipe step),
// books it and the water that carried it, and clears the cell's exchange.
#include "transport/transport.h"

#include <algorithm>

#include "model/model_state.h"
#include "transport/sediment.h"

namespace {

constexpr double volume_eps = 1e-16;  // m3: a smaller exchange carries nothing

}  // namespace

void superlink_sediment_transfer(model_state &s) {
  superlink_network &net = s.superlink;
  double *const exchange = net.cell_to_superlink_vol;
  if (exchange == nullptr) return;
  const bool move = s.sediment_mode == 1 && s.vol_sed != nullptr &&
                    net.ov_superlink_sed != nullptr && net.depth_copy != nullptr;
  const double area = s.cell_size * s.cell_size;
  for (int c = 1; c <= s.num_cells; c++) {
    const double v = exchange[c];
    exchange[c] = 0.0;
    if (v < -volume_eps) {
      net.sed_water_out_event -= v;
      net.sed_water_out_run -= v;
      net.sed_water_gross_event -= v;
      net.sed_water_gross_run -= v;
      continue;
    }
    if (!(v > volume_eps)) continue;
    net.sed_water_in_event += v;
    net.sed_water_in_run += v;
    net.sed_water_gross_event += v;
    net.sed_water_gross_run += v;
    // The water can carry at most all the cell's sediment; a dry cell held none.
    const double held = area * net.depth_copy[c];
    if (!move || !(held > 0.0)) continue;
    const double share = std::min(1.0, v / held);
    for (int j = 1; j <= s.num_sed_classes; j++) {
      double &suspended = s.vol_sed[c][j][slot_susp];
      const double m = std::min(share * suspended, suspended);
      if (!(m > 0.0)) continue;
      net.ov_superlink_sed[j][c] += m;
      net.sed_into_pipes_event[j] += m;
      net.sed_into_pipes_run[j] += m;
      suspended = std::max(0.0, suspended - m);
    }
  }
}
