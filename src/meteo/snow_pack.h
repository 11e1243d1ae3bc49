// The working record of one layered-pack step and the routing operations
// that the pack's step (snow_layered.cpp) and its melt-water waves
// (snow_waves.cpp) share inside the meteo folder. Lengths in cm, times in s.
#pragma once

#include <cmath>

#include "meteo/meteo.h"

namespace snow_pack {

struct pack {
  // State carried from step to step (the elements of the state row).
  double prev_depth = 0.0;  // 1 depth at the end of the previous step
  double depth = 0.0;       // 2 D
  double rho = 0.0;         // 3 density, fraction of water's
  double wet = 0.0;         // 4 W, wet depth
  double prev_wet = 0.0;    // 5 wet depth of the previous step
  double grain_dry = 0.0;   // 6 grain size of the dry part
  double grain_wet = 0.0;   // 7 grain size of the wet part
  double t = 0.0;           // 8 pack clock
  double mean_frost = 0.0;  // 9 mean of minus the air temperature of the cold spell
  double phi = 0.0;         // 10 effective porosity
  double theta = 0.0;       // 11 water-holding fraction
  double swe = 0.0;         // 12 snow water equivalent
  double rain_held = 0.0;   // 13 rain water held
  double cold_steps = 0.0;  // 14 steps of the cold spell
  int count = 0;            // 15 waves in use
  double n = 0.0;           // 16 flux exponent
  double z = 0.0;           // 17 refrozen depth
  double stored = 0.0;      // 18 liquid water stored in the wet part
  double outflow = 0.0;     // 19 water out of the bottom in the step
  double k = 0.0;           // 20 permeability
  // The step's inputs and working values.
  double dt = 0.0;          // step, s
  double temp = 0.0;        // air temperature, deg C
  double rain = 0.0;        // rain of the step
  double wind = 0.0;        // wind speed
  double c = 0.0;           // wave coefficient
  double m = 0.0;           // water input of the step
  snow_layer *w = nullptr;  // waves, slots 1..51, 1 the lowest
  int warnings = 0;         // numerical warnings of the step
};

// Powers of the routing formulas: a base that is not positive gives 0.
inline double pw(double base, double exponent) {
  return base > 0.0 ? std::pow(base, exponent) : 0.0;
}

// Age of a wave for its flux formulas: 1 when not positive.
inline double age_of(double a) {
  return a > 0.0 ? a : 1.0;
}

void heat_case(pack &p, int kase, double water, double outflow);
double front_flux(pack &p, int index, double s);
double front_depth(pack &p, int index, double x);
void percolation(pack &p);
void layer_order(pack &p);
void merge_layers(pack &p, int i, int j, int mode);
void remove_layer(pack &p, int k);

}  // namespace snow_pack
