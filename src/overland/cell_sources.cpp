// Per-cell water sources: apply_cell_sources.
// Not simulated yet: the step leaves the model state as it is.
#include "overland/overland.h"

void apply_cell_sources(model_state &) {}
