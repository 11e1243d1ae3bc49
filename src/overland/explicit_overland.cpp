// Explicit overland scheme: explicit_overland_route.
// Not simulated yet: it moves no water and reports no outlet volume.
#include "overland/overland_schemes.h"

double explicit_overland_route(model_state &, double) {
  return 0.0;
}
