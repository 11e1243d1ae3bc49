// Segment-flux coupling set-up of the segment-based model: q5_setup_segment_fluxes.
// Not simulated yet: no coupling record is made.
#include "output/output.h"

void q5_setup_segment_fluxes(model_state &) {}
