// Weir flow over the low spots of dikes: dike_weir_flow.
// Not simulated yet: it moves no water and books no boundary volume.
#include "overland/overland_schemes.h"

void dike_weir_flow(model_state &, double, double &, double &) {}
