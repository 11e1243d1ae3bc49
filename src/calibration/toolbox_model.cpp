// The toolbox's wrapper of the command interpreter and its termination hook,
// and one model evaluation: the value file, the model run, the post-model
// batch command and the reading of the outputs.
// Exports: toolbox_command_run, toolbox_exit_hook, toolbox_terminate,
// run_post_model_command, evaluate_toolbox_model.
#include <cstdio>
#include <cstdlib>

#include "calibration/toolbox.h"

namespace {

// The one place that hands a command to the system's command interpreter.
int system_command(const char *command) {
  std::fflush(nullptr);
  return std::system(command);
}

}  // namespace

toolbox_command_fn toolbox_command_run = system_command;
toolbox_exit_fn toolbox_exit_hook = nullptr;

void toolbox_terminate(int status) {
  std::fflush(stdout);
  if (toolbox_exit_hook != nullptr) toolbox_exit_hook(status);
  std::abort();  // the hook returned, or the program entry set none
}

int run_post_model_command(const pest_control &control) {
  if (control.post_batch_file.empty()) return 0;
  return toolbox_command_run(control.post_batch_file.c_str());
}

int evaluate_toolbox_model(pest_control &control, const char *mode_text, double pest_param::*slot,
                           int run_type, toolbox_slots &instructions, bool check_stop) {
  if (write_values_file(control, slot) != 0) return 1;
  // A run that fails before writing its outputs must not leave the previous
  // run's outputs to be read as its own.
  for (int k = 1; k <= control.num_instructions; k++)
    std::remove(control.instructions[k].model_output_file.c_str());
  if (calib_model_runner == nullptr) {
    raise_explained("Error: the toolbox was started without a model to run.\n");
    return 1;
  }
  calib_model_runner(control.project_file.c_str(), nullptr, mode_text);
  run_post_model_command(control);
  const int status = read_model_outputs(control, run_type, instructions);
  if (check_stop && status == 0) check_stop_file();
  return status;
}
