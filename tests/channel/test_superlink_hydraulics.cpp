// Section hydraulics of the pipes against their closed forms (circular
// segment, rectangle, critical depth, Manning normal depth), the inlet laws,
// and the linear solves of the superjunction system against a dense solve.
#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <string>
#include <vector>

#include "channel/superlink_solver.h"

namespace {

// Metric gravity for the critical-depth checks. The inlet laws below work in feet and carry their
// own 32.174 ft/s2, and two sparse tests declare a graph named g that hides this constant.
constexpr double g = 9.81;
const double pi = std::acos(-1.0);

struct section {
  double top, wet, area;
};

// Returns the solver's three output arguments as one value, so that a check can form area / wet,
// the hydraulic radius. The argument order differs from the solver's: type, height, width, depth
// here, but height, depth, width, type there. Circles (type 1) pass a width of 0.
section geometry(int type, double d, double w, double y) {
  section s{};
  superlink_section_geometry(d, y, w, type, s.top, s.wet, s.area);
  return s;
}

TEST(superlink_geometry, circular_segments_match_their_closed_forms) {
  const double d = 1.2, r = d / 2;
  // Half-angle theta of the wetted arc: cos(theta) = (r - y) / r.
  for (const double share : {0.1, 0.25, 0.5, 0.75, 0.9}) {
    const double y = share * d;
    const double theta = std::acos((r - y) / r);
    const section s = geometry(1, d, 0.0, y);
    // Sector less triangle. At half depth theta is pi/2 and the product sin * cos vanishes, which
    // leaves 0.36 * pi/2 = 0.5655 m2 for r = 0.6.
    const double area = r * r * (theta - std::sin(theta) * std::cos(theta));
    EXPECT_NEAR(s.area, area, 1e-6 * area) << share;
    EXPECT_NEAR(s.top, 2 * r * std::sin(theta), 1e-9) << share;
    // The wetted arc is 2 r theta because theta is only half the central angle; comparing radii
    // checks the perimeter through the area already verified.
    EXPECT_NEAR(s.area / s.wet, area / (2 * r * theta), 1e-6 * area) << share;
  }
  const section half = geometry(1, d, 0.0, r);
  EXPECT_NEAR(half.area / half.wet, d / 4, 1e-7);  // half full: R = D/4
  const section full = geometry(1, d, 0.0, d);
  EXPECT_NEAR(full.area, pi * d * d / 4, 1e-6);
  EXPECT_NEAR(full.area / full.wet, d / 4, 1e-7);
  EXPECT_EQ(full.top, 0.0);
  // Below the invert the closed form would take the arc cosine of 0.61 / 0.6, which is more than 1
  // and not a number, so a negative depth has to count as dry.
  const section dry = geometry(1, d, 0.0, -0.01);
  EXPECT_EQ(dry.area, 0.0);
}

TEST(superlink_geometry, rectangles_match_their_closed_forms) {
  const double d = 0.8, w = 1.5;
  for (const double y : {0.05, 0.4, 0.79}) {
    const section s = geometry(3, d, w, y);
    EXPECT_DOUBLE_EQ(s.area, w * y);
    EXPECT_DOUBLE_EQ(s.top, w);
    EXPECT_DOUBLE_EQ(s.area / s.wet, w * y / (w + 2 * y));
  }
  // At the full height the roof is wetted too: the perimeter is 2 * (1.5 + 0.8) = 4.6 m, while
  // just below, at 0.79 m, it is 1.5 + 2 * 0.79 = 3.08 m.
  const section full = geometry(3, d, w, d);
  EXPECT_DOUBLE_EQ(full.area, w * d);
  EXPECT_DOUBLE_EQ(full.wet, 2 * (w + d));
  EXPECT_DOUBLE_EQ(superlink_section_area(3, d, w, 0.3), w * 0.3);
  EXPECT_DOUBLE_EQ(superlink_section_area(2, d, w, 0.3), 0.0);
}

TEST(superlink_geometry, critical_depth_makes_the_froude_number_one) {
  // Rectangle: yc = ((Q/w)^2 / g)^(1/3).
  for (const double q : {0.05, 0.8, 3.0}) {
    // Starting at -1 shows that the routine wrote the depth. For 0.8 m3/s the closed form gives
    // (0.5333^2 / 9.81)^(1/3) = 0.307 m, and even 3.0 m3/s stays below the 2.0 m height.
    double yc = -1.0;
    ASSERT_EQ(superlink_crit_calc(3, 2.0, 1.5, q, yc), 0);
    EXPECT_NEAR(yc, std::cbrt((q / 1.5) * (q / 1.5) / g), 1e-12);
  }
  // Circle: Q^2 B / (g A^3) = 1 at yc.
  for (const double q : {0.01, 0.1, 0.4}) {
    double yc = -1.0;
    // The flow is passed negative: critical depth depends on its size alone, so water running
    // backwards must get the same depth.
    ASSERT_EQ(superlink_crit_calc(1, 0.9, 0.0, -q, yc), 0);
    const section s = geometry(1, 0.9, 0.0, yc);
    EXPECT_NEAR(q * q * s.top / (g * s.area * s.area * s.area), 1.0, 1e-6) << q;
  }
  double yc = -1.0;
  EXPECT_EQ(superlink_crit_calc(1, 0.9, 0.0, 0.0, yc), 0);
  EXPECT_EQ(yc, 0.0);
  testing::internal::CaptureStdout();
  EXPECT_EQ(superlink_crit_calc(2, 0.9, 1.0, 0.1, yc), -1);
  EXPECT_NE(testing::internal::GetCapturedStdout().find(
                "arch culverts not yet supported in subroutine superlink_crit_calc() \n"),
            std::string::npos);
}

TEST(superlink_geometry, normal_depth_carries_the_flow_by_manning) {
  struct row {
    int type;
    double d, w, n, q, s0;
  };
  // These flows are all below what the full pipe carries, so a normal depth exists. The first pipe
  // runs full at 0.283 * 0.15^(2/3) * sqrt(0.005) / 0.013 = 0.43 m3/s and is asked for 0.05.
  const row rows[] = {{1, 0.6, 0.0, 0.013, 0.05, 0.005},
                      {1, 0.6, 0.0, 0.013, 0.3, 0.01},
                      {1, 1.5, 0.0, 0.015, 1.0, 0.001},
                      {3, 1.0, 1.2, 0.013, 0.4, 0.002},
                      {3, 2.0, 3.0, 0.015, 2.0, 0.004}};
  for (const row &r : rows) {
    double yn = -1.0;
    // The slope goes in negative while the check below uses its positive size: an adverse slope
    // gets the normal depth of its magnitude.
    ASSERT_EQ(superlink_norm_calc(r.type, r.d, r.w, r.n, r.q, -r.s0, yn), 0) << r.q;
    const section s = geometry(r.type, r.d, r.w, yn);
    const double manning = s.area * std::pow(s.area / s.wet, 2.0 / 3.0) * std::sqrt(r.s0) / r.n;
    EXPECT_NEAR(manning, r.q, 1e-5 * r.q) << r.type << " " << r.q;
  }
  double yn = -1.0;
  // More than the full pipe carries, and a flat pipe, stand at the full height.
  EXPECT_EQ(superlink_norm_calc(1, 0.3, 0.0, 0.013, 5.0, 0.001, yn), 0);
  // The full 0.3 m pipe carries about 0.03 m3/s at this slope, so no depth passes 5.0 m3/s; the
  // height is the answer and the status is still 0.
  EXPECT_EQ(yn, 0.3);
  // On zero slope Manning's flow is zero at any depth, so the same cap applies.
  EXPECT_EQ(superlink_norm_calc(3, 0.8, 1.0, 0.013, 0.2, 0.0, yn), 0);
  EXPECT_EQ(yn, 0.8);
}

// Grate inlet laws (HEC-22, US units): weir Q = 3.0 P d^1.5 on three sides
// of the grate, orifice Q = 0.67 A sqrt(2 g d).
double weir_law(double y, double side) {
  // The coefficient 3.0 holds for feet only, so depth and side are converted first and the result
  // is turned back with 0.0283168 m3 per cubic foot. A depth of 0.12195 m at a side of 0.6 m gives
  // 4.48 ft3/s, or 0.127 m3/s.
  const double d = y / 0.3048, p = 3 * side / 0.3048;
  return 3.0 * p * std::pow(d, 1.5) * 0.0283168;
}
double orifice_law(double y, double dia) {
  const double d = y / 0.3048, a = pi / 4 * dia * dia / (0.3048 * 0.3048);
  return 0.67 * a * std::sqrt(2 * 32.174 * d) * 0.0283168;
}

TEST(superlink_inlets, capture_follows_the_weir_then_the_orifice_law) {
  const double side = 0.6, dia = 0.5;
  for (const double y : {0.02, 0.08, 0.12195}) {  // up to 0.4 ft
    const double q = superlink_inlet_capture(y, side, dia);
    EXPECT_NEAR(q, weir_law(y, side), 2e-3 * q) << y;
  }
  for (const double y : {0.305, 0.5, 1.5}) {  // from 1 ft
    const double q = superlink_inlet_capture(y, side, dia);
    EXPECT_NEAR(q, orifice_law(y, dia), 2e-3 * q) << y;
  }
  // Between the two ranges the smaller law governs, and the two depths fall on different sides of
  // the crossing: at 0.15 m the weir gives 0.173 m3/s against 0.226, at 0.25 m the orifice gives
  // 0.291 against 0.373.
  for (const double y : {0.15, 0.25}) {
    const double q = superlink_inlet_capture(y, side, dia);
    const double law = std::min(weir_law(y, side), orifice_law(y, dia));
    EXPECT_NEAR(q, law, 2e-3 * q) << y;
  }
  EXPECT_EQ(superlink_inlet_capture(0.0, side, dia), 0.0);
}

// A random diagonally dominant n x n system, one-based.
std::vector<std::vector<double>> random_matrix(int n, std::mt19937 &rng, bool dominant) {
  std::uniform_real_distribution<double> u(-1.0, 1.0);
  std::vector<std::vector<double>> a(n + 1, std::vector<double>(n + 1, 0.0));
  for (int i = 1; i <= n; i++)
    for (int j = 1; j <= n; j++) a[i][j] = u(rng);
  // With n added, a diagonal entry is at least n - 1, and the other entries of its row sum to at
  // most n - 1 in size. Without it small pivots can occur and the factoring has to rely on
  // exchanging rows.
  if (dominant)
    for (int i = 1; i <= n; i++) a[i][i] += n;
  return a;
}

TEST(superlink_lu, solves_dense_systems) {
  std::mt19937 rng(7);
  for (const int n : {1, 3, 8, 20}) {
    for (const bool dominant : {true, false}) {
      const auto a = random_matrix(n, rng, dominant);
      // The factoring overwrites its matrix, so it works on a copy, and a stays intact for the
      // residual below.
      double **m = alloc_matrix(n, n);
      for (int i = 1; i <= n; i++)
        for (int j = 1; j <= n; j++) m[i][j] = a[i][j];
      std::vector<double> b(n + 1), x(n + 1);
      // x enters as the right-hand side and is replaced by the solution; b keeps the original
      // values.
      for (int i = 1; i <= n; i++) b[i] = x[i] = std::sin(i);
      std::vector<int> indx(n + 1);
      double parity = 0.0;
      ASSERT_EQ(ludcmp_kpr(m, n, indx.data(), &parity), 0);
      superlink_lu_backsub(m, n, indx.data(), x.data());
      for (int i = 1; i <= n; i++) {
        double r = -b[i];
        for (int j = 1; j <= n; j++) r += a[i][j] * x[j];
        EXPECT_NEAR(r, 0.0, 1e-10) << n;
      }
      free_matrix(&m);
    }
  }
}

TEST(superlink_lu, a_row_of_zeros_is_singular) {
  double **m = alloc_matrix(2, 2);
  // The second row has no largest element to scale by or pivot on, so the factoring must return
  // -1. The matrix still belongs to the caller and is freed after the failure.
  m[1][1] = 1.0, m[1][2] = 2.0, m[2][1] = 0.0, m[2][2] = 0.0;
  int indx[3];
  double parity = 0.0;
  testing::internal::CaptureStderr();
  EXPECT_EQ(ludcmp_kpr(m, 2, indx, &parity), -1);
  EXPECT_NE(testing::internal::GetCapturedStderr().find("Singular matrix in routine ludcmp_kpr\n"),
            std::string::npos);
  free_matrix(&m);
}

// A network of n superjunctions whose last `outlets` are outlets, joined by
// a tree with a few loops and parallel superlinks.
struct graph_network {
  superlink_network net;
  explicit graph_network(int n, int outlets, std::mt19937 &rng) {
    std::vector<std::pair<int, int>> links;
    // Linking each superjunction to a lower-numbered one keeps the graph connected.
    for (int s = 2; s <= n; s++) links.push_back({static_cast<int>(rng() % (s - 1)) + 1, s});
    for (int k = 0; k < n / 4; k++) {
      const int a = static_cast<int>(rng() % n) + 1, b = static_cast<int>(rng() % n) + 1;
      if (a != b) links.push_back({a, b});
    }
    // The repeated pair makes two superlinks share the same matrix entries, so values must be
    // added there and not assigned.
    links.push_back(links.front());  // two superlinks between one pair
    net.n_sjunc = n;
    net.n_slink = static_cast<int>(links.size());
    alloc_ivector_named(&net.bound, n, "bound");
    alloc_ivector_named(&net.us_sjunc, net.n_slink, "us");
    alloc_ivector_named(&net.ds_sjunc, net.n_slink, "ds");
    // Outlets hold their heads, which takes them out of the unknowns; the system is smaller than
    // n.
    for (int s = n - outlets + 1; s <= n; s++) net.bound[s] = 1;
    for (int l = 1; l <= net.n_slink; l++) {
      net.us_sjunc[l] = links[l - 1].first;
      net.ds_sjunc[l] = links[l - 1].second;
    }
  }
};

TEST(superlink_lu, the_sparse_solve_matches_a_dense_solve) {
  std::mt19937 rng(11);
  std::uniform_real_distribution<double> u(0.1, 1.0);
  for (const int n : {2, 5, 40, 300}) {
    // Two superjunctions give one outlet and a system of a single unknown; 300 give 16 outlets and
    // 284 unknowns.
    graph_network g(n, 1 + n / 20, rng);
    superlink_sparse sp;
    ASSERT_TRUE(build_superlink_sparse(g.net, sp));
    const int m = sp.n;
    // Storage-plus-conductance values on the pattern, as the system has them.
    std::vector<std::vector<double>> dense(m + 1, std::vector<double>(m + 1, 0.0));
    std::fill(sp.value, sp.value + sp.row_first[m], 0.0);
    for (int j = 1; j <= n; j++) {
      // Unknowns count from 0 and the dense matrix from 1, hence the i + 1 below. A negative index
      // marks a superjunction that is no unknown.
      const int i = sp.unknown_of[j];
      if (i < 0) continue;
      const double d = 0.5 + u(rng);
      sp.value[sp.diag[i]] += d;
      dense[i + 1][i + 1] += d;
    }
    for (int l = 1; l <= g.net.n_slink; l++) {
      const int a = sp.unknown_of[g.net.us_sjunc[l]], b = sp.unknown_of[g.net.ds_sjunc[l]];
      if (a < 0 || b < 0) continue;
      // Both off-diagonals are negative and drawn separately, so the matrix is unsymmetric. Their
      // sizes go onto the diagonals of their own rows, which then exceed the off-diagonals by at
      // least 0.6, and the system cannot be singular.
      const double ab = -u(rng), ba = -u(rng);
      sp.value[sp.link_us_ds[l]] += ab;
      sp.value[sp.link_ds_us[l]] += ba;
      sp.value[sp.diag[a]] -= ab;
      sp.value[sp.diag[b]] -= ba;
      dense[a + 1][b + 1] += ab;
      dense[b + 1][a + 1] += ba;
      dense[a + 1][a + 1] -= ab;
      dense[b + 1][b + 1] -= ba;
    }
    std::vector<double> x(m + 1);
    // The sparse solve also returns its answer in the right-hand side, so x takes its copy before
    // either solver runs.
    for (int i = 0; i < m; i++) sp.rhs[i] = x[i + 1] = std::cos(3.0 * i);
    double **a = alloc_matrix(m, m);
    for (int i = 1; i <= m; i++)
      for (int j = 1; j <= m; j++) a[i][j] = dense[i][j];
    std::vector<int> indx(m + 1);
    double parity = 0.0;
    ASSERT_EQ(ludcmp_kpr(a, m, indx.data(), &parity), 0);
    superlink_lu_backsub(a, m, indx.data(), x.data());
    ASSERT_EQ(solve_superlink_sparse(sp), 0);
    for (int i = 0; i < m; i++) EXPECT_NEAR(sp.rhs[i], x[i + 1], 1e-9 * (1 + std::fabs(x[i + 1])));
    free_matrix(&a);
  }
}

TEST(superlink_lu, a_sparse_row_of_zeros_is_singular) {
  std::mt19937 rng(3);
  graph_network g(6, 1, rng);
  superlink_sparse sp;
  ASSERT_TRUE(build_superlink_sparse(g.net, sp));
  std::fill(sp.value, sp.value + sp.row_first[sp.n], 0.0);
  for (int i = 1; i < sp.n; i++) sp.value[sp.diag[i]] = 1.0;  // unknown 0 keeps a zero row
  testing::internal::CaptureStderr();
  EXPECT_EQ(solve_superlink_sparse(sp), -1);
  EXPECT_NE(testing::internal::GetCapturedStderr().find("Numerical Recipes run-time error...\n"),
            std::string::npos);
}

TEST(superlink_lu, a_sewer_tree_factors_without_fill) {
  std::mt19937 rng(5);
  superlink_network net;
  const int n = 2000;
  net.n_sjunc = n;
  net.n_slink = n - 1;
  alloc_ivector_named(&net.bound, n, "bound");
  alloc_ivector_named(&net.us_sjunc, n, "us");
  alloc_ivector_named(&net.ds_sjunc, n, "ds");
  for (int s = 2; s <= n; s++) {
    net.us_sjunc[s - 1] = s;
    // Each superjunction has one superlink to a lower number, so the graph is a tree. Eliminating
    // its leaves first creates no new entries; a poor order would join the neighbours of a removed
    // junction.
    net.ds_sjunc[s - 1] = static_cast<int>(rng() % (s - 1)) + 1;
  }
  net.bound[1] = 1;
  superlink_sparse sp;
  ASSERT_TRUE(build_superlink_sparse(net, sp));
  // Entries: the diagonal and both off-diagonals of every superlink between unknowns.
  int between = 0;
  for (int l = 1; l <= net.n_slink; l++)
    if (!net.bound[net.us_sjunc[l]] && !net.bound[net.ds_sjunc[l]]) between++;
  // The last row_first value is the count of stored entries, so any fill would raise it above this
  // sum. Superlinks into the outlet, superjunction 1, contribute no off-diagonals.
  EXPECT_EQ(sp.row_first[sp.n], sp.n + 2 * between);
}

}  // namespace
