// Nutrient companions of the output steps: write_nutrient_outlet (species
// outlet series at a hydrograph output time) and write_nutrient_maps
// (nutrient maps and link/node files at a map time).
// Not simulated yet: the nutrient module keeps no outlet values, totals or
// output writers, so there is nothing to write.
#include "output/output.h"

void write_nutrient_outlet(model_state &) {}

void write_nutrient_maps(model_state &) {}
