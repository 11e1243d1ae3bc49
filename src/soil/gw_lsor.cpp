// Line relaxation of the five-point groundwater equations: gw_lsor_sweeps.
// Each pass solves every grid row (or column) as one tridiagonal system with
// the heads of the neighbouring lines as they stand, and over-relaxes the
// heads towards the solution; later lines of a pass use the updated heads, so
// the passes are Gauss-Seidel by lines and run on the calling thread.
#include "soil/groundwater_solver.h"

#include <cmath>

namespace gw_detail {

namespace {

struct line_view {
  const double *head;
  const double *across_lo;  // coefficient of the neighbour in the previous line
  const double *across_hi;  // coefficient of the neighbour in the next line
  const double *along_lo;   // coefficient of the previous cell of the line
  const double *along_hi;   // coefficient of the next cell of the line
  const int *lo;            // previous-line neighbour of each cell, 0 none
  const int *hi;            // next-line neighbour of each cell, 0 none
};

// Builds and solves line `k`; gives its largest head change.
double relax_line(model_state &s, const line_view &v, int k, bool rows) {
  groundwater_state &g = s.gw;
  const int length = rows ? s.grid_cols : s.grid_rows;
  int m = 0;
  for (int p = 1; p <= length; ++p) {
    const int cell = rows ? s.mask[k][p] : s.mask[p][k];
    if (cell == 0) continue;
    ++m;
    g.line_cell[m] = cell;
    g.line_sub[m] = v.along_lo[cell];
    g.line_main[m] = g.gw_c_diag[cell];
    g.line_super[m] = v.along_hi[cell];
    double rhs = g.gw_rhs[cell];
    if (v.lo[cell] > 0) rhs -= v.head[v.lo[cell]] * v.across_lo[cell];
    if (v.hi[cell] > 0) rhs -= v.head[v.hi[cell]] * v.across_hi[cell];
    g.line_rhs[m] = rhs;
  }
  if (m == 0) return 0.0;
  tridiag_solve(m, g.line_super, g.line_main, g.line_sub, g.line_rhs);
  double largest = 0.0;
  double *head = s.elevgw;
  for (int j = 1; j <= m; ++j) {
    const int cell = g.line_cell[j];
    const double old = head[cell];
    head[cell] = old + g.relax * (g.line_rhs[j] - old);
    const double change = std::fabs(g.line_rhs[j] - old);
    if (std::isnan(change)) return change;
    if (change > largest) largest = change;
  }
  return largest;
}

}  // namespace

bool gw_lsor_sweeps(model_state &s) {
  groundwater_state &g = s.gw;
  const bool rows = g.sweep_rows != 0;
  const line_view v = rows ? line_view{s.elevgw,     g.gw_c_above, g.gw_c_below, g.gw_c_left,
                                       g.gw_c_right, s.abovecon,   s.belowcon}
                           : line_view{s.elevgw,     g.gw_c_left, g.gw_c_right, g.gw_c_above,
                                       g.gw_c_below, s.leftcon,   s.rightcon};
  const int lines = rows ? s.grid_rows : s.grid_cols;
  const bool forward = g.lsor_order == 1;
  double largest = 0.0;
  int passes = 0;
  do {
    largest = 1e-20;
    for (int j = 1; j <= lines; ++j) {
      const int line = forward ? j : lines + 1 - j;
      const double change = relax_line(s, v, line, rows);
      if (std::isnan(change)) {
        raise_explained(
            "Error: the line relaxation of the groundwater step gave a head that is not a number "
            "in grid %s %d at time %.6f.\n",
            rows ? "row" : "column", line, s.sim_time);
        return false;
      }
      if (change > largest) largest = change;
    }
    ++passes;
    ++g.lsor_passes;
    if (passes >= lsor_pass_limit && !(largest < g.tolerance)) {
      raise_explained(
          "Error: the line relaxation of the groundwater step did not converge in %d passes at "
          "time %.6f (largest head change %g m, convergence value \"gw_lsor_con\" %g m, "
          "relaxation coefficient \"gw_relax_coeff\" %g).\n",
          passes, s.sim_time, largest, g.tolerance, g.relax);
      return false;
    }
  } while (!(largest < g.tolerance));
  return true;
}

}  // namespace gw_detail
