// Overland boundary cells: update_ov_boundary_values and apply_ov_boundaries.
// Not simulated yet: both leave the model state as it is.
#include "overland/overland_schemes.h"

void update_ov_boundary_values(model_state &) {}

void apply_ov_boundaries(model_state &, double) {}
