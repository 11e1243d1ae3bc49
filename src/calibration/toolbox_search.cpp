// The objective of the toolbox by observation group and its prior part, the
// list of adjustable parameters, and the three rules that steer the
// optimisation: when it stops, when a lambda search stops and which try it
// keeps, and how lambda moves between tries.
// Exports: calc_group_phi, calc_prior_phi, list_adjustable_params,
// test_termination, test_lambda_end, adjust_lambda.
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <string>

#include "calibration/toolbox.h"

namespace {

constexpr double zero_phi = 1e-30;   // an objective at or below is zero
constexpr double usable_phi = 1e30;  // a try above is not a candidate

// The try with the smallest usable phi, the later one on ties; 0 when none.
int lowest_try(const double *lambda_phis, int tries) {
  int best = 0;
  for (int i = 1; i <= tries; i++) {
    const double p = lambda_phis[i];
    if (!(p <= usable_phi)) continue;  // also refuses a phi that is not a number
    if (best == 0 || p <= lambda_phis[best]) best = i;
  }
  return best;
}

// printf-style text of one message line.
std::string text(const char *format, ...) __attribute__((format(printf, 1, 2)));
std::string text(const char *format, ...) {
  char line[200];
  va_list args;
  va_start(args, format);
  std::vsnprintf(line, sizeof line, format, args);
  va_end(args);
  return line;
}

// A stop message on the console and in the record file, each with the total.
void stop_message(std::FILE *rec, int model_calls, const std::string &first,
                  const std::string &second) {
  for (std::FILE *f : {stdout, rec}) {
    if (f == nullptr) continue;
    std::fprintf(f, "%s%sTotal Model Calls:\t%d\n", first.c_str(), second.c_str(), model_calls);
  }
}

// A lambda message on the console and in the record file.
void lambda_message(std::FILE *rec, const std::string &message) {
  std::fputs(message.c_str(), stdout);
  if (rec != nullptr) std::fputs(message.c_str(), rec);
}

}  // namespace

int calc_group_phi(pest_control &c, int run_type, double *phi) {
  for (int g = 1; g <= c.num_obs_groups; g++) {
    pest_obs_group &group = c.obs_groups[g];
    group.phi_contribution = 0.0;
    if (run_type != 0 && run_type != 1) continue;
    for (int i = 1; i <= c.num_obs; i++) {
      const pest_obs &o = c.obs[i];
      if (o.group != group.name) continue;
      const double computed = run_type == 0 ? o.computed_base : o.computed_trial;
      const double t = o.weight * (o.measured - computed);
      group.phi_contribution += t * t;
    }
  }
  *phi = 0.0;
  for (int g = 1; g <= c.num_obs_groups; g++) *phi += c.obs_groups[g].phi_contribution;
  return 0;
}

int calc_prior_phi(pest_control &c, double **prior_matrix, double *prior_phi) {
  *prior_phi = 0.0;
  int k = 0;
  dvector x(c.num_adjustable);
  for (int i = 1; i <= c.num_params; i++)
    if (c.params[i].is_adjustable()) x[++k] = c.params[i].value;
  for (int p = 1; p <= c.num_prior; p++) {
    const pest_prior &item = c.prior[p];
    double computed = 0.0;
    for (int j = 1; j <= c.num_adjustable; j++) computed += prior_matrix[p][j] * x[j];
    const double t = item.weight * (item.prior_value - computed);
    for (int g = 1; g <= c.num_obs_groups; g++) {
      if (c.obs_groups[g].name != item.group) continue;
      c.obs_groups[g].phi_contribution += t * t;
      *prior_phi += t * t;
      break;
    }
  }
  return 0;
}

int list_adjustable_params(const pest_control &c, int *list) {
  int k = 0;
  for (int i = 1; i <= c.num_params; i++)
    if (c.params[i].is_adjustable()) list[++k] = i;
  return 0;
}

int test_termination(std::FILE *rec, int iteration_count, int lowest_phi_index,
                     int small_change_count, const double *phi_history, double lowest_phi,
                     double phi, const pest_control &c, int *stop, int model_calls) {
  *stop = 1;
  if (std::fabs(phi) <= zero_phi) {
    stop_message(rec, model_calls, "Optimization complete: the objective function equals zero\n",
                 "");
    return 0;
  }
  int close = 0;
  for (int i = 1; i <= iteration_count; i++)
    if ((phi_history[i] - lowest_phi) / phi_history[i] <= c.phi_reduction_stop) close++;
  if (close >= c.num_phi_stop) {
    stop_message(
        rec, model_calls,
        text("Optimization complete: the  %d lowest phi's are within a relative distance\n",
             c.num_phi_stop),
        text("                       of each other of %lf\n", c.phi_reduction_stop));
    return 0;
  }
  if (iteration_count - lowest_phi_index > c.num_no_reduction) {
    stop_message(rec, model_calls,
                 text("Optimization complete:   %d optimization iterations have elapsed since "
                      "lowest\n",
                      c.num_no_reduction),
                 "                       phi was achieved.\n");
    return 0;
  }
  if (small_change_count >= c.num_rel_param_stop) {
    stop_message(
        rec, model_calls,
        text("Optimization complete: relative parameter change less than %lf\n", c.rel_param_stop),
        text("                       over %d successive iterations.\n", c.num_rel_param_stop));
    return 0;
  }
  *stop = 0;
  return 0;
}

int test_lambda_end(std::FILE *rec, double phi_start, int tries, const double *lambda_phis,
                    const pest_control &c, int *chosen) {
  const int t = tries;
  // A rule that ends the search keeps the lowest try; with none usable it
  // says so by -1, and the caller keeps the iteration's start.
  const auto end_with_lowest = [&](const std::string &message) {
    lambda_message(rec, message);
    const int lowest = lowest_try(lambda_phis, t);
    *chosen = lowest > 0 ? lowest : -1;
  };
  if (t == c.num_lambdas) {
    end_with_lowest(
        text("No more lambdas: allowed lambdas per iteration =  %d\n\n", c.num_lambdas));
    return 0;
  }
  for (int i = 1; i <= t; i++) {
    if (c.phi_ratio_sufficient * phi_start >= lambda_phis[i]) {
      lambda_message(rec, text("No more lambdas: phi is less than %lf of starting phi\n\n",
                               c.phi_ratio_sufficient));
      *chosen = i;
      return 0;
    }
  }
  if (t >= 2 && lambda_phis[t] > lambda_phis[t - 1]) {
    if (t > 2) end_with_lowest("No more lambdas: phi rising\n\n");
    return 0;  // at the second try the lambda turns instead
  }
  if (t >= 2 && c.phi_reduction_lambda >= 1.0 - lambda_phis[t] / lambda_phis[t - 1])
    end_with_lowest(
        text("No more lambdas: relative phi reduction between lambdas less than %lf\n\n",
             c.phi_reduction_lambda));
  return 0;
}

int adjust_lambda(double lambda_start, double *previous_lambda, int *lambda_reversed, double phi,
                  const double *lambda_phis, int tries, pest_control &c) {
  const double r = c.lambda_factor;
  const double lambda = c.lambda_initial;
  // Keeps the direction of the last change.
  const auto keep_direction = [&] {
    c.lambda_initial = *previous_lambda > lambda ? lambda / r : lambda * r;
    *previous_lambda = lambda;
  };
  if (tries == 1) {
    *previous_lambda = lambda;
    c.lambda_initial = lambda / r;
  } else if (lambda_phis[tries - 1] > phi) {
    keep_direction();
  } else if (lambda_start >= *previous_lambda && lambda_start > lambda) {
    // The search went below the start and got worse: it turns upward.
    *previous_lambda = lambda;
    *lambda_reversed = 1;
    c.lambda_initial = lambda_start * r;
  } else {
    keep_direction();
  }
  return 0;
}
