// Time controls and project-option checks, the two set-up steps between the
// project file and the input readers: check_project_options and
// set_time_controls. Not built yet: neither step changes the model state.
#include "core/core.h"

void check_project_options(model_state &) {}

void set_time_controls(model_state &) {}
