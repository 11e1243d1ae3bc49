// The trajectory-recording local searches of the global searches: the two
// variants of the optimisation that leave a trail, and the trail test that
// ends a search near an earlier one.
// Exports: slm_optimise_tr, slm_optimise_mlsl, near_previous_endpoint,
// normalised_distance_sq.
#include <cmath>
#include <vector>

#include "calibration/slm_engine.h"

namespace {

// Lower limit in near_previous_endpoint: a table column that holds the current vector itself would
// otherwise count as an earlier search's vector.
constexpr double same_vector = 1e-10;  // normalised distance of a vector from itself

int run_with_trail(int argc, char **argv, pest_control &control, const case_file_names &names,
                   std::FILE *rec, std::FILE *sen, std::FILE *par, toolbox_slots &instructions,
                   slm_trail &trail, int *run_count) {
  slm_engine e{control, names, rec, sen, par, instructions, argv[1], slm_state{}};
  // Fixes how many columns were in use before this search. It must be taken before slm_run,
  // because the search raises *trail.count as it appends its own vectors.
  trail.count_at_entry = *trail.count;
  e.trail = &trail;
  // The status is held back so that *run_count is also set when the run fails.
  const int status = slm_run(e, argc, argv);
  *run_count = e.s.model_calls;
  return status;
}

}  // namespace

double normalised_distance_sq(const pest_control &control, const double *values, double **table,
                              int column) {
  // With bounds 0 and 10, a value of 4 against a recorded 1 adds (3 / 10)^2 = 0.09. Dividing by
  // the range makes parameters of different size comparable.
  double sum = 0.0;
  for (int p = 1; p <= control.num_params; p++) {
    const pest_param &q = control.params[p];
    const double range = q.upper_bound - q.lower_bound;
    if (range == 0.0) continue;  // a parameter that cannot move
    const double d = (values[p] - table[p][column]) / range;
    sum += d * d;
  }
  return sum;
}

// The answer is in *flag; the return value is 0 either way. With a count of 0 the flag stays 0.
int near_previous_endpoint(int count, double **trajectory, const pest_control &control, int *flag) {
  *flag = 0;
  std::vector<double> values(control.num_params + 1, 0.0);
  for (int p = 1; p <= control.num_params; p++) values[p] = control.params[p].value;
  for (int i = 1; i <= count; i++) {
    const double d = std::sqrt(normalised_distance_sq(control, values.data(), trajectory, i));
    // Two parameters that differ by 0.03 and 0.04 of their ranges give a distance of 0.05, which
    // is near when end_point_distance is 0.1.
    if (d > same_vector && d < control.end_point_distance) {
      *flag = 1;
      return 0;
    }
  }
  return 0;
}

int slm_optimise_tr(int argc, char **argv, pest_control &control, const case_file_names &names,
                    std::FILE *rec, std::FILE *sen, std::FILE *, std::FILE *par, toolbox_slots &,
                    toolbox_slots &instructions, double **trajectory, int capacity, int *count,
                    int *run_count) {
  slm_trail trail;
  trail.table = trajectory;
  trail.capacity = capacity;
  trail.count = count;
  return run_with_trail(argc, argv, control, names, rec, sen, par, instructions, trail, run_count);
}

int slm_optimise_mlsl(int argc, char **argv, pest_control &control, const case_file_names &names,
                      std::FILE *rec, std::FILE *sen, std::FILE *, std::FILE *par, toolbox_slots &,
                      toolbox_slots &instructions, double **trajectory, double **objective,
                      int capacity, int *count, int *run_count) {
  slm_trail trail;
  trail.table = trajectory;
  trail.objective = objective;
  trail.capacity = capacity;
  trail.count = count;
  // The setting that makes this variant measure relative parameter changes on held values;
  // slm_optimise_tr leaves it at its default.
  trail.held_change = true;
  return run_with_trail(argc, argv, control, names, rec, sen, par, instructions, trail, run_count);
}
