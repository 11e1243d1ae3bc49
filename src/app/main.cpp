// Program entry of tolva: main prints the banner (or, under a program name
// containing "web", the web page), parses the command line and dispatches to
// a model run, batch runs, the version banner or a calibration mode.
#include <cstdio>
#include <cstdlib>

#include "app/app.h"
#include "calibration/calibration.h"
#include "core/core.h"
#include "driver/driver.h"

namespace {

constexpr int sensitivity_draws = 500;

// The end of the program that the calibration toolbox asks for (stop file,
// a failed numerical routine): streams are flushed and closed by exit.
[[noreturn]] void end_program(int status) {
  std::exit(status);
}

// Batch runs of one project, each under its own run number; true when every
// run ended without error.
bool run_batch(int run_count, const char *project, const char *mode_text) {
  std::printf("TOLVA is running in batch mode, and is running %d runs...\n", run_count);
  bool all_ok = true;
  for (int i = 0; i < run_count; ++i) {
    replace_line_index = i;
    numbered_output = 1;
    output_run_number = i;
    run_model(project, nullptr, mode_text);
    if (last_run_failed) all_ok = false;
  }
  return all_ok;
}

// True when the draws ran.
bool run_sensitivity(const char *control_file) {
  montecarlo sampler(sensitivity_draws / global_run_control.sampling_process_count, control_file,
                     global_run_control);
  sampler.objective = calib_run_model;
  if (!sampler.run()) return false;
  sampler.report_best();
  return true;
}

// Runs the chosen mode; the exit status is 1 when a model or batch run ended
// on an error, a calibration mode could not run its search or a toolbox mode
// failed, else 0.
int dispatch(const command_line_mode &mode, int run_count, int argc, char **argv) {
  // The calibration library runs the model through the driver it cannot include.
  calib_model_runner = run_model;
  switch (mode.mode) {
    case mode_model_run:
      global_run_control.results_merge_off = 0;
      global_run_control.sampling_process_count = 1;
      run_model(mode.text, nullptr, argv[1]);
      return last_run_failed ? 1 : 0;
    case mode_sce:
      global_run_control.results_merge_off = 0;
      global_run_control.sampling_process_count = 1;
      return run_sce_mode(global_run_control, mode.text) == 1 ? 0 : 1;
    case mode_batch:
      global_run_control.results_merge_off = 0;
      global_run_control.sampling_process_count = 1;
      return run_batch(run_count, mode.text, argv[1]) ? 0 : 1;
    case mode_version:
      print_version();
      return 0;
    case mode_help:
      print_usage();
      return 0;
    case mode_montecarlo:
      global_run_control.results_merge_off = 0;
      global_run_control.sampling_process_count = 1;
      return run_montecarlo_mode(global_run_control, run_count, mode.text) == 1 ? 0 : 1;
    case mode_sensitivity:
      return run_sensitivity(mode.text) ? 0 : 1;
    case mode_toolbox:
      return slm_qtp_main(argc, argv) != 0 ? 1 : 0;
    case mode_multistart:
      return multistart_main(argc, argv) != 0 ? 1 : 0;
    case mode_trajectory:
      return trajectory_repulsion_main(argc, argv) != 0 ? 1 : 0;
    case mode_mlsl:
      return mlsl_main(argc, argv) != 0 ? 1 : 0;
    default:
      return 0;
  }
}

}  // namespace

int main(int argc, char **argv) {
  adopt_wait_policy(argv);
  if (argc > 0 && is_web_program(argv[0])) {
    web_mode = 1;
    web_page_start();
  } else {
    std::printf("Parallel version of TOLVA (%2.1lf%c) with SCE (OpenMP), %d total threads.\n",
                tolva_version, tolva_version_letter, global_run_control.thread_count);
    std::fflush(stdout);
  }

  // The toolbox ends the program through the entry's own end.
  toolbox_exit_hook = end_program;

  command_line_mode mode;
  const int run_count = parse_command_line(argc, argv, mode);
  // A misuse of the command line exits with 2, a failed run with 1.
  const int status = run_count == -2 ? 1
                     : run_count < 0 ? 2
                                     : dispatch(mode, run_count, argc, argv);

  if (web_mode) web_page_end();
  return status;
}
