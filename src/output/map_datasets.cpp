// Map datasets of the run: open_map_datasets.
// Not simulated yet: the step leaves the model state as it is.
#include "output/output.h"

void open_map_datasets(model_state &) {}
