// Event start of the XY boundaries: init_event_xy_boundaries. Their event
// volumes are not kept yet, so the hook leaves the model state as it is.
#include "output/output.h"

void init_event_xy_boundaries(model_state &) {}
