// The model-run driver: run_model builds the model state, performs the set-up
// sequence and the time loop, and always finishes with the run end (files
// closed, state freed, "out_time.out" appended, run time printed);
// close_run_files closes every file object of the state.
#include "driver/driver.h"

#include "model/model_state.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>

#include "calibration/calibration.h"
#include "channel/channel.h"
#include "input/input.h"
#include "meteo/meteo.h"
#include "output/output.h"
#include "overland/overland.h"
#include "soil/soil.h"
#include "transport/transport.h"

namespace {

using run_clock = std::chrono::steady_clock;

// Analyzer event codes sent by the driver.
constexpr int setup_done_event = 8;
constexpr int step_done_event = 1;
constexpr int normal_end_event = 16;
constexpr int error_end_event = 32;

double seconds_since(run_clock::time_point start) {
  return std::chrono::duration<double>(run_clock::now() - start).count();
}

// The error test after every step: reports a pending code; true when the run
// must stop.
bool stop_run() {
  if (global_error.code > 0) report_error(global_error);
  return global_error.error_flag != 0;
}

bool console_lines(const model_state &state) {
  return !state.super_quiet && state.optimiser_mode != 1;
}

bool is_optimiser_mode_text(const char *mode_text) {
  if (mode_text == nullptr) return false;
  for (const char *word : {"-slm", "-ms", "-tr", "-mlsl"})
    if (std::strcmp(mode_text, word) == 0) return true;
  return false;
}

// Set-up sequence; false when the run ends on an error before the loop.
bool run_setup(model_state &state, const char *project_path, run_clock::time_point start) {
  read_run_params(project_path, state);
  if (stop_run()) return false;
  // The project file may have cleared it.
  if (state.calib != nullptr) state.calib_run = 1;
  check_project_options(state);
  if (stop_run()) return false;
  open_run_files(state);
  if (stop_run()) return false;
  print_startup_info(state, project_path);
  set_time_controls(state);
  if (stop_run()) return false;
  read_spatial_inputs(state);
  if (stop_run()) return false;
  setup_constituent_transport(state);
  if (stop_run()) return false;
  open_map_datasets(state);
  if (stop_run()) return false;
  write_run_linknode_headers(state);
  if (stop_run()) return false;
  if (state.all_contam_output && state.ov_con_trans) open_contam_map_writers(state);
  if (state.all_contam_output && state.chan_con_trans) open_chan_contam_writers(state);
  if (stop_run()) return false;
  build_cell_connectivity(state);
  if (stop_run()) return false;
  compute_cell_slopes(state);
  if (stop_run()) return false;
  setup_precip_input(state);
  if (stop_run()) return false;
  init_soil_and_lake_storage(state);
  if (stop_run()) return false;
  init_channel_state(state);
  if (stop_run()) return false;
  alloc_calib_results(state);
  read_quib_exchange_maps(state);
  if (stop_run()) return false;
  open_xy_outputs(state);
  if (stop_run()) return false;
  compute_initial_surface_volume(state);
  init_constituent_masses(state);
  start_attached_totals(state);
  set_start_time(state);
  if (stop_run()) return false;
  // Only now is sim_time the run start, for event-file runs as well.
  ts_shift_relative(state.sim_time);
  if (state.analyzers_given) setup_analyzers(state, state.analyzers);
  if (stop_run()) return false;
  run_analyzers(state, setup_done_event);
  if (stop_run()) return false;

  const double init_seconds = seconds_since(start);
  if (replace_on) print_replace_usage(state.summary_file, state.optimiser_mode);
  if (console_lines(state)) std::printf("total time to init(s): %8.1lf\n", init_seconds);
  if (global_error.code != 0) return false;
  if (console_lines(state)) std::printf("Running....\n");
  if (state.summary_file.is_open()) std::fprintf(state.summary_file.file, "Running.... \n\n");
  return true;
}

// Time loop, one pass per time step, then the final summary; false when the
// run ends on an error.
bool run_time_loop(model_state &state) {
  do {
    advance_time(state);
    if (stop_run()) return false;
    begin_precip_event(state);
    if (stop_run()) return false;
    init_event(state);
    if (stop_run()) return false;
    update_precip(state);
    if (stop_run()) return false;
    apply_rainfall(state);
    if (stop_run()) return false;
    apply_cell_sources(state);
    if (stop_run()) return false;
    run_infiltration(state);
    if (stop_run()) return false;
    update_hydromet(state);
    if (stop_run()) return false;
    soil_evapotrans(state);
    if (stop_run()) return false;
    sacramento_step(state);
    if (stop_run()) return false;
    conceptual_gw_step(state);
    if (stop_run()) return false;
    soil_contam_step(state);
    if (stop_run()) return false;
    overland_step(state);
    if (stop_run()) return false;
    superlink_step(state);
    if (stop_run()) return false;
    overland_sed_contam_step(state);
    if (stop_run()) return false;
    overland_contam_processes(state);
    if (stop_run()) return false;
    overland_contam_transport(state);
    if (stop_run()) return false;
    groundwater_step(state);
    if (stop_run()) return false;
    olake_step(state);
    if (stop_run()) return false;
    channel_step(state);
    if (stop_run()) return false;
    read_chan_point_step(state);
    if (stop_run()) return false;
    track_peak_flow(state);
    if (stop_run()) return false;
    channel_sed_contam_step(state);
    if (stop_run()) return false;
    channel_contam_processes(state);
    if (stop_run()) return false;
    channel_contam_transport(state);
    if (stop_run()) return false;
    print_step_progress(state);
    if (stop_run()) return false;
    // The end test raises the event flags that the two steps after it act on.
    check_run_end(state);
    if (stop_run()) return false;
    exchange_maps(state);
    if (stop_run()) return false;
    finish_event(state);
    if (stop_run()) return false;
    write_step_output(state);
    if (stop_run()) return false;
    write_step_maps(state);
    if (stop_run()) return false;
    run_analyzers(state, step_done_event);
    if (global_error.code != 0) return false;
  } while (state.keep_running);

  write_final_summary(state);
  if (stop_run()) return false;
  run_analyzers(state, normal_end_event);
  return true;
}

// Appends the run's wall-clock time to "out_time.out" (numbered and placed by
// the file-name rules) and prints it.
void record_run_time(run_clock::time_point start, int optimiser_mode) {
  const double seconds = seconds_since(start);
  guarded_file times;
  if (times.open("out_time.out", "a")) {
    std::fprintf(times.file, "total time (s): %8.2lf\n", seconds);
    times.close();
  }
  if (optimiser_mode == 1) return;
  if (global_run_control.thread_count > 1)
    std::printf("%d: Run time: %6.2lf(s) \n", global_run_control.process_index, seconds);
  else
    std::printf("Run time: %6.2lf(s) \n", seconds);
  std::fflush(stdout);
}

}  // namespace

void close_run_files(model_state &state) {
  for (guarded_file *file :
       {&state.raingage_file, &state.hmet_input_file, &state.orog_temp_file,
        &state.soil_layer_input_file, &state.summary_file, &state.exchange_map_file,
        &state.optim_output_file, &state.chan_depth_file, &state.chan_discharge_file,
        &state.chan_velocity_file, &state.chan_stage_file, &state.chan_sed_flux_file,
        &state.con_output_file, &state.snow_band_file, &state.evap_out_file,
        &state.snow_temp_writer.file, &state.daily_output.file})
    file->close();
  q5_inflow_output.close();
}

namespace {

// With the environment variable TOLVA_RUN_STATS set, the work counts of the
// run go to the error stream at its end, for the benchmarks that need them.
void report_run_statistics(const model_state &state) {
  if (std::getenv("TOLVA_RUN_STATS") == nullptr) return;
  long nodes = 0;
  if (state.chan.nx != nullptr)
    for (int i = 1; i <= state.chan.links; i++) nodes += state.chan.nx[i];
  std::fprintf(stderr,
               "run statistics: cells %d, overland sub-steps %ld, channel nodes %ld, channel "
               "sub-steps %ld\n",
               state.num_cells, state.ade_substep_count + state.explicit_substep_count, nodes,
               state.chan_route.substep_count);
}

}  // namespace

int run_model(const char *project_path, calib_results *calib, const char *mode_text) {
  const run_clock::time_point start = run_clock::now();
  if (project_path == nullptr) project_path = "";
  const int optimiser_mode = is_optimiser_mode_text(mode_text) ? 1 : 0;
  last_run_failed = 0;
  global_error.code = 0;
  global_error.error_flag = 0;
  clear_run_warnings();

  model_state *state = new (std::nothrow) model_state;
  if (state == nullptr) {
    std::printf("Error allocating memory for variable %s\n", "model_state");
    global_error.error_flag = 1;
    last_run_failed = 1;
    record_run_time(start, optimiser_mode);
    return global_error.code;
  }

  state->optimiser_mode = optimiser_mode;
  if (calib != nullptr) {
    state->calib_run = 1;
    state->calib = calib;
  }
  if (!copy_text(state->project_file_path, project_path))
    raise_explained("Error: the project file name is longer than %d characters.\n",
                    file_name_size - 1);

  const bool normal_end = global_error.error_flag == 0 && run_setup(*state, project_path, start) &&
                          run_time_loop(*state);

  const bool failed = !normal_end || global_error.error_flag != 0 || global_error.code != 0;
  if (failed) run_analyzers(*state, error_end_event);
  close_run_files(*state);
  std::fflush(stdout);
  std::fflush(stderr);
  report_run_statistics(*state);
  delete state;
  // Elevation series are read again by every run's project file.
  es_free_all();
  error_log = nullptr;

  last_run_failed = failed ? 1 : 0;
  record_run_time(start, optimiser_mode);
  return global_error.code;
}
