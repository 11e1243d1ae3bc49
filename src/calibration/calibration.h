// Calibration and analysis: the calibration modes started from the command
// line, one calibration trial of the model, and the analyzers that the run
// driver fires at run events.
#pragma once

#include <string>
#include <vector>

#include "core/core.h"

struct model_state;
struct analyzer;        // one logical test on model arrays, linked into analyzer_list
struct objective_eval;  // objective over observed and simulated peaks and volumes

// ------------------------------------- calibration trials and their modes ----

// One complete model run (run_model of the driver); the program entry hands
// it to the calibration library, which sits below the driver.
using model_run_function = int (*)(const char *project_path, calib_results *calib,
                                   const char *mode_text);
extern model_run_function calib_model_runner;  // null until the program entry sets it

// One calibration trial: the trial values go into the replacement list, the
// model runs once in this process, and the evaluator gives the run's cost.
double calib_run_model(const char *replace_list_path, const char *project_path, double *params,
                       objective_eval *objective, int param_count, const char *mode_text);

using objective_callback = double (*)(const char *, const char *, double *, objective_eval *, int,
                                      const char *);

constexpr int mc_name_size = 200;  // characters of a Monte Carlo input name, terminator included

// Monte Carlo calibration object: draws every parameter uniformly between its
// bounds, runs the objective once per draw and keeps the smallest |cost|.
class montecarlo {
 public:
  montecarlo(int draws, const char *control_file, run_control &control);
  montecarlo(const montecarlo &) = delete;
  montecarlo &operator=(const montecarlo &) = delete;
  virtual ~montecarlo();

  virtual void read_input(const char *path);
  virtual void draw_parameters();
  // 0 when the control or observation file was not read, else performs the
  // draws and gives 1.
  int run();
  void log_run(double cost);
  void report_best();
  // Restarts the draws' generator from `seed` (the constructor seeds it from the clock).
  void seed_generator(unsigned seed) { generator_ = seed; }
  // Next value of the draws' generator, 0..32767.
  int next_random();

  objective_callback objective = nullptr;  // evaluates one draw

  int drawing = 0;                       // 1 when this process draws parameters
  int process_number = 0;                // number in the log file name
  run_control *control = nullptr;        // process context
  objective_eval *evaluator = nullptr;   // owned
  guarded_file log_file;                 // "log_file_p%d.log", open from the first draw
  char project_file[mc_name_size] = {};  // project file of the trials
  char param_file[mc_name_size] = {};    // replacement list file
  char obs_file[mc_name_size] = {};      // observation file
  int runs = 0;                          // draws to perform
  int num_params = 0;                    // parameters n
  double *lower = nullptr;               // lower bounds 1..n
  double *upper = nullptr;               // upper bounds 1..n
  int input_read = 0;                    // the input file was read
  int observations_read = 0;             // the observation file was read
  double *current = nullptr;             // current draw 1..n
  double *best = nullptr;                // best draw 1..n
  double best_cost = 0.0;                // cost of the best draw
  std::vector<std::string> param_keys;   // keys of the replacement list, read before the runs
  int log_tried = 0;                     // the log file was tried

 private:
  unsigned generator_ = 1;  // state of the draws' generator
};

// Calibration modes of the command line. The SCE and Monte Carlo modes give 1
// when they ran their search; the toolbox and its global searches give 0 after
// a complete search and another value when they failed.
int run_sce_mode(run_control &control, const char *control_file);
int run_montecarlo_mode(run_control &control, int run_count, const char *control_file);
int slm_qtp_main(int argc, char **argv);
int multistart_main(int argc, char **argv);
int trajectory_repulsion_main(int argc, char **argv);
int mlsl_main(int argc, char **argv);

// ---------------------------------------------------------------- analyzers ----

// Analyzers: read the definition file into analyzer_list, and send an event
// code (8 set-up done, 2 event start, 1 step done, 4 event end, 16 normal end,
// 32 end on an error) to every analyzer of the list.
void setup_analyzers(model_state &state, const char *analyzer_file);
void run_analyzers(model_state &state, int event_code);
// Deletes every analyzer of the list, closing their output files.
void free_analyzers(analyzer **list);

// ------------------------------------------ Levenberg-Marquardt toolbox ----
// Besides calib_model_runner, the toolbox and its global searches use the one
// wrapper of the system command interpreter that runs the post-model batch
// command, and the hook through which the toolbox ends the program (stop
// file, semi-fixed observations, a failed numerical routine). The hook must
// not return.
using toolbox_command_fn = int (*)(const char *command);
using toolbox_exit_fn = void (*)(int status);

extern toolbox_command_fn toolbox_command_run;  // std::system unless replaced
extern toolbox_exit_fn toolbox_exit_hook;       // null until the program entry sets it

// Ends the program with `status` through toolbox_exit_hook.
[[noreturn]] void toolbox_terminate(int status);
