// Nutrient set-up of the spatial inputs: read_aquatic_env_file,
// assign_ov_constituents, assign_gw_nutrient_tables and
// assign_soil_nutrient_tables.
// Not simulated yet: each leaves the model state as it is.
#include "transport/transport.h"

void read_aquatic_env_file(model_state &) {}

void assign_ov_constituents(vqt_model *, model_state &) {}

void assign_gw_nutrient_tables(model_state &) {}

void assign_soil_nutrient_tables(model_state &) {}
