// Statistics of the estimated parameters: the covariance matrix from the
// inverse normal matrix and the residual variance, and the correlation
// coefficients.
// Exports: calc_covariance, calc_correlation.
#include <cmath>

#include "calibration/toolbox.h"

void calc_covariance(double **jacobian, double **weight_matrix, double phi, double **covariance,
                     const pest_control &c, int *singular) {
  const int n = c.num_adjustable;
  // Prior rows enter the normal matrix only in estimation with prior items.
  const int rows =
      c.pest_mode == "estimation" && c.num_prior > 0 ? c.num_obs + c.num_prior : c.num_obs;
  matrix jt(1, n, 1, rows), jtq(1, n, 1, rows), normal(1, n, 1, n), inverse(1, n, 1, n);
  mat_transpose(jacobian, rows, n, jt);
  dmmult(jt, n, rows, weight_matrix, rows, rows, jtq);
  dmmult(jtq, n, rows, jacobian, rows, n, normal);
  mat_inverse(normal, n, inverse, singular);
  if (*singular != 0) return;
  // The factorisation puts a tiny pivot in place of a zero one: an inverse
  // with a diagonal that is not a positive number is no inverse.
  for (int j = 1; j <= n; j++) {
    if (!(inverse[j][j] > 0.0) || !std::isfinite(inverse[j][j])) {
      *singular = stats_singular;
      return;
    }
  }
  // Items with a positive weight, prior items in every mode.
  int m = 0;
  for (int i = 1; i <= c.num_obs; i++)
    if (c.obs[i].weight > 0.0) m++;
  for (int k = 1; k <= c.num_prior; k++)
    if (c.prior[k].weight > 0.0) m++;
  if (m - n <= 0) {
    *singular = stats_no_freedom;
    return;
  }
  if (!(phi > 0.0)) {
    *singular = stats_zero_objective;
    return;
  }
  const double variance = phi / (m - n);  // residual variance s^2
  for (int i = 1; i <= n; i++)
    for (int j = 1; j <= n; j++) covariance[i][j] = inverse[i][j] * variance;
}

void calc_correlation(double **covariance, double **correlation, const pest_control &c) {
  const int n = c.num_adjustable;
  for (int i = 1; i <= n; i++)
    for (int j = 1; j <= n; j++)
      correlation[i][j] =
          i == j ? 1.0 : covariance[i][j] / std::sqrt(covariance[i][i] * covariance[j][j]);
}
