// One call of the pipe-network solver: superlink_solve prepares the first
// call, fixes the sub-step from the celerity of every pipe, runs the
// sub-steps (surface exchange, superlink coefficients, superjunction heads,
// back-substitution, continuity, outfalls), measures the water left in the
// network and
// appends the call's row to "superlink_flows.out".
#include <algorithm>
#include <cmath>
#include <cstdio>

#include "channel/superlink_solver.h"

namespace {

constexpr double celerity_eps = 1e-8;  // s: shorter celerity steps are ignored
constexpr double time_eps = 1e-9;      // s: a shorter rest of the interval is not stepped

// First call: the file of flows, the heads held at the outlets and a network
// at rest.
int first_call(superlink_network &net) {
  if (!net.flows_file.open("superlink_flows.out", "w")) {
    std::printf("Can't open file superlink_flows.out'\n");
    return -9;
  }
  std::fprintf(net.flows_file.file, "Call# VtoSL VtoTOLVA   QtoSL    QtoTOLVA \n");
  superlink_work &w = *net.work;
  for (int j = 1; j <= net.n_sjunc; j++) {
    if (net.bound[j]) w.H_bc[j] = net.sjunc_invert[j];
    net.sjunc_inflow[j] = 0.0;
    // An unsolved head stands at the invert: the superjunction starts empty.
    if (net.sjunc_head[j] < net.sjunc_invert[j]) net.sjunc_head[j] = net.sjunc_invert[j];
  }
  for (int l = 1; l <= net.n_slink; l++) {
    const int n = net.superlink_cnodes[l];
    w.Q_u[l] = w.Q_d[l] = 0.0;
    net.slink_inv_us[l] = net.slink_node_Zinv[1][l];
    net.slink_inv_ds[l] = net.slink_node_Zinv[n + 1][l];
    for (int k = 1; k <= n + 1; k++) {
      w.A[k][l] = 0.0;
      net.slink_node_depth[k][l] = sl_min_depth;
      w.l_veloc[k][l] = 0.0;
      w.top_width[k][l] = 0.0;
      net.Q_node[k][l] = 0.0;
      net.Q[k][l] = 0.0;
    }
  }
  return 0;
}

}  // namespace

double superlink_substep(const superlink_network &net, int call_number, double dt) {
  if (call_number == 0) return std::min(dt, sl_max_substep);
  const superlink_work &w = *net.work;
  const superlink_network *const pnet = &net;
  const superlink_work *const pw = &w;
  const int links = net.n_slink;
  double shortest = sl_max_substep;
  // clang-format off
#pragma omp parallel for schedule(static) default(none) shared(pnet, pw) firstprivate(links) \
    reduction(min : shortest) if (links >= sl_parallel_min_links)
  // clang-format on
  for (int l = 1; l <= links; l++)
    for (int k = 1; k <= pnet->superlink_cnodes[l]; k++) {
      const double c = pnet->dxc[k][l] / (std::sqrt(sl_gravity * std::max(pw->ldepth[k][l], 0.0)) +
                                          std::fabs(pw->n_veloc[k][l]));
      if (c > celerity_eps && c < shortest) shortest = c;
    }
  if (shortest > celerity_eps && shortest < dt) return std::max(shortest, sl_min_substep);
  return dt;
}

namespace {

bool run_substep(superlink_network &net, double s, double x, double *ov_depth,
                 superlink_call &call) {
  superjunction_exchange(net, s, x, ov_depth, call);
  node_exchange(net, s, x, ov_depth, call);
  if (!superlink_coefficients(net, s, call)) return false;
  if (!solve_superjunction_heads(net, s)) return false;
  superlink_back_substitution(net);
  if (!superlink_continuity(net, s, call)) return false;
  superlink_outfalls(net, s, x, ov_depth, call);
  return true;
}

}  // namespace

int superlink_solve(superlink_network &net, int call_number, double cell_size, double *ov_depth,
                    double dt) {
  if (net.work == nullptr || net.n_sjunc < 1) return 0;
  if (call_number == 0)
    if (const int result = first_call(net); result != 0) return result;
  if (call_number == 1) net.superlink_init_vol = superlink_pipe_storage(net);
  superlink_call call;
  // Depths may have been set between calls (hot starts, tests): the first
  // sub-step takes the nodes' water from them.
  net.work->vol_from_depths = true;
  const double s = superlink_substep(net, call_number, dt);
  net.call_substeps = 0;
  for (double done = 0.0; done < dt - time_eps;) {
    const double step = std::min(s, dt - done);
    if (!run_substep(net, step, cell_size, ov_depth, call)) return -1;
    done += step;
    net.call_substeps++;
  }
  net.superlink_net_vol = superlink_pipe_storage(net);
  net.junction_vol = superlink_storage(net) - net.superlink_net_vol;
  for (int j = 1; j <= net.n_sjunc; j++)
    if (net.sjunc_type[j] > 10 && dt > 0.0) net.sjunc_inflow[j] /= dt;
  net.call_capture_vol = call.captured;
  net.call_to_chan_vol = call.to_chan;
  net.call_to_surface_vol = call.to_surface;
  net.call_outside_vol = call.outside;
  net.call_cleanup_vol = call.cleanup;
  net.call_cleanup_count = call.cleanup_count;
  net.call_surface_flag = call.surface_flag;
  net.call_chan_flag = call.chan_flag;
  if (net.flows_file.is_open() && dt > 0.0)
    std::fprintf(net.flows_file.file, "%d %8.3lf %8.3lf %8.3lf %8.3lf \n", call_number, call.vol_in,
                 call.vol_out, call.vol_in / dt, call.vol_out / dt);
  return 0;
}
