// Precipitation, hourly weather and clock set-up: setup_precip_input,
// set_start_time.
// Not simulated yet: the step leaves the model state as it is.
#include "input/input.h"

void setup_precip_input(model_state &) {}

void set_start_time(model_state &) {}
