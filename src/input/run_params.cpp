// Run parameters into the model state: read_run_params reads the project file
// and will turn the card values into model-state members; print_startup_info
// will write the start-up block; run_params::~run_params. So far the step
// reads the project file and refuses a file that does not open (code 3).
#include "input/input.h"

#include <cstdio>

#include "core/model_state.h"

run_params::~run_params() {
  delete nutrient_model;
  delete[] nutrient_km_koc;
}

void read_run_params(const char *path, model_state &state) {
  if (!state.calib_run && global_run_control.process_index == 0 && state.super_quiet != 1 &&
      state.optimiser_mode != 1)
    std::printf("reading run parameters from project file: %s\n", path);
  read_project_file(path, state.run_params, state.grid_time_params, state.precip_params,
                    state.optimiser_mode);
  if (state.grid_time_params.project_open_failed) {
    raise_error(3);
    global_error.error_flag = 1;
  }
}

void print_startup_info(model_state &, const char *) {}
