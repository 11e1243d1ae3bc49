// Dense LU of the superjunction system: ludcmp_kpr (Crout's method with
// implicit partial pivoting) and superlink_lu_backsub (forward and back
// substitution), on one-based matrices of the core allocators.
#include <cmath>
#include <cstdio>
#include <utility>
#include <vector>

#include "channel/superlink_solver.h"

namespace {

constexpr double tiny_pivot = 1e-20;  // replaces a pivot of exactly 0

}  // namespace

void report_singular_superlink_matrix() {
  std::fprintf(stderr, "Numerical Recipes run-time error...\n");
  std::fprintf(stderr, "Singular matrix in routine ludcmp_kpr\n");
  std::fprintf(stderr, "...now exiting to system...\n");
}

// Each column is reduced in place, so on return U lies on and above the diagonal and L below it,
// with L's unit diagonal implied. superlink_lu_backsub needs this matrix together with indx,
// because the row swaps are recorded nowhere else. A row of zeros returns -1 before any
// elimination.
int ludcmp_kpr(double **a, int n, int *indx, double *parity) {
  std::vector<double> scale(n + 1);
  *parity = 1.0;
  for (int i = 1; i <= n; i++) {
    double big = 0.0;
    for (int j = 1; j <= n; j++) big = std::fmax(big, std::fabs(a[i][j]));
    if (big == 0.0) {
      report_singular_superlink_matrix();
      return -1;
    }
    scale[i] = 1.0 / big;
  }
  for (int j = 1; j <= n; j++) {
    for (int i = 1; i < j; i++) {
      double sum = a[i][j];
      for (int k = 1; k < i; k++) sum -= a[i][k] * a[k][j];
      a[i][j] = sum;
    }
    double big = 0.0;
    int imax = j;
    for (int i = j; i <= n; i++) {
      double sum = a[i][j];
      for (int k = 1; k < j; k++) sum -= a[i][k] * a[k][j];
      a[i][j] = sum;
      const double merit = scale[i] * std::fabs(sum);
      // Merits compare rows relative to their largest entry: 5 in a row scaled by 1/100 gives 0.05
      // and loses to 1 in a row scaled by 1/2. On a tie the later row wins.
      if (merit >= big) {
        big = merit;
        imax = i;
      }
    }
    if (j != imax) {
      for (int k = 1; k <= n; k++) std::swap(a[imax][k], a[j][k]);
      *parity = -*parity;
      // Row j is finished, so only the displaced row's scale has to be kept.
      scale[imax] = scale[j];
    }
    indx[j] = imax;
    if (a[j][j] == 0.0) a[j][j] = tiny_pivot;
    if (j != n) {
      const double inverse = 1.0 / a[j][j];
      for (int i = j + 1; i <= n; i++) a[i][j] *= inverse;
    }
  }
  return 0;
}

void superlink_lu_backsub(double *const *a, int n, const int *indx, double *b) {
  int first = 0;  // first non-zero entry of the right-hand side
  for (int i = 1; i <= n; i++) {
    const int ip = indx[i];
    double sum = b[ip];
    // Replays the swap of step i while substituting, so b needs no separate permutation.
    b[ip] = b[i];
    // Leading zeros of b contribute nothing to the sums, so the inner loop starts at the first
    // non-zero entry.
    if (first != 0)
      for (int j = first; j < i; j++) sum -= a[i][j] * b[j];
    else if (sum != 0.0)
      first = i;
    b[i] = sum;
  }
  for (int i = n; i >= 1; i--) {
    double sum = b[i];
    for (int j = i + 1; j <= n; j++) sum -= a[i][j] * b[j];
    b[i] = sum / a[i][i];
  }
}
