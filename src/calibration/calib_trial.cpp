// One calibration trial of the model: calib_run_model stores the trial values
// in the replacement list, runs the model once through calib_model_runner and
// gives the objective evaluator's cost of the run.
#include "calibration/calibration.h"

#include <cmath>
#include <cstdio>

#include "calibration/objective.h"

model_run_function calib_model_runner = nullptr;

namespace {

// Trial value i into list entry i, in the entry's own type: a whole-number
// entry takes the nearest integer, a text entry the number's text.
void store_trial_values(const double *params, int count) {
  int i = 1;
  for (replace_entry *e = replace_list; e != nullptr && i <= count; e = e->next, ++i) {
    e->double_value = params[i];
    if (e->value_type == 0) e->int_value = static_cast<int>(std::lround(params[i]));
    if (e->value_type == 2) std::snprintf(e->text_value, sizeof e->text_value, "%.10g", params[i]);
  }
}

}  // namespace

double calib_run_model(const char *replace_list_path, const char *project_path, double *params,
                       objective_eval *objective, int param_count, const char *mode_text) {
  // From the first trial on every file written gets the run number.
  numbered_output = 1;
  output_run_number = global_run_control.process_index;
  read_replace_params(replace_list_path);
  store_trial_values(params, param_count);
  replace_on = 1;

  calib_results results{};
  if (calib_model_runner != nullptr) calib_model_runner(project_path, &results, mode_text);
  // Entries 1..locations x events hold the run's values; the rest count as missing.
  sim_tables sim;
  sim.peaks = results.peak_series;
  sim.volumes = results.volume_series;
  sim.entries = results.num_locations * results.num_values;
  const double cost =
      objective != nullptr
          ? objective->evaluate(sim, global_run_control.process_index, param_count, params)
          : stat_failure;
  free_vector(&results.peak_series);
  free_vector(&results.volume_series);
  free_vector(&results.location_peaks);
  free_vector(&results.location_volumes);
  return cost;
}
