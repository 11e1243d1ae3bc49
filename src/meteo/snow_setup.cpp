// Snow set-up of the spatial inputs: init_nwsrfs_snow_params and
// alloc_snow_cell_array.
// Not simulated yet: both leave the model state as it is.
#include "meteo/meteo.h"

void init_nwsrfs_snow_params(model_state &) {}

void alloc_snow_cell_array(model_state &) {}
