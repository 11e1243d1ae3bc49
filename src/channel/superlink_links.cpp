// The superlinks of one sub-step: superlink_coefficients linearises the
// momentum equation of every pipe and the continuity equation of every node,
// end nodes included, eliminates them by the forward and backward
// recurrences and leaves the flows between each superlink and its two
// superjunctions as linear functions of the two heads;
// superlink_back_substitution turns the solved heads into the flows of
// every pipe. Both loop over the superlinks in parallel. Also node_storage,
// node_storage_width, depth_holding and the storage sums, the network's
// water at the depths it holds.
#include <algorithm>
#include <cmath>
#include <cstdio>

#include "channel/superlink_solver.h"

namespace {

constexpr double g = sl_gravity;
constexpr double full_slot_share = 0.01;     // top width of a full pipe, share of its height
constexpr double area_eps = 1e-10;           // m2: a smaller area counts as this
constexpr double end_flow_eps = 1e-11;       // m3/s: less flow has no critical control
constexpr double exit_loss_eps = 1e-9;       // 2 g A^2 below this carries no exit loss
constexpr int storage_iterations = 60;       // Newton steps for the depth that holds a volume
constexpr double storage_tolerance = 1e-14;  // relative volume match of those steps
constexpr double storage_floor = 1e-12;      // m3, so that an empty node converges too

// Flow area, wetted perimeter and top width of pipe k of superlink l with
// its upstream node h_up and downstream node h_down deep; a pipe whose mean
// depth reaches its height is full, with a narrow slot as its top width.
double pipe_area(const superlink_network &net, int l, int k, double h_up, double h_down,
                 double &top, double &wet) {
  const double d = net.diameter[k][l], w = net.width[k][l];
  const int type = net.sec_type[k][l];
  double area = 0.0;
  if ((h_up + h_down) / 2 < d) {
    superlink_section_geometry(d, h_up, w, type, top, wet, area);
    return area;
  }
  superlink_section_geometry(d, d, w, type, top, wet, area);
  top = full_slot_share * d;
  return area;
}

// Flow area and top width of pipe k of superlink l at depth h, for the
// storage of the half pipe next to a node; a full pipe goes on rising in a
// slot of its full-pipe top width.
double half_pipe_area(const superlink_network &net, int l, int k, double h, double &top) {
  const double d = net.diameter[k][l];
  double wet = 0.0, area = 0.0;
  if (h < d) {
    superlink_section_geometry(d, h, net.width[k][l], net.sec_type[k][l], top, wet, area);
    return std::max(area, 0.0);
  }
  superlink_section_geometry(d, d, net.width[k][l], net.sec_type[k][l], top, wet, area);
  top = full_slot_share * d;
  return std::max(area, 0.0) + top * (h - d);
}

// Critical and, when asked, normal depth at one end; 0 or the failure.
int end_depth(const superlink_network &net, int l, int k, double q, double &yc, double &yn,
              bool need_normal) {
  const int type = net.sec_type[k][l];
  const double d = net.diameter[k][l], w = net.width[k][l];
  if (const int f = superlink_crit_depth(type, d, w, q, yc); f != 0) return f;
  return need_normal ? superlink_norm_depth(type, d, w, net.M_n[k][l], q, net.S0[k][l], yn) : 0;
}

// Momentum and continuity coefficients of superlink l (steps 1 to 6), with
// the water each node holds at the start of the sub-step. Geometry takes
// depths of at least the least depth; the depths themselves are left as
// they are.
void link_coefficients(const superlink_network &net, superlink_work &w, int l, double s) {
  const int n = net.superlink_cnodes[l];
  double *const *h = net.slink_node_depth;
  const auto depth = [&](int k) { return std::max(h[k][l], sl_min_depth); };
  if (w.vol_from_depths)
    for (int k = 1; k <= n + 1; k++) w.vol[k][l] = node_storage(net, l, k, h[k][l]);
  double *const *dx = net.dxc, *const *q = net.Q;
  for (int k = 1; k <= n; k++) {
    w.ldepth[k][l] = (depth(k) + depth(k + 1)) / 2;
    w.A[k][l] = pipe_area(net, l, k, depth(k), depth(k + 1), w.top_width[k][l], w.wet_per[k][l]);
    w.l_veloc[k][l] = w.A[k][l] > 0.0 ? q[k][l] / w.A[k][l] : 0.0;
    w.hyd_R[k][l] = w.wet_per[k][l] > 0.0 ? w.A[k][l] / w.wet_per[k][l] : 0.0;
  }
  double top = 0.0, wet = 0.0, area = 0.0;
  superlink_section_geometry(net.diameter[n][l], depth(n + 1), net.width[n][l], net.sec_type[n][l],
                             top, wet, area);
  w.A_d[l] = area;
  double **u = w.n_veloc, **v = w.l_veloc;
  u[1][l] = v[1][l];
  u[n + 1][l] = v[n][l];
  for (int k = 2; k <= n; k++)
    u[k][l] = (dx[k - 1][l] * v[k - 1][l] + dx[k][l] * v[k][l]) / (dx[k - 1][l] + dx[k][l]);
  for (int k = 1; k <= n; k++) {
    const double a = std::max(w.A[k][l], area_eps);
    const double r = std::max(w.hyd_R[k][l], area_eps);
    const double qa = std::fabs(q[k][l]);
    const double rough = net.M_n[k][l];
    w.a[k][l] = u[k][l] > 0.0 ? -u[k][l] : 0.0;
    w.c[k][l] = u[k + 1][l] < 0.0 ? u[k + 1][l] : 0.0;
    // The upwind convection sits in a, c and the -a - c here; a further
    // |Q|/A would add two velocity heads of loss to every pipe.
    w.b[k][l] = g * rough * rough * qa * dx[k][l] / (r * std::cbrt(r) * a) + dx[k][l] / s -
                w.a[k][l] - w.c[k][l];
    w.P[k][l] = g * w.A[k][l] * net.S0[k][l] * dx[k][l] + q[k][l] * dx[k][l] / s;
  }
  // Every node stores water, the end nodes their half pipes: a superlink
  // exchanges with its superjunctions through its end nodes.
  for (int k = 1; k <= n + 1; k++) {
    w.E[k][l] = node_storage_width(net, l, k, depth(k)) / s;
    w.D[k][l] = w.E[k][l] * depth(k) + net.Q_node[k][l];
  }
}

// Forward and backward recurrences of superlink l (steps 7 and 8).
void link_recurrences(superlink_work &w, int l, int n) {
  double **a = w.a, **b = w.b, **c = w.c, **A = w.A, **E = w.E, **D = w.D, **P = w.P;
  double **T = w.T, **U = w.U, **V = w.V, **W = w.W;
  T[1][l] = a[1][l] + b[1][l] + c[1][l];
  U[1][l] = (E[2][l] * c[1][l] - g * A[1][l]) / T[1][l];
  V[1][l] = (P[1][l] + a[1][l] * D[1][l] - D[2][l] * c[1][l]) / T[1][l];
  W[1][l] = (g * A[1][l] - E[1][l] * a[1][l]) / T[1][l];
  for (int k = 2; k <= n; k++) {
    const double G = g * A[k][l] - E[k][l] * a[k][l];
    const double M = U[k - 1][l] - E[k][l];
    T[k][l] = a[k][l] + b[k][l] + c[k][l] - G / M;
    U[k][l] = (E[k + 1][l] * c[k][l] - g * A[k][l]) / T[k][l];
    V[k][l] =
        (P[k][l] + a[k][l] * D[k][l] - c[k][l] * D[k + 1][l] - G * (D[k][l] + V[k - 1][l]) / M) /
        T[k][l];
    W[k][l] = -G * W[k - 1][l] / (M * T[k][l]);
  }
  double **O = w.O, **X = w.X, **Y = w.Y, **Z = w.Z;
  O[n][l] = a[n][l] + b[n][l] + c[n][l];
  X[n][l] = (g * A[n][l] - E[n][l] * a[n][l]) / O[n][l];
  Y[n][l] = (P[n][l] + D[n][l] * a[n][l] - c[n][l] * D[n + 1][l]) / O[n][l];
  Z[n][l] = (c[n][l] * E[n + 1][l] - g * A[n][l]) / O[n][l];
  for (int k = n - 1; k >= 1; k--) {
    const double J = g * A[k][l] - c[k][l] * E[k + 1][l];
    const double K = E[k + 1][l] + X[k + 1][l];
    O[k][l] = a[k][l] + b[k][l] + c[k][l] + J / K;
    X[k][l] = (g * A[k][l] - E[k][l] * a[k][l]) / O[k][l];
    Y[k][l] = (a[k][l] * D[k][l] + P[k][l] - c[k][l] * D[k + 1][l] -
               (D[k + 1][l] - Y[k + 1][l]) * J / K) /
              O[k][l];
    Z[k][l] = J * Z[k + 1][l] / (K * O[k][l]);
  }
}

// End relations and end flows of superlink l (steps 9 and 10); 0 or the
// failure kind of an end depth.
int link_ends(superlink_network &net, superlink_work &w, int l, int n) {
  const double *H = net.sjunc_head;
  const double hus = H[net.us_sjunc[l]], hds = H[net.ds_sjunc[l]];
  const double zu = net.slink_inv_us[l], zd = net.slink_inv_ds[l];
  const double qu = w.Q_u[l], qd = w.Q_d[l];
  double yc = 0.0, yn = 0.0;
  w.lambda_u[l] = 1.0, w.mu_u[l] = -zu, w.kappa_u[l] = 0.0;
  if (qu < 0.0) {
    if (const int f = end_depth(net, l, 1, qu, yc, yn, false); f != 0) return f;
    if (yc > hus - zu) {
      if (const int f = end_depth(net, l, 1, qu, yc, yn, true); f != 0) return f;
      w.lambda_u[l] = 0.0, w.mu_u[l] = 0.0;
      w.kappa_u[l] = std::fabs(qu) < end_flow_eps ? 0.0 : std::min(yc, yn) / qu;
    }
  }
  bool critical_ds = false;
  if (qd > 0.0) {
    if (const int f = end_depth(net, l, n, qd, yc, yn, false); f != 0) return f;
    critical_ds = yc > hds - zd;
    if (critical_ds) {
      if (const int f = end_depth(net, l, n, qd, yc, yn, true); f != 0) return f;
      w.lambda_d[l] = 0.0, w.mu_d[l] = 0.0;
      w.kappa_d[l] = std::fabs(qd) < end_flow_eps ? 0.0 : std::min(yc, yn) / qd;
    }
  }
  if (!critical_ds) {
    const double loss = 2 * g * w.A_d[l] * w.A_d[l];
    w.lambda_d[l] = 1.0, w.mu_d[l] = -zd;
    w.kappa_d[l] = std::fabs(loss) < exit_loss_eps ? 0.0 : std::fabs(qd) / loss;
  }
  const double ku = w.kappa_u[l], kd = w.kappa_d[l], lu = w.lambda_u[l], ld = w.lambda_d[l];
  const double mu = w.mu_u[l], md = w.mu_d[l];
  // The end flows pass through the end nodes' storage: Q_u = Q_1 + E_1 h_1
  // - D_1 and Q_d = Q_N - E_(N+1) h_(N+1) + D_(N+1).
  const double X1 = w.X[1][l] + w.E[1][l], Y1 = w.Y[1][l] - w.D[1][l], Z1 = w.Z[1][l];
  const double UN = w.U[n][l] - w.E[n + 1][l], VN = w.V[n][l] + w.D[n + 1][l], WN = w.W[n][l];
  double delta = (1 - kd * UN) * (1 - ku * X1) - ku * kd * WN * Z1;
  if (delta == 0.0) delta = 1e-300;
  w.alpha_u[l] = ((1 - kd * UN) * X1 * lu + kd * Z1 * WN * lu) / delta;
  w.beta_u[l] = ((1 - UN * kd) * Z1 * ld + Z1 * kd * UN * ld) / delta;
  w.chi_u[l] =
      ((mu * X1 + Y1 + md * Z1) * (1 - UN * kd) + (mu * WN + VN + UN * md) * Z1 * kd) / delta;
  w.alpha_d[l] = ((1 - ku * X1) * WN * lu + WN * ku * X1 * lu) / delta;
  w.beta_d[l] = ((1 - ku * X1) * UN * ld + ku * WN * Z1 * ld) / delta;
  w.chi_d[l] =
      ((WN * mu + VN + md * UN) * (1 - ku * X1) + (mu * X1 + Y1 + md * Z1) * WN * ku) / delta;
  return 0;
}

}  // namespace

namespace {

// Storage of node k at depth h (m3) and its width (m2 per m of depth), from
// one section computation per pipe.
double storage_and_width(const superlink_network &net, int l, int k, double h, double &width) {
  const int n = net.superlink_cnodes[l];
  double top = 0.0, v = net.As[k][l] * h;
  width = net.As[k][l];
  if (k > 1) {
    v += 0.5 * net.dxc[k - 1][l] * half_pipe_area(net, l, k - 1, h, top);
    width += 0.5 * net.dxc[k - 1][l] * top;
  }
  if (k <= n) {
    v += 0.5 * net.dxc[k][l] * half_pipe_area(net, l, k, h, top);
    width += 0.5 * net.dxc[k][l] * top;
  }
  return v;
}

}  // namespace

double node_storage(const superlink_network &net, int l, int k, double h) {
  double width = 0.0;
  return storage_and_width(net, l, k, h, width);
}

double node_storage_width(const superlink_network &net, int l, int k, double h) {
  double width = 0.0;
  storage_and_width(net, l, k, h, width);
  return width;
}

double superlink_pipe_storage(const superlink_network &net) {
  double v = 0.0;
  for (int l = 1; l <= net.n_slink; l++)
    for (int k = 1; k <= net.superlink_cnodes[l] + 1; k++)
      v += node_storage(net, l, k, net.slink_node_depth[k][l]);
  return v;
}

double superlink_storage(const superlink_network &net) {
  double v = superlink_pipe_storage(net);
  for (int s = 1; s <= net.n_sjunc; s++)
    if (!net.bound[s]) v += net.sjunc_area[s] * (net.sjunc_head[s] - net.sjunc_invert[s]);
  return v;
}

double depth_holding(const superlink_network &net, int l, int k, double volume, double guess) {
  if (!(volume > 0.0)) return 0.0;
  const int n = net.superlink_cnodes[l];
  const double d =
      std::max(k > 1 ? net.diameter[k - 1][l] : 0.0, k <= n ? net.diameter[k][l] : 0.0);
  double lo = 0.0, hi = std::max({guess, d, sl_min_depth});
  while (node_storage(net, l, k, hi) < volume) hi *= 2;
  double h = guess > lo && guess < hi ? guess : 0.5 * (lo + hi);
  for (int it = 0; it < storage_iterations; it++) {
    double width = 0.0;
    const double f = storage_and_width(net, l, k, h, width) - volume;
    if (std::fabs(f) <= storage_tolerance * (volume + storage_floor)) break;
    (f > 0.0 ? hi : lo) = h;
    const double next = width > 0.0 ? h - f / width : 0.5 * (lo + hi);
    h = next > lo && next < hi ? next : 0.5 * (lo + hi);
  }
  return h;
}

bool superlink_coefficients(superlink_network &net, double s, superlink_call &call) {
  superlink_work &w = *net.work;
  superlink_network *const pnet = &net;
  superlink_work *const pw = &w;
  const int links = net.n_slink;
  int failed = 0;
  // clang-format off
#pragma omp parallel for schedule(static) default(none) shared(pnet, pw) \
    firstprivate(links, s) reduction(max : failed) if (links >= sl_parallel_min_links)
  // clang-format on
  for (int l = 1; l <= links; l++) {
    link_coefficients(*pnet, *pw, l, s);
    link_recurrences(*pw, l, pnet->superlink_cnodes[l]);
    const int f = link_ends(*pnet, *pw, l, pnet->superlink_cnodes[l]);
    pw->link_failed[l] = f;
    if (f > failed) failed = f;
  }
  if (failed == 0) return true;
  for (int l = 1; l <= links; l++)
    if (w.link_failed[l] != 0) {
      call.failed_link = l;
      print_depth_failure(w.link_failed[l]);
      break;
    }
  return false;
}

namespace {

// End flows, end depths and pipe flows of superlink l from the solved heads
// (step 2.7); the interior depths the recurrences give are only the first
// guesses of the depths that hold the nodes' water.
void link_back_substitution(superlink_network &sn, superlink_work &w, int l) {
  const int n = sn.superlink_cnodes[l];
  const double hus = sn.sjunc_head[sn.us_sjunc[l]], hds = sn.sjunc_head[sn.ds_sjunc[l]];
  double **h = sn.slink_node_depth, **q = sn.Q;
  const double qu = w.alpha_u[l] * hus + w.beta_u[l] * hds + w.chi_u[l];
  const double qd = w.alpha_d[l] * hus + w.beta_d[l] * hds + w.chi_d[l];
  w.Q_u[l] = qu;
  w.Q_d[l] = qd;
  const double h1 = w.lambda_u[l] * hus + w.kappa_u[l] * qu + w.mu_u[l];
  const double hn = w.lambda_d[l] * hds + w.kappa_d[l] * qd + w.mu_d[l];
  h[1][l] = h1;
  h[n + 1][l] = hn;
  q[1][l] = w.X[1][l] * h1 + w.Y[1][l] + w.Z[1][l] * hn;
  q[n][l] = w.U[n][l] * hn + w.V[n][l] + w.W[n][l] * h1;
  for (int k = n; k >= 2; k--) {
    const double hk = (q[k][l] - w.Y[k][l] - w.Z[k][l] * hn) / w.X[k][l];
    h[k][l] = hk;
    if (k > 2) q[k - 1][l] = w.U[k - 1][l] * hk + w.V[k - 1][l] + w.W[k - 1][l] * h1;
  }
}

}  // namespace

void superlink_back_substitution(superlink_network &net) {
  superlink_work *const pw = net.work;
  superlink_network *const pnet = &net;
  const int links = net.n_slink;
  // clang-format off
#pragma omp parallel for schedule(static) default(none) shared(pnet, pw) firstprivate(links) \
    if (links >= sl_parallel_min_links)
  // clang-format on
  for (int l = 1; l <= links; l++) link_back_substitution(*pnet, *pw, l);
}
