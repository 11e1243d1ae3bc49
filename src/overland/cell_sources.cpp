// Per-cell water sources and overland pumps: apply_cell_sources and
// apply_ov_pumps. Not simulated yet: both leave the model state as it is.
#include "overland/overland.h"

#include "overland/overland_schemes.h"

void apply_cell_sources(model_state &) {}

void apply_ov_pumps(model_state &, double) {}
