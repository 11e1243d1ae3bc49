// The lambda search of one toolbox iteration: a bounded Marquardt step per
// lambda, a model run per try, the secant update, the end of the search, and
// the acceptance of the chosen try (or the iteration's start, or the best
// point so far).
// Exports: slm_lambda_search.
#include <cstdio>

#include "calibration/slm_engine.h"

namespace {

void restore_start_values(slm_engine &e) {
  for (int k = 1; k <= e.c.num_adjustable; k++)
    e.c.params[e.s.adjustable[k]].value = e.s.start_values[k];
  set_tied_values(e.c);
}

void set_trial_values(pest_control &c, const double *values) {
  for (int i = 1; i <= c.num_obs; i++) c.obs[i].computed_trial = values[i];
}

// The iteration's start again: its values, its outputs and its phi.
void back_to_start(slm_engine &e) {
  restore_start_values(e);
  for (int i = 1; i <= e.c.num_obs; i++) e.c.obs[i].computed_trial = e.c.obs[i].computed_base;
  slm_phi(e, 1);
  e.s.phi = e.s.phi_start;
}

// Steps a to e of one try; false when every parameter is frozen or
// insensitive, so no run was made.
bool make_try(slm_engine &e, int *status) {
  pest_control &c = e.c;
  slm_state &s = e.s;
  if (c.num_insensitive == 0) {
    calc_upgrade_vector(s.jacobian, s.prior_matrix, s.weight_matrix, c, s.upgrade_vector);
    upgrade_length_factor(s.jacobian, s.prior_matrix, s.weight_matrix, c, s.upgrade_vector);
  }
  calc_upgrade_bounded(s.jacobian, s.prior_matrix, s.weight_matrix, c, s.upgrade_vector,
                       s.adjustable, e.rec);
  if (c.num_frozen + c.num_insensitive == c.num_adjustable) return false;
  char line[80];
  std::snprintf(line, sizeof line, "\tLambda = %E ----->\n", c.lambda_initial);
  print_both(e.rec, "\n");
  print_both(e.rec, line);
  print_both(e.rec, "\trunning model ...\n");
  *status = slm_evaluate(e, 1, true, true);
  return true;
}

// Records try `t` and reports its phi.
void record_try(slm_engine &e, int t, double *best_phi) {
  pest_control &c = e.c;
  slm_state &s = e.s;
  s.lambda_phis[t] = s.phi;
  s.lambda_values[t] = c.lambda_initial;
  for (int i = 1; i <= c.num_obs; i++) s.trial_obs_values[i][t] = c.obs[i].computed_trial;
  for (int k = 1; k <= c.num_adjustable; k++) s.trial_upgrades[t][k] = s.upgrade_vector[k];
  if (s.phi < *best_phi) {
    *best_phi = s.phi;
    for (int i = 1; i <= c.num_obs; i++) s.iteration_best_obs[i] = c.obs[i].computed_trial;
  }
  char line[120];
  std::snprintf(line, sizeof line, "\tPhi =\t%E\t\t(%E of starting phi)\n", s.phi,
                s.phi / s.phi_start);
  print_both(e.rec, line);
  print_both(e.rec, "\n");
}

void undo_try(slm_engine &e) {
  for (int k = 1; k <= e.c.num_adjustable; k++) {
    pest_param &p = e.c.params[e.s.adjustable[k]];
    p.value -= e.s.upgrade_vector[k];
    if (p.value < p.upper_bound) p.at_upper = 0;
    if (p.value > p.lower_bound) p.at_lower = 0;
  }
  set_tied_values(e.c);
}

// Acceptance of try `chosen` after `tries` tries that began at lambda l0.
void accept(slm_engine &e, int chosen, int tries, double l0) {
  pest_control &c = e.c;
  slm_state &s = e.s;
  const bool worse = s.lambda_phis[chosen] > s.phi_start;
  if (s.iteration_count == 1 && worse && s.has_switch_group == 1) {
    // The first iteration found nothing better: it is done again at the
    // same point with three-point derivatives.
    s.three_point_switched = 1;
    c.lambda_initial = s.lambda_values[1];
    restore_start_values(e);
    set_trial_values(c, s.iteration_best_obs);
    slm_phi(e, 1);
    s.phi = s.phi_start;
    s.lambda_reversed = 0;
    return;
  }
  if (s.three_point_switched == 0 && s.has_switch_group == 1 && s.iteration_count > 1 && worse) {
    for (int i = 1; i <= c.num_params; i++) c.params[i].value = s.best_values[i];
    set_trial_values(c, s.best_obs_values);
  } else {
    for (int k = 1; k <= c.num_adjustable; k++)
      c.params[s.adjustable[k]].value = s.start_values[k] + s.trial_upgrades[chosen][k];
    set_tied_values(c);
    // The chosen try's own outputs, also when another try tied its phi.
    for (int i = 1; i <= c.num_obs; i++) c.obs[i].computed_trial = s.trial_obs_values[i][chosen];
  }
  slm_phi(e, 1);
  if (s.lambda_reversed == 1)
    c.lambda_initial = s.lambda_values[chosen];
  else
    adjust_lambda(l0, &s.previous_lambda, &s.lambda_reversed, s.phi, s.lambda_phis, tries, c);
  s.lambda_reversed = 0;
}

// No try gave a usable phi: the iteration keeps its start, and the next one
// tries shorter steps.
void keep_start(slm_engine &e, double l0) {
  back_to_start(e);
  e.c.lambda_initial = l0 * e.c.lambda_factor;
  e.s.lambda_reversed = 0;
  print_both(
      e.rec,
      "No lambda gave a usable objective function value: the parameters keep the values they "
      "had at the start of this iteration.\n\n");
}

void write_value_lines(slm_engine &e) {
  std::fprintf(e.rec, "      Current parameter values                 Previous parameter values\n");
  for (int i = 1; i <= e.c.num_params; i++) {
    const pest_param &p = e.c.params[i];
    std::fprintf(e.rec, "      %s             %s                %s               %s\n",
                 p.name.c_str(), value_text(p.linear(p.value), 10).c_str(), p.name.c_str(),
                 value_text(p.linear(p.prev_value)).c_str());
  }
  std::fprintf(e.rec, "\n");
}

}  // namespace

int slm_lambda_search(slm_engine &e) {
  pest_control &c = e.c;
  slm_state &s = e.s;
  const double l0 = c.lambda_initial;
  s.previous_lambda = l0;
  for (int i = 1; i <= c.num_obs; i++) s.iteration_best_obs[i] = c.obs[i].computed_base;
  double best_phi = s.phi;
  int tries = 0;
  int chosen = 0;
  while (tries < c.num_lambdas) {
    int status = 0;
    if (!make_try(e, &status)) {
      s.all_frozen = 1;
      if (tries > 0) back_to_start(e);  // the earlier tries were undone
      return 0;
    }
    if (status != 0) return status;
    if (s.iteration_count > 1 && c.slm_switch == 1 &&
        (c.full_update_flag == 0 || c.full_update_threshold > c.phi_ratio))
      broyden_update(c, s.jacobian, s.prior_matrix);
    record_try(e, ++tries, &best_phi);
    test_lambda_end(e.rec, s.phi_start, tries, s.lambda_phis, c, &chosen);
    if (chosen != 0) break;
    undo_try(e);
    adjust_lambda(l0, &s.previous_lambda, &s.lambda_reversed, s.phi, s.lambda_phis, tries, c);
  }
  if (chosen <= 0) {
    keep_start(e, l0);
    return 0;
  }
  accept(e, chosen, tries, l0);
  write_value_lines(e);
  return 0;
}
