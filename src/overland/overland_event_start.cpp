// Event start of the overland boundaries, point sources and overland lakes:
// init_event_ov_boundaries. Their event volumes are not kept yet, so the hook
// leaves the model state as it is.
#include "overland/overland.h"

void init_event_ov_boundaries(model_state &) {}
