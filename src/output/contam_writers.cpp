// Constituent map and link/node writers: open_contam_map_writers,
// open_chan_contam_writers.
// Not simulated yet: the step leaves the model state as it is.
#include "output/output.h"

void open_contam_map_writers(model_state &) {}

void open_chan_contam_writers(model_state &) {}
