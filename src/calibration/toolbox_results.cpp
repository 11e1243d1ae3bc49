// The optimisation results of the toolbox's record file (estimates with their
// 95 percent confidence limits, tied and fixed parameters, observation and
// prior residuals, the objective and the statistical matrices) and the
// two-sided 95 percent Student t values.
// Exports: write_optimisation_results, student_t95.
#include <cmath>
#include <cstdio>

#include "calibration/toolbox.h"

namespace {

// Writes the closing section of the record file: estimates, tied and fixed values, residuals, phi
// by group, then the matrices. write_optimisation_results decides once whether statistics exist;
// if so, confidence_block and matrix_block read the matrices, otherwise estimates_block and a
// printed reason take their place. Matrices are one-based by position among the adjustable
// parameters, so the loops over the control file's parameters carry a second counter. The control
// data is only read, so computed values and group contributions must be in place beforehand.
constexpr double small_magnitude = 1e-4;  // written in exponent form at or below

void confidence_block(std::FILE *rec, const pest_control &c, double **covariance) {
  const int dof = c.num_prior + c.num_obs - c.num_adjustable;
  double t = 0.0;
  // student_t95 gives no value for one degree of freedom, so it is set here. Below 1 it leaves t
  // untouched, and the starting 0.0 makes both limits equal the estimate.
  if (dof == 1)
    t = 12.706;
  else
    student_t95(dof, &t);
  std::fprintf(rec, "Adjustable Parameters ----->\n");
  std::fprintf(rec, "\n");
  std::fprintf(rec, "Parameter        Estimated         95 percent confidence limits\n");
  std::fprintf(rec, "                 value             lower limit       upper limit\n");
  int k = 0;
  for (int i = 1; i <= c.num_params; i++) {
    const pest_param &p = c.params[i];
    if (!p.is_adjustable()) continue;
    k++;
    // k counts adjustable parameters alone: in the order adjustable, fixed, adjustable, the third
    // reads covariance[2][2]. The limits are formed on the value as held and pass through linear()
    // last, so they need not lie evenly about the estimate.
    const double s = std::sqrt(covariance[k][k]);
    std::fprintf(rec, "%s              %s         %s        %s\n", p.name.c_str(),
                 value_text(p.linear(p.value), 10).c_str(),
                 value_text(p.linear(p.value - t * s), 10).c_str(),
                 value_text(p.linear(p.value + t * s), 10).c_str());
  }
  std::fprintf(rec, "\n");
  std::fprintf(rec,
               "Note: confidence limits provide only an indication of parameter uncertainty.\n");
  std::fprintf(rec, "      They rely on a linearity assumption which  may not extend as far in\n");
  std::fprintf(rec, "      parameter space as the confidence limits themselves.\n\n\n");
}

void estimates_block(std::FILE *rec, const pest_control &c) {
  std::fprintf(rec, "Adjustable Parameters ----->\n");
  std::fprintf(rec, "\n");
  std::fprintf(rec, "Parameter        Estimated\n");
  std::fprintf(rec, "                 value\n");
  for (int i = 1; i <= c.num_params; i++) {
    const pest_param &p = c.params[i];
    if (p.is_adjustable())
      std::fprintf(rec, "%s              %s\n", p.name.c_str(),
                   value_text(p.linear(p.value), 10).c_str());
  }
  std::fprintf(rec, "\n\n\n");
}

// The counts decide whether a heading appears, the transform text picks the rows, so the two have
// to agree. Values are printed as stored, without the linear() step of the adjustable ones.
void held_params_block(std::FILE *rec, const pest_control &c) {
  if (c.num_tied > 0) {
    std::fprintf(rec, "Tied parameters ----->\n\n");
    for (int i = 1; i <= c.num_params; i++)
      if (c.params[i].transform == "tied")
        std::fprintf(rec, "%s              %s\n", c.params[i].name.c_str(),
                     value_text(c.params[i].value, 10).c_str());
    std::fprintf(rec, "\n\n");
  }
  if (c.num_fixed > 0) {
    std::fprintf(rec, "Fixed parameters ----->\n\n");
    std::fprintf(rec, "Parameter        Fixed value\n");
    for (int i = 1; i <= c.num_params; i++)
      if (c.params[i].transform == "fixed")
        std::fprintf(rec, "%s              %s\n", c.params[i].name.c_str(),
                     value_text(c.params[i].value, 10).c_str());
    std::fprintf(rec, "\n\n");
  }
}

// A residual is the given value minus the calculated one: 5.0 measured against 3.0 calculated
// gives 2.0. The weight is printed beside it, not multiplied in.
void residual_blocks(std::FILE *rec, const pest_control &c, double **prior_matrix) {
  std::fprintf(rec, "Observations ----->\n");
  std::fprintf(rec, "\n");
  std::fprintf(rec,
               "Observation            Measured       Calculated     Residual       Weight     "
               "Group\n");
  std::fprintf(rec, "                       value          value\n");
  for (int i = 1; i <= c.num_obs; i++) {
    const pest_obs &o = c.obs[i];
    std::fprintf(rec, "%s\t\t%.20lf\t%.20lf\t%.20lf\t%lf\t%s\n", o.name.c_str(), o.measured,
                 o.computed_base, o.measured - o.computed_base, o.weight, o.group.c_str());
  }
  std::fprintf(rec, "\n");
  std::fprintf(rec, "\n");
  if (c.num_prior <= 0) return;
  // The prior equations act on the held values, hence no linear() here. x is sized by
  // num_adjustable, which must match the number of parameters that is_adjustable() accepts.
  dvector x(c.num_adjustable);
  dvector calculated(c.num_prior);
  int k = 0;
  for (int i = 1; i <= c.num_params; i++)
    if (c.params[i].is_adjustable()) x[++k] = c.params[i].value;
  mat_vec_mult(prior_matrix, c.num_prior, c.num_adjustable, x, calculated);
  std::fprintf(rec, "Prior information ----->\n");
  std::fprintf(rec, "\n");
  std::fprintf(rec,
               "Prior                  Provided       Calculated     Residual       Weight     "
               "Group\n");
  std::fprintf(rec, "information            value          value\n");
  for (int i = 1; i <= c.num_prior; i++) {
    const pest_prior &p = c.prior[i];
    std::fprintf(rec, "%s\t\t%.20lf\t%.20lf\t%.20lf\t%lf\t%s\n", p.label.c_str(), p.prior_value,
                 calculated[i], p.prior_value - calculated[i], p.weight, p.group.c_str());
  }
  std::fprintf(rec, "\n");
  std::fprintf(rec, "\n");
}

// A matrix by adjustable parameters; the last parameter of the control file
// closes each row.
void matrix_block(std::FILE *rec, const pest_control &c, const char *title, double **m,
                  bool small_in_exponent) {
  // The newline normally comes with the control file's last parameter. When that one is not
  // adjustable the loops skip it, and without this flag the header and rows would run together on
  // one line.
  const bool last_adjustable = c.num_params > 0 && c.params[c.num_params].is_adjustable();
  std::fprintf(rec, "%s", title);
  std::fprintf(rec, "\t\t");
  for (int i = 1; i <= c.num_params; i++)
    if (c.params[i].is_adjustable())
      std::fprintf(rec, "%s%s", c.params[i].name.c_str(), i == c.num_params ? "\n" : "\t");
  if (!last_adjustable) std::fprintf(rec, "\n");
  int row = 0;
  for (int i = 1; i <= c.num_params; i++) {
    if (!c.params[i].is_adjustable()) continue;
    row++;
    std::fprintf(rec, "%s\t", c.params[i].name.c_str());
    int col = 0;
    for (int j = 1; j <= c.num_params; j++) {
      if (!c.params[j].is_adjustable()) continue;
      col++;
      const double v = m[row][col];
      // Six decimals would cut 0.00001234 to 0.000012; the exponent form gives 1.2340E-05. The
      // negated comparison sends a value that is not a number the same way.
      const bool exponent = small_in_exponent && !(std::fabs(v) > small_magnitude);
      std::fprintf(rec, exponent ? "%.4E" : "%lf", v);
      std::fprintf(rec, "%s", j == c.num_params ? "\n" : "\t");
    }
    if (!last_adjustable) std::fprintf(rec, "\n");
  }
  std::fprintf(rec, "\n");
  std::fprintf(rec, "\n");
}

// Why the statistics of a completed optimisation cannot be given.
void undetermined_reason(std::FILE *rec, int singular, const char *end) {
  // Stays null when singular is 0, as when only max_iterations == 0 made the results undetermined;
  // nothing is written then and the caller prints that reason itself.
  const char *reason = nullptr;
  if (singular == stats_singular)
    reason = "Normal matrix nearly singular; cannot be inverted.";
  else if (singular == stats_no_freedom)
    reason =
        "No more observations and prior information with non-zero weight than adjustable "
        "parameters.";
  else if (singular == stats_zero_objective)
    reason = "The objective function is zero; the residual variance cannot be estimated.";
  if (reason != nullptr) std::fprintf(rec, "%s%s", reason, end);
}

}  // namespace

void student_t95(int degrees_of_freedom, double *result) {
  // Indexed directly by the degrees of freedom; elements 0 and 1 are fillers that the n >= 2 test
  // keeps from being returned.
  static constexpr double table[31] = {0,     0,     4.303, 3.182, 2.776, 2.571, 2.447, 2.365,
                                       2.306, 2.262, 2.228, 2.201, 2.179, 2.160, 2.145, 2.131,
                                       2.120, 2.110, 2.101, 2.093, 2.086, 2.080, 2.074, 2.069,
                                       2.064, 2.060, 2.056, 2.052, 2.048, 2.045, 2.042};
  // Support points for interpolation above 30. The first repeats table[30], so the two ranges join
  // without a jump.
  static constexpr struct {
    double dof;
    double t;
  } anchors[] = {{30, 2.042}, {40, 2.021}, {60, 2.000}, {120, 1.980}, {9999999, 1.960}};
  const int n = degrees_of_freedom;
  if (n >= 2 && n <= 30) {
    *result = table[n];
    return;
  }
  // The 5 is the number of anchors and has to follow any change to that list. When no interval
  // matches, *result keeps what the caller put there.
  for (int a = 0; a + 1 < 5; a++) {
    if (n > anchors[a].dof && n <= anchors[a + 1].dof) {
      // For n = 50 the interval is 40 to 60, so f = 10 / 20 = 0.5 and the result is 2.021 + 0.5 *
      // (2.000 - 2.021) = 2.0105.
      const double f = (n - anchors[a].dof) / (anchors[a + 1].dof - anchors[a].dof);
      *result = anchors[a].t + f * (anchors[a + 1].t - anchors[a].t);
      return;
    }
  }
}

int write_optimisation_results(std::FILE *rec, double phi, double **covariance,
                               double **correlation, double **eigenvectors, double *eigenvalues,
                               const pest_control &c, int singular, double **prior_matrix) {
  // The covariance, correlation and eigenvector arguments are read only when this is false. Both
  // conditions can hold together, and then both reasons are printed.
  const bool undetermined = singular != 0 || c.max_iterations == 0;
  std::fprintf(rec, "\n\n");
  std::fprintf(rec, "                            OPTIMISATION RESULTS\n");
  std::fprintf(rec, "\n\n");
  if (undetermined) {
    std::fprintf(rec,
                 "Covariance matrix and parameter confidence intervals cannot be determined:\n");
    undetermined_reason(rec, singular, "\n\n");
    if (c.max_iterations == 0)
      std::fprintf(rec,
                   "No optimisation iterations carried out so Jacobian never calculated..\n\n");
    estimates_block(rec, c);
  } else {
    confidence_block(rec, c, covariance);
  }
  held_params_block(rec, c);
  residual_blocks(rec, c, prior_matrix);
  std::fprintf(rec, "\n");
  std::fprintf(rec, "Objective function ----->\n");
  std::fprintf(rec, "\n");
  std::fprintf(rec, "Sum of squared weighted residuals (ie phi)\t\t: %E\n", phi);
  // Contributions are printed as stored. calc_group_phi clears and refills them and calc_prior_phi
  // adds the prior part, so that order is needed for the lines to include both.
  for (int g = 1; g <= c.num_obs_groups; g++)
    std::fprintf(rec, "Contribution to phi from observation group '%s'\t= %E\n",
                 c.obs_groups[g].name.c_str(), c.obs_groups[g].phi_contribution);
  std::fprintf(rec, "\n");
  std::fprintf(rec, "\n");
  if (undetermined) {
    std::fprintf(rec, "Covariance and other statistical matricies cannot be determined:\n");
    undetermined_reason(rec, singular, "\n");
    if (c.max_iterations == 0)
      std::fprintf(rec, "No optimisation iterations carried out so Jacobian never calculated.\n");
  } else {
    // Covariances can fall far below the six decimals of the plain format, so of the three
    // matrices only this one asks for the exponent form.
    matrix_block(rec, c, "Parameter covariance matrix ----->\n", covariance, true);
    matrix_block(rec, c, "Parameter correlation coefficient matrix ----->\n", correlation, false);
    matrix_block(rec, c, "Normalized eigenvectors of covariance matrix ----->\n", eigenvectors,
                 false);
    std::fprintf(rec, "Eigenvalues ----->\n");
    std::fprintf(rec, "\n");
    std::fprintf(rec, "\t");
    for (int k = 1; k <= c.num_adjustable; k++)
      std::fprintf(rec, std::fabs(eigenvalues[k]) <= small_magnitude ? "%.4E\t" : "%lf\t",
                   eigenvalues[k]);
  }
  std::fflush(rec);
  return 0;
}
