// The run driver: run_model builds one model state, performs the set-up order
// and the time loop and ends the run; the run-frame steps it calls between the
// subsystems' own (option checks, time controls, calibration record, clock,
// event start, run-end test) and close_run_files.
#pragma once

#include "core/core.h"

struct model_state;

// One complete model run; gives the code left in global_error (0 once reported).
int run_model(const char *project_path, calib_results *calib, const char *mode_text);
// Closes every file object of the state and of its sub-records.
void close_run_files(model_state &state);

// Run-frame steps of the set-up and the time loop.
void check_project_options(model_state &state);
void set_time_controls(model_state &state);
void alloc_calib_results(model_state &state);
void advance_time(model_state &state);
void init_event(model_state &state);
void check_run_end(model_state &state);
