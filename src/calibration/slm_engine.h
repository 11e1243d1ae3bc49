// Inside the calibration folder: the context of one toolbox optimisation,
// shared by the optimisation loop and its lambda search, with the model
// evaluation that both call, and the trail that the local searches of the
// global searches leave.
#pragma once

#include <cstdio>

#include "calibration/toolbox.h"

// The trail of a trajectory-recording local search: the driver's table of
// visited parameter vectors (held form, one column each), the objective of
// each (multilevel single linkage only) and the columns in use.
struct slm_trail {
  double **table = nullptr;      // [param][column], columns 1..capacity
  double **objective = nullptr;  // [1][column], or null
  int capacity = 0;              // columns of the table
  int *count = nullptr;          // columns in use; the start vector is the last at entry
  int count_at_entry = 0;        // the earlier vectors that repel the search
  bool held_change = false;      // relative changes on held values (log10 for "log")
};

struct slm_engine {
  pest_control &c;
  const case_file_names &names;
  std::FILE *rec;
  std::FILE *sen;
  std::FILE *par;
  toolbox_slots &instructions;
  const char *mode_text;  // the command line's mode switch, for every model run
  slm_state s;
  double measurement_phi = 0.0;  // the observations' part of s.phi
  double prior_phi = 0.0;        // the prior items' part of s.phi
  slm_trail *trail = nullptr;    // set for the local searches of the global searches
};

// `text` on the console and in the record file.
void print_both(std::FILE *rec, const char *text);
// s.phi and its two parts from the computed values of `run_type`.
void slm_phi(slm_engine &e, int run_type);
// One model run with the parameters' values; counted in model_calls when
// `counted`, the stop file obeyed when `check_stop`; then s.phi. Gives the
// status of reading the outputs.
int slm_evaluate(slm_engine &e, int run_type, bool counted, bool check_stop);
// The lambda search of one iteration and the acceptance of its chosen try.
int slm_lambda_search(slm_engine &e);
// The whole optimisation on a context whose state is not yet allocated.
int slm_run(slm_engine &e, int argc, char **argv);
// Appends the current parameter vector (and phi) to the trail.
void record_trail_vector(slm_engine &e);
