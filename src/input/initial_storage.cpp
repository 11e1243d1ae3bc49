// Initial soil, groundwater, lake and surface storages:
// init_soil_and_lake_storage, compute_initial_surface_volume.
// Not simulated yet: the step leaves the model state as it is.
#include "input/input.h"

void init_soil_and_lake_storage(model_state &) {}

void compute_initial_surface_volume(model_state &) {}
