// Objective evaluator of the SCE and Monte Carlo calibrations (folder-private):
// objective_eval with its observation file and six statistics, and the
// results recorder with its sorted lists and "results_all.out".
#pragma once

#include "calibration/calibration.h"

constexpr double stat_failure = 999999.99;  // statistic of a run without the values it needs
constexpr double max_failure = -99999.999;  // maximum of a run without the values it needs
constexpr double missing_sim = -999.99;     // a simulated value the run did not produce

// One evaluated run.
struct result_record {
  double cost = 0.0;
  double hmle = 0.0;
  double rmse = 0.0;
  double max_peak = 0.0;
  double max_volume = 0.0;
  double *params = nullptr;  // copy of the parameter vector 1..param_count, owned
  double log_error = 0.0;
  int param_count = 0;
  result_record *next = nullptr;  // the record made before it
  int owner = 0;                  // 1: made by the recorder, which frees it

  result_record(const double *values, int count);
  result_record(const result_record &) = delete;
  result_record &operator=(const result_record &) = delete;
  ~result_record();
};

// Node of a list of runs in descending order of its key.
struct sorted_result {
  double key = 0.0;
  result_record *record = nullptr;
  sorted_result *next = nullptr;
};

// The runs since the last reset, newest first, and one sorted list per statistic.
struct results_recorder {
  result_record *newest = nullptr;
  sorted_result *by_cost = nullptr;
  sorted_result *by_hmle = nullptr;
  sorted_result *by_rmse = nullptr;
  sorted_result *by_max_peak = nullptr;
  sorted_result *by_max_volume = nullptr;
  sorted_result *by_log_error = nullptr;

  results_recorder() = default;
  results_recorder(const results_recorder &) = delete;
  results_recorder &operator=(const results_recorder &) = delete;
  ~results_recorder() { reset(); }

  // Keeps the run and files it into the six lists.
  void add(double cost, double hmle, double rmse, double max_peak, double max_volume,
           double log_error, const double *params, int param_count);
  // Appends one row per run (walking the max-volume list) to `name`; a new
  // file begins with the header. -1 when the file does not open.
  int write(const char *name) const;
  void reset();
};

// Simulated peak and volume tables of one run: entries 1..entries, one per
// observation record; records beyond them count as missing.
struct sim_tables {
  const double *peaks = nullptr;
  const double *volumes = nullptr;
  int entries = 0;
  bool present() const { return peaks != nullptr && volumes != nullptr; }
  // Entry k of `table` (peaks or volumes), missing beyond the entries.
  double at(const double *table, int k) const;
  double peak(int k) const { return at(peaks, k); }
  double volume(int k) const { return at(volumes, k); }
};

struct objective_eval {
  double stat_hmle = 0.0;
  double stat_rmse = 0.0;
  double stat_log_error = 0.0;
  double stat_max_peak = 0.0;
  double stat_max_volume = 0.0;
  double stat_cost = 0.0;
  double *obs_peak = nullptr;       // observed peaks 1..num_events
  double *obs_volume = nullptr;     // observed volumes 1..num_events
  double *peak_weight = nullptr;    // weights of the peaks; up to 1e-6 leaves a value out
  double *volume_weight = nullptr;  // weights of the volumes
  int num_events = 0;               // observation records
  double scale = 1.0;               // largest observed peak / largest observed volume
  results_recorder recorder;

  objective_eval() = default;
  objective_eval(const objective_eval &) = delete;
  objective_eval &operator=(const objective_eval &) = delete;
  ~objective_eval();

  // 1 when every record was read, -1 otherwise (code 135 for a short record).
  int read_observations(const char *path);
  // The six statistics of a run, its record and its event log; gives the cost.
  double evaluate(const sim_tables &sim, int process_index, int param_count, const double *params);
  // Process 0 appends the recorded runs to "results_all.out"; the recorder is reset.
  void record_results(int process_index, int process_count);

  double hmle(const sim_tables &sim);
  double rmse(const sim_tables &sim);
  double cost(const sim_tables &sim, int process_index);
  double log_error(const sim_tables &sim);
  double max_peak(const sim_tables &sim);
  double max_volume(const sim_tables &sim);
  double scale_ratio();
  void log_events(const sim_tables &sim, int process_index);

  bool peak_weighted(int k) const;
  bool volume_weighted(int k) const;
  double largest_weighted(const sim_tables &sim, const double *table, const double *weights) const;
};

// HMLE pieces over m weighted peaks: observed q, residuals e = q - simulated,
// mean log L; weights q^(2(lambda - 1)).
void hmle_weights(const double *q, int m, double lambda, double *w);
// Stationarity value E(lambda); not a number when its divisor is 0.
double hmle_equation(const double *q, const double *e, int m, double mean_log, double lambda,
                     double *w);
// Lambda on [0.1, 3] with the smallest |E|; `failed` when some E had a zero divisor.
double hmle_golden_section(const double *q, const double *e, int m, double mean_log, double *w,
                           bool *failed);
double hmle_value(const double *q, const double *e, int m, double mean_log, double lambda,
                  double *w);
