// Tridiagonal solver of the Richards columns and the groundwater solver:
// tridiag_solve (Thomas algorithm without pivoting).
#include "soil/soil.h"

void tridiag_solve(int n, double *c, double *b, double *a, double *r) {
  for (int i = 2; i <= n; ++i) {
    const double m = a[i] / b[i - 1];
    b[i] -= m * c[i - 1];
    r[i] -= m * r[i - 1];
  }
  if (n < 1) return;
  r[n] /= b[n];
  for (int i = n - 1; i >= 1; --i) r[i] = (r[i] - c[i] * r[i + 1]) / b[i];
}
