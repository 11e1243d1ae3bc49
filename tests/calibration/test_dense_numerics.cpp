// Tests of the toolbox's one-based matrices, products, Cholesky and LU
// factorisations, the inverse and the 3 x 3 solve, on cases worked by hand,
// on random well-conditioned systems, and on the failures that end the
// program through the termination hook.
#include "calibration/dense_numerics.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <string>
#include <vector>

#include "toolbox_support.h"

namespace {

using tolva_test::toolbox_exit;

class dense_numerics_test : public tolva_test::toolbox_test {};

// An n x n matrix filled from rows given in order.
matrix filled(int n, const std::vector<double> &values) {
  matrix m(1, n, 1, n);
  for (int i = 1; i <= n; i++)
    for (int j = 1; j <= n; j++) m[i][j] = values[(i - 1) * n + j - 1];
  return m;
}

TEST_F(dense_numerics_test, matrix_rows_lie_one_after_another_behind_a_spare_element) {
  matrix m(1, 3, 1, 4);
  EXPECT_EQ(&m[2][1], &m[1][4] + 1);
  EXPECT_EQ(&m[3][1], &m[2][4] + 1);
  matrix with_row_zero(0, 2, 1, 2);  // a total in row 0, then one row per group
  EXPECT_EQ(&with_row_zero[1][1], &with_row_zero[0][2] + 1);
  ivector iv(1, 5);
  for (int i = 1; i <= 5; i++) iv[i] = i;
  EXPECT_EQ(iv[5], 5);
}

TEST_F(dense_numerics_test, products_transpose_scale_and_sum_by_hand) {
  matrix a(1, 2, 1, 3), b(1, 3, 1, 2), r(1, 2, 1, 2), t(1, 3, 1, 2);
  const double av[2][3] = {{1, 2, 3}, {4, 5, 6}};
  const double bv[3][2] = {{7, 8}, {9, 10}, {11, 12}};
  for (int i = 1; i <= 2; i++)
    for (int j = 1; j <= 3; j++) a[i][j] = av[i - 1][j - 1], b[j][i] = bv[j - 1][i - 1];
  dmmult(a, 2, 3, b, 3, 2, r);
  EXPECT_DOUBLE_EQ(r[1][1], 58);
  EXPECT_DOUBLE_EQ(r[1][2], 64);
  EXPECT_DOUBLE_EQ(r[2][1], 139);
  EXPECT_DOUBLE_EQ(r[2][2], 154);
  mat_transpose(a, 2, 3, t);
  EXPECT_DOUBLE_EQ(t[3][1], 3);
  EXPECT_DOUBLE_EQ(t[1][2], 4);
  dvector x(3), y(2);
  x[1] = 1, x[2] = 0, x[3] = -1;
  mat_vec_mult(a, 2, 3, x, y);
  EXPECT_DOUBLE_EQ(y[1], -2);
  EXPECT_DOUBLE_EQ(y[2], -2);
  mat_scale(r, 2, 2, 0.5, r);
  mat_add(r, 2, 2, r, r);
  EXPECT_DOUBLE_EQ(r[2][2], 154);
}

TEST_F(dense_numerics_test, cholesky_of_a_2x2_by_hand) {
  matrix a = filled(2, {4, 2, 2, 3});  // L = [2 0; 1 sqrt 2]
  dvector p(2), b(2), x(2);
  choldc(a, 2, p);
  EXPECT_DOUBLE_EQ(p[1], 2.0);
  EXPECT_DOUBLE_EQ(p[2], std::sqrt(2.0));
  EXPECT_DOUBLE_EQ(a[2][1], 1.0);
  EXPECT_DOUBLE_EQ(a[1][2], 2.0);  // upper triangle left as it was
  b[1] = 8, b[2] = 7;              // 4x + 2y = 8, 2x + 3y = 7
  chol_solve(a, p, 2, b, x);
  EXPECT_NEAR(x[1], 1.25, 1e-15);
  EXPECT_NEAR(x[2], 1.5, 1e-15);
  chol_solve(a, p, 2, b, b);  // in place
  EXPECT_NEAR(b[1], 1.25, 1e-15);
}

TEST_F(dense_numerics_test, inverse_of_a_2x2_and_solve_of_a_3x3_by_hand) {
  matrix a = filled(2, {4, 7, 2, 6}), y(1, 2, 1, 2);
  int singular = 0;
  mat_inverse(a, 2, y, &singular);
  EXPECT_EQ(singular, 0);
  const double expected[2][2] = {{0.6, -0.7}, {-0.2, 0.4}};
  for (int i = 1; i <= 2; i++)
    for (int j = 1; j <= 2; j++) EXPECT_NEAR(y[i][j], expected[i - 1][j - 1], 1e-15);

  matrix s = filled(3, {2, 1, -1, -3, -1, 2, -2, 1, 2}), rhs(1, 3, 1, 1), sol(1, 3, 1, 1);
  rhs[1][1] = 8, rhs[2][1] = -11, rhs[3][1] = -3;
  solve3x3(s, rhs, sol);
  EXPECT_NEAR(sol[1][1], 2.0, 1e-14);
  EXPECT_NEAR(sol[2][1], 3.0, 1e-14);
  EXPECT_NEAR(sol[3][1], -1.0, 1e-14);
}

TEST_F(dense_numerics_test, lu_singular_rows_zero_pivots_and_equal_candidates) {
  // A row of zeros: flagged, returned untouched, inverse and solve unchanged.
  matrix zero_row = filled(2, {1, 2, 0, 0}), y(1, 2, 1, 2);
  y[1][1] = 9;
  int singular = 0;
  mat_inverse(zero_row, 2, y, &singular);
  EXPECT_EQ(singular, 1);
  EXPECT_EQ(zero_row[1][2], 2.0);
  EXPECT_EQ(y[1][1], 9.0);
  matrix s = filled(3, {1, 1, 1, 0, 0, 0, 1, 2, 3}), rhs(1, 3, 1, 1), sol(1, 3, 1, 1);
  sol[1][1] = 5;
  solve3x3(s, rhs, sol);
  EXPECT_EQ(sol[1][1], 5.0);

  // Singular in elimination only: the pivot becomes 1e-20 and no flag is set.
  matrix dependent = filled(2, {1, 2, 2, 4});
  ivector indx(1, 2);
  double d = 0;
  singular = 0;
  lu_decomp(dependent, 2, indx, &d, &singular);
  EXPECT_EQ(singular, 0);
  EXPECT_EQ(dependent[2][2], 1e-20);

  // Equal scaled candidates: the lower row is the pivot.
  matrix equal = filled(2, {2, 1, 2, -1});
  lu_decomp(equal, 2, indx, &d, &singular);
  EXPECT_EQ(indx[1], 2);
  EXPECT_EQ(d, -1.0);
}

// Random well-conditioned systems: the solutions of LU, the inverse and
// Cholesky satisfy A x = b to 1e-12.
TEST_F(dense_numerics_test, random_systems_pass_the_product_check) {
  std::mt19937 gen(20240531);
  std::uniform_real_distribution<double> u(-1.0, 1.0);
  for (int trial = 0; trial < 30; trial++) {
    const int n = 2 + trial % 9;
    matrix a(1, n, 1, n), work(1, n, 1, n), inv(1, n, 1, n), spd(1, n, 1, n);
    dvector b(n), x(n), p(n);
    for (int i = 1; i <= n; i++) {
      b[i] = u(gen);
      for (int j = 1; j <= n; j++) a[i][j] = u(gen) + (i == j ? n : 0.0);
    }
    for (int i = 1; i <= n; i++)
      for (int j = 1; j <= n; j++) {
        double s = i == j ? 1.0 : 0.0;
        for (int k = 1; k <= n; k++) s += a[k][i] * a[k][j];
        spd[i][j] = s;  // A^T A + I
      }
    const auto residual = [&](double **m, const double *v) {
      double worst = 0.0;
      for (int i = 1; i <= n; i++) {
        double s = -b[i];
        for (int j = 1; j <= n; j++) s += m[i][j] * v[j];
        worst = std::fmax(worst, std::fabs(s));
      }
      return worst;
    };
    for (int i = 1; i <= n; i++) {
      x[i] = b[i];
      for (int j = 1; j <= n; j++) work[i][j] = a[i][j];
    }
    ivector indx(1, n);
    double d = 0;
    int singular = 0;
    lu_decomp(work, n, indx, &d, &singular);
    lu_backsub(work, indx, n, x);
    EXPECT_LT(residual(a, x), 1e-12) << "LU, n " << n;

    for (int i = 1; i <= n; i++)
      for (int j = 1; j <= n; j++) work[i][j] = a[i][j];
    mat_inverse(work, n, inv, &singular);
    ASSERT_EQ(singular, 0);
    mat_vec_mult(inv, n, n, b, x);
    EXPECT_LT(residual(a, x), 1e-12) << "inverse, n " << n;

    for (int i = 1; i <= n; i++)
      for (int j = 1; j <= n; j++) work[i][j] = spd[i][j];
    choldc(work, n, p);
    chol_solve(work, p, n, b, x);
    EXPECT_LT(residual(spd, x), 1e-12) << "Cholesky, n " << n;
  }
}

// The failures end the program through the one hook, with status 1 and the
// framed message on the error stream (dmmult's without the frame).
TEST_F(dense_numerics_test, failures_end_through_the_termination_hook) {
  struct row {
    const char *name;
    void (*call)();
    const char *message;
  };
  const row rows[] = {
      {"zero pivot",
       [] {
         matrix a = filled(2, {0, 1, 1, 2});
         dvector p(2);
         choldc(a, 2, p);
       },
       "Numerical Recipes run-time error...\ncholdc failed\n...now exiting to system...\n"},
      {"negative pivot",
       [] {
         matrix a = filled(2, {1, 2, 2, 1});
         dvector p(2);
         choldc(a, 2, p);
       },
       "Numerical Recipes run-time error...\ncholdc failed\n...now exiting to system...\n"},
      {"dimensions",
       [] {
         matrix a(1, 2, 1, 3), b(1, 2, 1, 2), r(1, 2, 1, 2);
         dmmult(a, 2, 3, b, 2, 2, r);
       },
       "a_cols <> b_rows (3,2): dmmult\n"},
  };
  for (const row &r : rows) {
    testing::internal::CaptureStderr();
    int status = -1;
    try {
      r.call();
    } catch (const toolbox_exit &e) {
      status = e.status;
    }
    EXPECT_EQ(status, 1) << r.name;
    EXPECT_EQ(testing::internal::GetCapturedStderr(), r.message) << r.name;
  }
}

}  // namespace
