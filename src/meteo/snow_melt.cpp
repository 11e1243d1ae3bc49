// Snowpack step called by the rainfall and hourly steps. Melt is not
// simulated yet: the pack keeps the snow water equivalent the rainfall step
// adds to swe, and the result tells whether any cell holds snow.
// Exports: snow_melt.
#include "meteo/meteo.h"

#include "meteo/meteo_loops.h"
#include "model/model_state.h"

namespace {

constexpr double swe_eps = 1e-16;  // m; less is no snow

}  // namespace

int snow_melt(model_state &state, double, int) {
  if (state.swe == nullptr) return 0;
  const double *swe = state.swe;
  const int n = state.num_cells;
  int present = 0;
#pragma omp parallel for schedule(static) default(none) shared(swe, n) \
    reduction(max                                                      \
              : present) if (n >= meteo_parallel_min_cells)
  for (int i = 1; i <= n; i++)
    if (swe[i] > swe_eps) present = 1;
  return present;
}
