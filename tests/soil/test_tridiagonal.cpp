// Tridiagonal solver against a dense elimination on random diagonally
// dominant systems.
#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

#include "soil/soil.h"

namespace {

// Gaussian elimination with partial pivoting of a dense n x n system (0-based).
std::vector<double> dense_solve(std::vector<std::vector<double>> m, std::vector<double> r) {
  const int n = static_cast<int>(r.size());
  for (int c = 0; c < n; ++c) {
    int p = c;
    for (int i = c + 1; i < n; ++i)
      if (std::fabs(m[i][c]) > std::fabs(m[p][c])) p = i;
    // The right-hand side must swap with its row, or the equations lose their own values; when p
    // equals c both swaps change nothing.
    std::swap(m[c], m[p]);
    std::swap(r[c], r[p]);
    for (int i = c + 1; i < n; ++i) {
      const double f = m[i][c] / m[c][c];
      // Column c is included, so m[i][c] is overwritten here; f has to be taken before this loop.
      for (int j = c; j < n; ++j) m[i][j] -= f * m[c][j];
      r[i] -= f * r[c];
    }
  }
  std::vector<double> x(n);
  // Runs from the last row up because row i needs every x[j] with j > i.
  for (int i = n - 1; i >= 0; --i) {
    double sum = r[i];
    for (int j = i + 1; j < n; ++j) sum -= m[i][j] * x[j];
    x[i] = sum / m[i][i];
  }
  return x;
}

TEST(tridiagonal, MatchesADenseSolveOnRandomDiagonallyDominantSystems) {
  std::mt19937 gen(42);
  std::uniform_real_distribution<double> u(-1.0, 1.0);
  for (const int n : {1, 2, 3, 7, 50, 200}) {
    for (int trial = 0; trial < 20; ++trial) {
      std::vector<double> a(n + 2), b(n + 2), c(n + 2), r(n + 2);
      std::vector<std::vector<double>> m(n, std::vector<double>(n, 0.0));
      std::vector<double> rhs(n);
      for (int i = 1; i <= n; ++i) {
        a[i] = i > 1 ? u(gen) : 0.0;
        c[i] = i < n ? u(gen) : 0.0;
        // The diagonal exceeds |a| + |c| by at least 0.1 in size, so no system is singular, while
        // its random sign covers negative pivots too.
        b[i] =
            (std::fabs(a[i]) + std::fabs(c[i]) + 0.1 + std::fabs(u(gen))) * (u(gen) < 0 ? -1 : 1);
        r[i] = 10.0 * u(gen);
        m[i - 1][i - 1] = b[i];
        if (i > 1) m[i - 1][i - 2] = a[i];
        if (i < n) m[i - 1][i] = c[i];
        rhs[i - 1] = r[i];
      }
      const std::vector<double> x = dense_solve(m, rhs);
      // The diagonals go in as upper, main, lower, indexed from 1, and the solution replaces r,
      // which is why rhs holds its own copy.
      tridiag_solve(n, c.data(), b.data(), a.data(), r.data());
      for (int i = 1; i <= n; ++i) ASSERT_NEAR(r[i], x[i - 1], 1e-10 * (1.0 + std::fabs(x[i - 1])));
    }
  }
}

}  // namespace
