// Parameter upgrade vectors of the toolbox: the Marquardt step on the normal
// equations scaled to a unit diagonal, its optimum length, the bounded step
// that freezes parameters leaving their bounds and solves again for the
// others, and Broyden's secant update of the Jacobian.
// Exports: calc_upgrade_vector, calc_upgrade_vector_reduced,
// upgrade_length_factor, upgrade_length_factor_frozen,
// upgrade_length_factor_frozen2, calc_upgrade_bounded, broyden_update.
#include <cmath>
#include <cstdio>
#include <vector>

#include "calibration/toolbox.h"

namespace {

constexpr double bound_eps = 1e-8;  // a value this close to a bound stands on it

int row_count(const pest_control &c) {
  return c.num_obs + c.num_prior;
}

double row_weight(const pest_control &c, int row) {
  return row <= c.num_obs ? c.obs[row].weight : c.prior[row - c.num_obs].weight;
}

// r: measured - computed_base for the observations, prior value - b for the
// prior items.
void residuals(const pest_control &c, const double *b, double *r) {
  for (int i = 1; i <= c.num_obs; i++) r[i] = c.obs[i].measured - c.obs[i].computed_base;
  for (int k = 1; k <= c.num_prior; k++) r[c.num_obs + k] = c.prior[k].prior_value - b[k];
}

// b = prior_matrix x for the adjustable values in held form.
void prior_values(const pest_control &c, double **prior_matrix, double *b) {
  dvector x(c.num_adjustable);
  adjustable_held_values(c, &pest_param::value, x);
  if (c.num_prior > 0) mat_vec_mult(prior_matrix, c.num_prior, c.num_adjustable, x, b);
}

// u = S (S N S + lambda' S^T S)^-1 S J^T Q r with N = J^T Q J over the first
// `cols` columns of J and S the diagonal of 1 / sqrt(N_ii). A column whose
// diagonal is zero moves nothing: it is left out of the solve, its element 0.
void marquardt_step(double **jacobian, int rows, int cols, double **weight_matrix, const double *r,
                    double lambda, double *u) {
  for (int j = 1; j <= cols; j++) u[j] = 0.0;
  if (cols <= 0) return;
  matrix jt(1, cols, 1, rows), jtq(1, cols, 1, rows), normal(1, cols, 1, cols);
  mat_transpose(jacobian, rows, cols, jt);
  dmmult(jt, cols, rows, weight_matrix, rows, rows, jtq);
  dmmult(jtq, cols, rows, jacobian, rows, cols, normal);
  dvector jtqr(cols);
  mat_vec_mult(jtq, cols, rows, r, jtqr);
  std::vector<int> used(1, 0);
  for (int j = 1; j <= cols; j++)
    if (normal[j][j] > 0.0 && std::isfinite(normal[j][j])) used.push_back(j);
  const int q = static_cast<int>(used.size()) - 1;
  if (q == 0) return;
  dvector s(q);
  double largest = 0.0;  // of 1 / N_ii
  for (int a = 1; a <= q; a++) {
    const double inverse = 1.0 / normal[used[a]][used[a]];
    s[a] = std::sqrt(inverse);
    if (inverse > largest) largest = inverse;
  }
  const double scaled_lambda = lambda / largest;
  matrix a(1, q, 1, q);
  dvector g(q), p(q), v(q);
  for (int i = 1; i <= q; i++) {
    for (int j = 1; j <= q; j++) a[i][j] = s[i] * normal[used[i]][used[j]] * s[j];
    a[i][i] += scaled_lambda * s[i] * s[i];
    g[i] = s[i] * jtqr[used[i]];
  }
  choldc(a, q, p);
  chol_solve(a, p, q, g, v);
  for (int i = 1; i <= q; i++) u[used[i]] = s[i] * v[i];
}

// The step length along u that minimises the linearised phi; a step that
// changes no computed value keeps its length.
void length_factor(const pest_control &c, double **jacobian, int cols, const double *b, double *u) {
  const int rows = row_count(c);
  dvector r(rows), d(rows);
  residuals(c, b, r);
  mat_vec_mult(jacobian, rows, cols, u, d);
  double num = 0.0, den = 0.0;
  for (int i = 1; i <= rows; i++) {
    const double w = row_weight(c, i);
    num += w * w * r[i] * d[i];
    den += (w * d[i]) * (w * d[i]);
  }
  if (!(den > 0.0)) return;
  const double factor = num / den;
  for (int j = 1; j <= cols; j++) u[j] *= factor;
}

// The columns of `which` (adjustable positions, one-based) as a Jacobian of their own.
matrix columns_of(const pest_control &c, double **jacobian, const std::vector<int> &which) {
  const int rows = row_count(c);
  const int m = static_cast<int>(which.size()) - 1;
  matrix reduced(1, rows, 1, m);
  for (int i = 1; i <= rows; i++)
    for (int j = 1; j <= m; j++) reduced[i][j] = jacobian[i][which[j]];
  return reduced;
}

// One bounded step: the call's fixed values and its parameters.
struct bounded_step {
  pest_control &c;
  const int *adjustable;
  std::FILE *rec;
  double *u;
  dvector descent;  // G = 2 J^T Q r

  pest_param &param(int k) { return c.params[adjustable[k]]; }

  void freeze(pest_param &p, bool gradient_too) {
    p.frozen = 1;
    c.num_frozen++;
    const char *format =
        gradient_too ? "      parameter \"%s\" frozen: gradient and update vectors out of bounds\n"
                     : "      parameter \"%s\" frozen: update vectors out of bounds\n";
    std::printf(format, p.name.c_str());
    if (rec != nullptr) std::fprintf(rec, format, p.name.c_str());
  }

  // Adds `step` to parameter k: bound flags it left are cleared, a bound it
  // crosses without standing on it shortens the step; gives the step applied.
  double apply(int k, double step) {
    pest_param &p = param(k);
    p.value += step;
    if (p.value < p.upper_bound && p.at_upper == 1) p.at_upper = 0;
    if (p.value > p.lower_bound && p.at_lower == 1) p.at_lower = 0;
    if (p.value > p.upper_bound && p.at_upper == 0) {
      step -= p.value - p.upper_bound;
      p.value = p.upper_bound;
      p.at_upper = 1;
    }
    if (p.value < p.lower_bound && p.at_lower == 0) {
      step += p.lower_bound - p.value;
      p.value = p.lower_bound;
      p.at_lower = 1;
    }
    return step;
  }

  // True when the descent from the start value `start` of k also leaves the bound it is beyond.
  bool descent_out(int k, double start) {
    const pest_param &p = param(k);
    const double ahead = start + descent[k];
    return p.value > p.upper_bound ? ahead > p.upper_bound : ahead < p.lower_bound;
  }

  void first_pass() {
    for (int k = 1; k <= c.num_adjustable; k++) {
      pest_param &p = param(k);
      if (p.frozen == 1) continue;
      u[k] = apply(k, u[k]);
      if (p.value > p.upper_bound || p.value < p.lower_bound) {
        // It stood on that bound before the step.
        if (!descent_out(k, p.value - u[k])) continue;  // stays outside for now
        p.value = p.value > p.upper_bound ? p.upper_bound : p.lower_bound;
        freeze(p, true);
      }
    }
  }

  void second_pass() {
    for (int k = 1; k <= c.num_adjustable; k++) {
      pest_param &p = param(k);
      if (p.value - p.upper_bound > bound_eps && p.at_upper == 1) {
        p.value = p.upper_bound;
        if (p.frozen == 0) freeze(p, false);
      }
      if (p.lower_bound - p.value > bound_eps && p.at_lower == 1) {
        p.value = p.lower_bound;
        if (p.frozen == 0) freeze(p, false);
      }
    }
  }

  // The free parameters step again from the solve without the frozen ones;
  // true when that froze another one.
  bool reduced_pass(double **jacobian, const double *b, double **weight_matrix) {
    std::vector<int> free_cols(1, 0);
    for (int k = 1; k <= c.num_adjustable; k++) {
      pest_param &p = param(k);
      if (p.frozen == 1 || p.insensitive == 1) continue;
      p.value -= u[k];
      p.at_upper = p.value >= p.upper_bound || std::fabs(p.value - p.upper_bound) < bound_eps;
      p.at_lower = p.value <= p.lower_bound || std::fabs(p.value - p.lower_bound) < bound_eps;
      free_cols.push_back(k);
    }
    const int m = static_cast<int>(free_cols.size()) - 1;
    matrix reduced = columns_of(c, jacobian, free_cols);
    dvector v(m);
    calc_upgrade_vector_reduced(reduced, b, row_count(c), m, weight_matrix, c, v);
    upgrade_length_factor_frozen2(reduced, b, weight_matrix, c, v);
    bool froze = false;
    int j = 0;
    for (int k = 1; k <= c.num_adjustable; k++) {
      pest_param &p = param(k);
      if (p.frozen == 1 || p.insensitive == 1) {
        u[k] = 0.0;
        continue;
      }
      j++;
      v[j] = apply(k, v[j]);
      if (p.value > p.upper_bound || p.value < p.lower_bound) {
        const bool gradient_too = descent_out(k, p.value - v[j]);
        v[j] = 0.0;
        p.value = p.value > p.upper_bound ? p.upper_bound : p.lower_bound;
        if (p.frozen == 0) freeze(p, gradient_too);
        froze = true;
      }
      u[k] = v[j];
    }
    return froze;
  }

  void final_clamp() {
    for (int k = 1; k <= c.num_adjustable; k++) {
      pest_param &p = param(k);
      if (p.frozen == 1) continue;
      if (p.at_lower == 1 && p.value < p.lower_bound) {
        p.value = p.lower_bound;
        u[k] = 0.0;
      }
      if (p.at_upper == 1 && p.value > p.upper_bound) {
        p.value = p.upper_bound;
        u[k] = 0.0;
      }
    }
  }
};

}  // namespace

int calc_upgrade_vector(double **jacobian, double **prior_matrix, double **weight_matrix,
                        const pest_control &c, double *upgrade) {
  dvector b(c.num_prior);
  prior_values(c, prior_matrix, b);
  return calc_upgrade_vector_reduced(jacobian, b, row_count(c), c.num_adjustable, weight_matrix, c,
                                     upgrade);
}

int calc_upgrade_vector_reduced(double **jacobian, const double *prior_computed, int rows, int cols,
                                double **weight_matrix, const pest_control &c, double *upgrade) {
  dvector r(rows);
  residuals(c, prior_computed, r);
  marquardt_step(jacobian, rows, cols, weight_matrix, r, c.lambda_initial, upgrade);
  return 0;
}

int upgrade_length_factor(double **jacobian, double **prior_matrix, double **,
                          const pest_control &c, double *upgrade) {
  dvector b(c.num_prior);
  prior_values(c, prior_matrix, b);
  length_factor(c, jacobian, c.num_adjustable, b, upgrade);
  return 0;
}

int upgrade_length_factor_frozen(double **jacobian, const double *prior_computed, double **,
                                 const pest_control &c, double *upgrade) {
  length_factor(c, jacobian, c.num_adjustable - c.num_insensitive, prior_computed, upgrade);
  return 0;
}

int upgrade_length_factor_frozen2(double **jacobian, const double *prior_computed, double **,
                                  const pest_control &c, double *upgrade) {
  length_factor(c, jacobian, c.num_adjustable - c.num_insensitive - c.num_frozen, prior_computed,
                upgrade);
  return 0;
}

int calc_upgrade_bounded(double **jacobian, double **prior_matrix, double **weight_matrix,
                         pest_control &c, double *upgrade, const int *adjustable, std::FILE *rec) {
  const int n = c.num_adjustable;
  const int rows = row_count(c);
  dvector b(c.num_prior), r(rows);
  prior_values(c, prior_matrix, b);
  residuals(c, b, r);
  bounded_step step{c, adjustable, rec, upgrade, dvector(n)};
  {
    matrix jt(1, n, 1, rows), jtq(1, n, 1, rows);
    mat_transpose(jacobian, rows, n, jt);
    dmmult(jt, n, rows, weight_matrix, rows, rows, jtq);
    mat_vec_mult(jtq, n, rows, r, step.descent);
    for (int k = 1; k <= n; k++) step.descent[k] *= 2.0;
  }
  if (c.num_insensitive > 0) {
    std::vector<int> sensitive(1, 0);
    for (int k = 1; k <= n; k++)
      if (step.param(k).insensitive == 0) sensitive.push_back(k);
    const int m = static_cast<int>(sensitive.size()) - 1;
    matrix reduced = columns_of(c, jacobian, sensitive);
    dvector v(m);
    calc_upgrade_vector_reduced(reduced, b, rows, m, weight_matrix, c, v);
    upgrade_length_factor_frozen(reduced, b, weight_matrix, c, v);
    for (int k = 1; k <= n; k++) upgrade[k] = 0.0;
    for (int j = 1; j <= m; j++) upgrade[sensitive[j]] = v[j];
  }
  step.first_pass();
  if (c.num_frozen == 0) step.second_pass();
  while (c.num_frozen > 0 && c.num_frozen + c.num_insensitive < n) {
    if (!step.reduced_pass(jacobian, b, weight_matrix) || c.num_frozen >= n) break;
  }
  step.final_clamp();
  set_tied_values(c);
  return 0;
}

int broyden_update(const pest_control &c, double **jacobian, double **prior_matrix) {
  const int n = c.num_adjustable;
  const int rows = row_count(c);
  dvector x(n), previous(n), dp(n);
  adjustable_held_values(c, &pest_param::value, x);
  adjustable_held_values(c, &pest_param::prev_value, previous);
  double dpdp = 0.0;
  for (int k = 1; k <= n; k++) {
    dp[k] = x[k] - previous[k];
    dpdp += dp[k] * dp[k];
  }
  if (!(dpdp > 0.0)) return 0;  // no step, nothing to learn
  dvector df(rows);
  for (int i = 1; i <= c.num_obs; i++) df[i] = c.obs[i].computed_trial - c.obs[i].computed_base;
  if (c.num_prior > 0) {
    dvector now(c.num_prior), before(c.num_prior);
    mat_vec_mult(prior_matrix, c.num_prior, n, x, now);
    mat_vec_mult(prior_matrix, c.num_prior, n, previous, before);
    for (int k = 1; k <= c.num_prior; k++) df[c.num_obs + k] = now[k] - before[k];
  }
  for (int i = 1; i <= rows; i++) {
    double predicted = 0.0;
    for (int j = 1; j <= n; j++) predicted += jacobian[i][j] * dp[j];
    const double coefficient = (df[i] - predicted) / dpdp;
    for (int j = 1; j <= n; j++) jacobian[i][j] += coefficient * dp[j];
  }
  return 0;
}
