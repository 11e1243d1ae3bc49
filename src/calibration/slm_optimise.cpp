// The Levenberg-Marquardt (or secant) optimisation of the toolbox: set-up,
// the initial model run, the iterations with their Jacobian and lambda
// search, the termination tests and restart file, the final run with the
// best values, and the parameter statistics; with a trail, the additions of
// the trajectory-recording local searches.
// Exports: slm_optimise, slm_run, slm_evaluate, slm_phi, print_both.
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>

#include "calibration/slm_engine.h"

namespace {

// The tolerance is absolute and applies to the held value: with an upper bound of 10, a value of
// 9.999999995 is 5e-9 away and becomes exactly 10, so the at_upper test in start_iteration sees
// it.
constexpr double bound_eps = 1e-8;  // a value this close to a bound is put on it

// How the iterations ended.
enum class ending { failed, termination, limit, jacobian_only };

// dst = src over rows x cols.
void copy_rows(double **src, double **dst, int rows, int cols) {
  mat_scale(src, rows, cols, 1.0, dst);
}

// Steps 1 to 4: the flags, the prior coefficients and the weights.
void set_up(slm_engine &e) {
  pest_control &c = e.c;
  slm_state &s = e.s;
  // Column j of the Jacobian and of prior_matrix belongs to the parameter s.adjustable[j], so this
  // list has to stand before the loops below use it.
  list_adjustable_params(c, s.adjustable);
  // Only groups that an adjustable parameter belongs to can set has_switch_group, and the search
  // ends at the first one found.
  for (int k = 1; k <= c.num_adjustable && s.has_switch_group == 0; k++) {
    const pest_param &p = c.params[s.adjustable[k]];
    for (int g = 1; g <= c.num_param_groups; g++) {
      if (c.param_groups[g].name != p.group) continue;
      if (c.param_groups[g].derivative_points == "switch") s.has_switch_group = 1;
      break;
    }
  }
  for (int i = 1; i <= c.num_params; i++) {
    pest_param &p = c.params[i];
    p.at_upper = p.at_lower = p.frozen = p.insensitive = 0;
    p.sensitivity = 0.0;
    // The initial values count as the best until start_iteration or final_after_limit finds a
    // lower phi, so the final run has values to use even when nothing improves.
    s.best_values[i] = p.value;
  }
  c.num_insensitive = 0;
  for (int k = 1; k <= c.num_prior; k++) {
    const pest_prior &item = c.prior[k];
    // Terms count from 1, and the second condition keeps t inside term_names: a vector of size 3
    // gives terms 1 and 2 at most.
    for (int t = 1; t <= item.num_terms && t < static_cast<int>(item.term_names.size()); t++) {
      for (int j = 1; j <= c.num_adjustable; j++) {
        // A term whose name matches no adjustable parameter writes no coefficient.
        if (c.params[s.adjustable[j]].name != item.term_names[t]) continue;
        // Prior rows lie below the observation rows: with 10 observations, prior item 2 fills row
        // 12 of both Jacobians but row 2 of prior_matrix.
        s.jacobian[c.num_obs + k][j] = item.coefficients[t];
        s.saved_jacobian[c.num_obs + k][j] = item.coefficients[t];
        s.prior_matrix[k][j] = item.coefficients[t];
        break;
      }
    }
  }
  // The diagonal holds squared weights, so a weight of 3 enters as 9; prior items follow the
  // observations in the same row order as in the Jacobian.
  for (int i = 1; i <= c.num_obs; i++) s.weight_matrix[i][i] = c.obs[i].weight * c.obs[i].weight;
  for (int k = 1; k <= c.num_prior; k++)
    s.weight_matrix[c.num_obs + k][c.num_obs + k] = c.prior[k].weight * c.prior[k].weight;
}

// Step 5.
int initial_evaluation(slm_engine &e) {
  slm_state &s = e.s;
  // Run type 0 leaves the outputs in computed_base, which the copy below reads; the lambda tries
  // use type 1 and computed_trial.
  const int status = slm_evaluate(e, 0, true, true);
  if (status != 0) return status;
  s.lowest_phi = s.phi;
  for (int i = 1; i <= e.c.num_obs; i++) s.best_obs_values[i] = e.c.obs[i].computed_base;
  print_run_record(e.measurement_phi, e.prior_phi, s.phi, e.c, e.names);
  if (write_record_initial(e.rec, e.par, e.measurement_phi, e.prior_phi, s.phi, e.c) != 0) return 1;
  // A count of 1 also tells iterate that there is a starting point; a restart skips this function,
  // and a count still at 0 makes iterate read the restart file.
  s.iteration_count = 1;
  if (e.c.max_iterations > 0) s.phi_history[1] = s.phi;
  // The start vector's objective, in the column the driver recorded it in.
  const slm_trail *t = e.trail;
  if (t != nullptr && t->objective != nullptr && *t->count >= 1 && *t->count <= t->capacity)
    t->objective[1][*t->count] = s.phi;
  return 0;
}

// Steps 8 to 13: the iteration's start.
int start_iteration(slm_engine &e) {
  pest_control &c = e.c;
  slm_state &s = e.s;
  c.num_frozen = c.num_insensitive = 0;
  for (int i = 1; i <= c.num_params; i++) {
    pest_param &p = c.params[i];
    p.insensitive = 0;
    // Snapping comes before the flags and before start_values is taken, so that the bound tests
    // and the steps of the lambda search begin from the same values.
    if (std::fabs(p.value - p.upper_bound) < bound_eps) p.value = p.upper_bound;
    if (std::fabs(p.value - p.lower_bound) < bound_eps) p.value = p.lower_bound;
    p.at_upper = p.value >= p.upper_bound;
    p.at_lower = p.value <= p.lower_bound;
    p.frozen = 0;
  }
  // Phi now relative to phi at the previous iteration's start, hence computed before phi_start is
  // overwritten: 80 after 100 gives 0.8. A previous phi of 0 gives infinity if phi rose and 0 if
  // it did not. The lambda search compares the ratio with full_update_threshold to decide on the
  // secant update.
  c.phi_ratio = s.phi_start != 0.0 ? s.phi / s.phi_start
                                   : (s.phi > 0.0 ? std::numeric_limits<double>::infinity() : 0.0);
  s.phi_start = s.phi;
  const int c_now = s.iteration_count;
  if (c_now >= 1 && c_now <= s.phi_history.size()) s.phi_history[c_now] = s.phi;
  // The comparison is strict, so an equal phi keeps the earlier best point.
  if (s.lowest_phi > s.phi) {
    s.lowest_phi = s.phi;
    // The phi seen at the start of iteration 4 was reached by iteration 3, so the index stored is
    // 3.
    s.lowest_phi_index = c_now - 1;
    for (int i = 1; i <= c.num_params; i++) s.best_values[i] = c.params[i].value;
    // The accepted outputs are still in computed_trial here; computed_base takes them over further
    // down.
    for (int i = 1; i <= c.num_obs; i++) s.best_obs_values[i] = c.obs[i].computed_trial;
    if (write_parameter_file(e.par, c, s.best_values) != 0) return 1;
    // At this point s.jacobian is the matrix of the iteration that led to this point, with any
    // secant updates; the one for the new point is computed later in jacobian_phase.
    copy_rows(s.jacobian, s.saved_jacobian, c.num_obs + c.num_prior, c.num_adjustable);
  }
  // Iteration 1 is left out because the driver has already put the start vector in the table.
  if (e.trail != nullptr && c_now > 1) record_trail_vector(e);
  if (s.three_point_switched == 0 && s.has_switch_group == 1 && c_now > 1 &&
      c_now <= s.phi_history.size()) {
    const double before = s.phi_history[c_now - 1];
    // Three-point derivatives start once the relative drop in phi is no larger than phi_switch:
    // with 0.1, a fall from 100 to 95 is 0.05 and switches, while a fall to 80 is 0.2 and does
    // not.
    if (c.phi_switch >= (before - s.phi_history[c_now]) / before) s.three_point_switched = 1;
  }
  // In iteration 1 the initial run has written computed_base directly. Later the base must move to
  // the accepted point, since the lambda search goes back to it when no try is usable.
  if (c_now > 1)
    for (int i = 1; i <= c.num_obs; i++) c.obs[i].computed_base = c.obs[i].computed_trial;
  for (int i = 1; i <= c.num_params; i++) c.params[i].prev_value = c.params[i].value;
  // The lambda search rebuilds the chosen try as start_values plus its stored upgrade, so this
  // snapshot must not change until the search has ended.
  adjustable_held_values(c, &pest_param::value, s.start_values);
  return 0;
}

// Observation rows come first, then prior rows, with one column per adjustable parameter. The file
// is created anew in the working directory at each call, so it holds the latest Jacobian.
int write_jacobian_file(const slm_engine &e) {
  std::FILE *f = std::fopen("jac.txt", "w");
  if (f == nullptr) {
    raise_explained("Error: unable to create the Jacobian file jac.txt.\n");
    return 1;
  }
  for (int i = 1; i <= e.c.num_obs + e.c.num_prior; i++) {
    for (int j = 1; j <= e.c.num_adjustable; j++) std::fprintf(f, "%lf\t", e.s.jacobian[i][j]);
    std::fprintf(f, "\n");
  }
  // The error flag has to be read while the stream is open. fclose stands first in the next
  // condition so that it runs even after a failed write, and it also reports data that could not
  // be flushed.
  const bool written = std::ferror(f) == 0;
  if (std::fclose(f) != 0 || !written) {
    raise_explained("Error: unable to write the Jacobian file jac.txt.\n");
    return 1;
  }
  return 0;
}

// Steps 15 to 18: the Jacobian with its sensitivities and files.
int jacobian_phase(slm_engine &e) {
  pest_control &c = e.c;
  slm_state &s = e.s;
  // Both headers go out before calc_jacobian is given the call counter, so the number shown leaves
  // out the runs for this Jacobian.
  print_iteration_header(c, s.iteration_count, s.model_calls, e.measurement_phi, e.prior_phi,
                         s.phi);
  write_iteration_header(c, e.rec, s.iteration_count, s.model_calls, e.measurement_phi, e.prior_phi,
                         s.phi);
  int status = calc_jacobian(c, s.adjustable, s.jacobian, &s.model_calls, s.three_point_switched,
                             e.instructions, s.iteration_count, &s.cycle_position, e.mode_text);
  if (status != 0) return status;
  // Gives the statistics a full matrix from the first iteration on; later copies follow only when
  // phi reaches a new low.
  if (s.iteration_count == 1)
    copy_rows(s.jacobian, s.saved_jacobian, c.num_obs + c.num_prior, c.num_adjustable);
  calc_composite_sensitivity(c, s.jacobian, s.prior_matrix, e.rec);
  status =
      write_sensitivity_file(c, s.jacobian, s.prior_matrix, e.names, s.iteration_count, e.sen, 0);
  if (status != 0) return status;
  // A local search of a global search leaves no Jacobian file.
  return e.trail != nullptr ? 0 : write_jacobian_file(e);
}

// Step 24: the relative parameter changes of the iteration.
void end_iteration(slm_engine &e) {
  pest_control &c = e.c;
  slm_state &s = e.s;
  // From here the count names the next iteration, and it goes into the restart file in that form.
  s.iteration_count++;
  s.max_rel_change = 0.0;
  for (int k = 1; k <= c.num_adjustable; k++) {
    const pest_param &p = c.params[s.adjustable[k]];
    // The two forms differ for a log parameter: a move from 10 to 100 is a relative change of 9 in
    // linear values, but of 1 in held values, where it runs from 1 to 2.
    const bool held = e.trail != nullptr && e.trail->held_change;
    const double old_value = held ? s.start_values[k] : p.linear(s.start_values[k]);
    const double new_value = held ? p.value : p.linear(p.value);
    double change = 0.0;
    if (old_value != 0.0)
      change = std::fabs((old_value - new_value) / old_value);
    else if (new_value != 0.0)
      change = std::numeric_limits<double>::infinity();  // a move away from 0
    if (change > s.max_rel_change) s.max_rel_change = change;
    // Overwritten in each pass, so it ends as the change of the last adjustable parameter.
    s.last_rel_change = change;
  }
  // Counts small iterations in a row: a largest change equal to or above rel_param_stop sets the
  // count back to 0.
  if (c.rel_param_stop > s.max_rel_change)
    s.small_change_count++;
  else
    s.small_change_count = 0;
}

// Steps 7 to 26, iteration after iteration.
ending iterate(slm_engine &e, bool restart, int *status) {
  pest_control &c = e.c;
  slm_state &s = e.s;
  for (;;) {
    if (restart && s.iteration_count == 0) {
      *status = read_restart_file(s, c, e.names);
      if (*status != 0) return ending::failed;
      std::fprintf(e.rec, "\n\n                             .....RESTART.....\n\n");
      slm_phi(e, 1);  // the parts of the restored phi
      // A file left by a run that ended in its final run: that run follows.
      if (s.iteration_count > c.max_iterations) return ending::limit;
    }
    // This must precede the tests below, because it enters the phi of the last accepted try in
    // phi_history and lowest_phi, which test_termination receives.
    if ((*status = start_iteration(e)) != 0) return ending::failed;
    if (c.max_iterations != -1) {
      int stop = 0;
      test_termination(e.rec, s.iteration_count, s.lowest_phi_index, s.small_change_count,
                       s.phi_history, s.lowest_phi, s.phi, c, &stop, s.model_calls);
      if (stop != 0) return ending::termination;
    }
    if (e.trail != nullptr && s.iteration_count > 1) {
      int near = 0;
      // count_at_entry is passed instead of *count because start_iteration has just appended the
      // current vector, which would otherwise be among the vectors to compare with.
      near_previous_endpoint(e.trail->count_at_entry, e.trail->table, c, &near);
      if (near != 0) return ending::termination;
    }
    if ((*status = jacobian_phase(e)) != 0) return ending::failed;
    // A limit of -1 asks for the Jacobian alone, so no lambda is tried and the parameters stay
    // where they are.
    if (c.max_iterations >= 0 && (*status = slm_lambda_search(e)) != 0) return ending::failed;
    end_iteration(e);
    if (c.restart_text == "restart" && c.max_iterations > 0 &&
        (*status = write_restart_file(s, c, e.names)) != 0)
      return ending::failed;
    // With a limit of 5, the count is 6 after the fifth iteration and the loop ends. all_frozen,
    // set by the lambda search when no parameter can move, ends it earlier.
    if (s.iteration_count <= c.max_iterations && s.all_frozen == 0) continue;
    return c.max_iterations == -1 ? ending::jacobian_only : ending::limit;
  }
}

void final_run_lines(std::FILE *rec) {
  std::fprintf(rec, "The model has been run one final time using best parameters.\n");
  std::fprintf(rec, "Thus all model input files contain best parameter values, and model\n");
  std::fprintf(rec, "output files contain model results based on these parameters.\n");
}

// best_values covers tied and fixed parameters as well, so the tied values need no recomputing
// here.
void use_best_values(slm_engine &e) {
  for (int i = 1; i <= e.c.num_params; i++) e.c.params[i].value = e.s.best_values[i];
}

// Step 27: the stop of a termination test.
int final_after_termination(slm_engine &e) {
  std::remove(e.names.rst.c_str());
  use_best_values(e);
  std::printf("\nRunning model one last time with best parameters...\n\n\n");
  std::fprintf(e.rec, "\n");
  final_run_lines(e.rec);
  std::fprintf(e.rec, "\n\n");
  if (write_parameter_file(e.par, e.c, e.s.best_values) != 0) return 1;
  // Run type 0 refreshes computed_base and s.phi for the best values, and statistics then works
  // with that phi. The run is counted, and the stop file is not checked.
  return slm_evaluate(e, 0, true, false);
}

// Steps 28 and 29: the iteration limit, or every parameter at its limits.
int final_after_limit(slm_engine &e) {
  pest_control &c = e.c;
  slm_state &s = e.s;
  // The last accepted try has not passed through start_iteration, so a new low from the final
  // iteration has to be caught here.
  if (s.phi < s.lowest_phi) {
    s.lowest_phi = s.phi;
    for (int i = 1; i <= c.num_params; i++) s.best_values[i] = c.params[i].value;
    copy_rows(s.jacobian, s.saved_jacobian, c.num_obs + c.num_prior, c.num_adjustable);
  }
  std::remove(e.names.rst.c_str());
  std::printf("\nRunning model one last time with best parameters...\n\n\n");
  if (s.all_frozen == 0) {
    std::fprintf(e.rec,
                 "Optimization complete: Maximum number of optimization iterations "
                 "completed.\n");
    std::fprintf(e.rec, "Total Model Calls:\t%d\n", s.model_calls);
    std::fprintf(e.rec, "\n");
    final_run_lines(e.rec);
    std::fprintf(e.rec, "\n\n");
  }
  if (write_parameter_file(e.par, c, s.best_values) != 0) return 1;
  use_best_values(e);
  // Not counted, so the total printed before this run and the one printed after it in the
  // all_frozen case both leave the final run out.
  const int status = slm_evaluate(e, 0, false, false);
  if (status != 0) return status;
  if (s.all_frozen == 1) {
    char total[60];
    std::snprintf(total, sizeof total, "Total Model Calls:\t%d\n", s.model_calls);
    print_both(e.rec, "Optimisation complete: all parameters at their limits.\n");
    print_both(e.rec, total);
    std::fprintf(e.rec, "\n");
    final_run_lines(e.rec);
    std::fprintf(e.rec, "\n\n");
  }
  return 0;
}

// Step 30: the final sensitivities and the statistics; the singular flag.
int statistics(slm_engine &e) {
  pest_control &c = e.c;
  slm_state &s = e.s;
  const int n = c.num_adjustable;
  // With -1 neither final routine runs, so the Jacobian just computed is put where the calls below
  // read it.
  if (c.max_iterations == -1) copy_rows(s.jacobian, s.saved_jacobian, c.num_obs + c.num_prior, n);
  write_sensitivity_file(c, s.saved_jacobian, s.prior_matrix, e.names, s.iteration_count, e.sen, 1);
  int singular = 0;
  calc_covariance(s.saved_jacobian, s.weight_matrix, s.phi, s.covariance, c, &singular);
  // A singular result skips correlations and eigenvalues; the flag goes back to slm_run, which
  // hands it to write_optimisation_results.
  if (singular != 0) return singular;
  calc_correlation(s.covariance, s.correlation, c);
  // jacobi works on a copy, which keeps s.covariance intact for the results written afterwards.
  matrix work(1, n, 1, n);
  copy_rows(s.covariance, work, n, n);
  int rotations = 0;
  jacobi(work, n, s.eigenvalues, s.eigenvectors, &rotations);
  eigen_sort(s.eigenvalues, s.eigenvectors, n);
  return 0;
}

}  // namespace

// fputs takes the text literally, so a percent sign needs no escaping, and no newline is added.
void print_both(std::FILE *rec, const char *text) {
  std::fputs(text, stdout);
  std::fputs(text, rec);
}

void slm_phi(slm_engine &e, int run_type) {
  calc_group_phi(e.c, run_type, &e.measurement_phi);
  // Cleared first so that a case without prior items adds nothing: parts of 12.5 and 0 give a phi
  // of 12.5. No model is run here.
  e.prior_phi = 0.0;
  if (e.c.num_prior > 0) calc_prior_phi(e.c, e.s.prior_matrix, &e.prior_phi);
  e.s.phi = e.measurement_phi + e.prior_phi;
}

int slm_evaluate(slm_engine &e, int run_type, bool counted, bool check_stop) {
  const int status = evaluate_toolbox_model(e.c, e.mode_text, &pest_param::value, run_type,
                                            e.instructions, check_stop);
  // A failed run is counted too, but s.phi and its parts then keep their earlier values.
  if (counted) e.s.model_calls++;
  if (status != 0) return status;
  slm_phi(e, run_type);
  return 0;
}

void record_trail_vector(slm_engine &e) {
  slm_trail &t = *e.trail;
  if (*t.count >= t.capacity) return;  // a full table keeps what it holds
  // The count belongs to the driver and is raised through the pointer: 4 columns in use become 5,
  // and the vector goes into column 5. The test above keeps the column within capacity.
  const int column = ++*t.count;
  // Every row, tied and fixed parameters too: the distances read them all.
  for (int i = 1; i <= e.c.num_params; i++) t.table[i][column] = e.c.params[i].value;
  if (t.objective != nullptr) t.objective[1][column] = e.s.phi;
}

int slm_optimise(int argc, char **argv, pest_control &control, const case_file_names &names,
                 std::FILE *rec, std::FILE *sen, std::FILE *, std::FILE *par, toolbox_slots &,
                 toolbox_slots &instructions) {
  // The trail is not listed and stays null, so this route appends no vectors, writes jac.txt and
  // measures parameter changes on linear values.
  slm_engine e{control, names, rec, sen, par, instructions, argv[1], slm_state{}};
  return slm_run(e, argc, argv);
}

int slm_run(slm_engine &e, int argc, char **argv) {
  pest_control &control = e.c;
  // Has to come before set_up, which writes into the arrays of the state.
  setup_slm_state(e.s, control);
  set_up(e);
  // Without iterations there is no restart file to resume from.
  const bool restart = argc > 3 && std::strcmp(argv[3], "/r") == 0 && control.max_iterations != 0;
  // With max_iterations at 0 this run is the whole calculation, and control then passes straight
  // to the results.
  if (!restart) {
    const int status = initial_evaluation(e);
    if (status != 0) return status;
  }
  int singular = 0;
  if (control.max_iterations != 0) {
    int status = 0;
    const ending end = iterate(e, restart, &status);
    // A failure returns before the results are written. The ending jacobian_only matches none of
    // these three tests and goes on to the statistics.
    if (end == ending::failed) return status;
    if (end == ending::termination) status = final_after_termination(e);
    if (end == ending::limit) status = final_after_limit(e);
    if (status != 0) return status;
    singular = statistics(e);
  }
  write_optimisation_results(e.rec, e.s.phi, e.s.covariance, e.s.correlation, e.s.eigenvectors,
                             e.s.eigenvalues, control, singular, e.s.prior_matrix);
  return 0;
}
