// Calibration and analysis: the calibration modes started from the command
// line, one calibration trial of the model, and the analyzers that the run
// driver fires at run events.
#pragma once

#include "core/core.h"

struct model_state;
struct analyzer;        // one logical test on model arrays, linked into analyzer_list
struct objective_eval;  // objective over observed and simulated peaks and volumes

// One calibration trial; gives the objective value of the run.
double calib_run_model(const char *replace_list_path, const char *project_path, double *params,
                       objective_eval *objective, int param_count, const char *mode_text);

using objective_callback = double (*)(const char *, const char *, double *, objective_eval *, int,
                                      const char *);

// Monte Carlo calibration object.
class montecarlo {
 public:
  montecarlo(int draws, const char *control_file, run_control &control);
  montecarlo(const montecarlo &) = delete;
  montecarlo &operator=(const montecarlo &) = delete;
  ~montecarlo();

  // 0 when the control file was not read, else performs the draws and gives 1.
  int run();
  void report_best();
  int draws() const { return draws_; }  // draws asked for

  objective_callback objective = nullptr;  // evaluates one draw

 private:
  int draws_;  // draws to perform
};

// Calibration modes of the command line.
void run_sce_mode(run_control &control, const char *control_file);
void run_montecarlo_mode(run_control &control, int run_count, const char *control_file);
int slm_qtp_main(int argc, char **argv);
int multistart_main(int argc, char **argv);
int trajectory_repulsion_main(int argc, char **argv);
int mlsl_main(int argc, char **argv);

// Analyzers: read the definition file into analyzer_list, and send an event
// code (8 set-up done, 2 event start, 1 step done, 4 event end, 16 normal end,
// 32 end on an error) to every analyzer of the list.
void setup_analyzers(model_state &state, const char *analyzer_file);
void run_analyzers(model_state &state, int event_code);
