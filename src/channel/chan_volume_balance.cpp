// Continuity of the explicit routing: gather_node_inflow collects the point,
// pipe-network and series inflows of one channel step per node (and the
// series of the nodes lakes hold, which feed the lakes), keep_inflow_rows
// lays them out by rows as well, and
// chan_volume_balance moves water between the nodes of every routed link over
// one sub-step with a given discharge array (chan_link_balance one link); the
// lateral volumes go per link and are summed in link order.
#include "channel/chan_routing.h"

#include <algorithm>
#include <cmath>

void chan_link_balance(channel_network &net, const balance_inputs &in, int i, double &gain,
                       double &loss) {
  const auto last_q = [&net, &in](int u) { return in.q[net.nx[u]][u]; };
  for (int j = 1; j <= net.nx[i]; j++) chan_node_balance(net, in, i, j, last_q, gain, loss);
}

balance_inputs balance_inputs_of(model_state &state, double **target, double **q, double h) {
  return balance_inputs{state.chan_route.node_inflow,
                        state.chan_in.stream_exchange_on ? state.chan.qriv : nullptr,
                        target,
                        q,
                        h,
                        state.first_order_chan_q,
                        state.head_bound_on,
                        state.chan.stream_pointsource.empty() && !state.chan_point_on
                            ? nullptr
                            : state.chan_route.point_rate,
                        state.chan_route.point_cut,
                        state.chan_route.inflow_rows};
}

double chan_lateral_sums(const model_state &state, double &loss) {
  const chan_route_state &w = state.chan_route;
  double gain = 0.0;
  for (int i = 1; i <= state.chan.links; i++) {
    gain += w.link_sums[2 * i];
    loss += w.link_sums[2 * i + 1];
  }
  return gain;
}

namespace {

// A lake has taken node j of link l, where a pipe outlet delivers volume v:
// the lake takes the water, which the channels count as the pipes' water.
void pipe_water_to_lake(model_state &state, int l, int j, double v) {
  channel_network &net = state.chan;
  const int lake = taken_nodes_lake(net, l);
  if (lake < 1 || j <= net.nx[l] || j > net.og_nx1[l] || net.lake_volume == nullptr ||
      net.lake_in_dv == nullptr || net.lake_out_dv == nullptr)
    return;
  net.lake_volume[lake] += v;
  if (v < 0.0)
    net.lake_out_dv[lake] -= v;
  else
    net.lake_in_dv[lake] += v;
  state.superlink_chan_volume += v;
}

}  // namespace

bool gather_node_inflow(model_state &state, double dt) {
  channel_network &net = state.chan;
  chan_route_state &w = state.chan_route;
  const bool series = !net.stream_pointsource.empty();
  const bool points = state.chan_point_on && state.chan_point_q != nullptr;
  w.series_inflow = 0.0;
  for (int i = 1; i <= net.links; i++) {
    if (!has_routed_nodes(net, i)) continue;
    for (int j = 1; j <= net.nx[i]; j++) {
      const int f = flat_node(net, j, i);
      double v = points ? state.chan_point_q[f] : 0.0;
      double draw = std::min(v, 0.0);
      w.point_cut[f] = 0.0;
      if (series && net.stream_pointsource[f] != nullptr) {
        const double q = ts_value(state.sim_time, net.stream_pointsource[f]);
        v += q;
        draw += std::min(q, 0.0);
        w.series_inflow += q;
      }
      w.point_draw[f] = draw;
      w.point_rate[f] = v;
      w.node_inflow[f] = v;
    }
  }
  // A series on a node that a lake holds (a lake link's, or one a lake has
  // taken from a link) feeds the lake: the sub-step booking reads it here.
  if (series)
    for (int i = 1; i <= net.links; i++) {
      const bool lake_link = (net.ltype[i] & link_lake) != 0;
      const int first = lake_link ? 1 : net.nx[i] + 1;
      const int last = lake_link ? net.nx[i] : (taken_nodes_lake(net, i) >= 1 ? net.og_nx1[i] : 0);
      for (int j = first; j <= last; j++) {
        const int f = flat_node(net, j, i);
        time_series *const ts = net.stream_pointsource[f];
        w.node_inflow[f] = ts != nullptr ? ts_value(state.sim_time, ts) : 0.0;
      }
    }
  w.pipe_inflow = 0.0;
  const superlink_network &pipes = state.superlink;
  if (state.superlink_on && pipes.sjunc_to_chan_vol != nullptr &&
      pipes.superlink_chan_con_link != nullptr && pipes.superlink_chan_con_node != nullptr &&
      dt > 0.0) {
    for (int s = 1; s <= pipes.n_sjunc; s++) {
      const double v = pipes.sjunc_to_chan_vol[s];
      const int l = pipes.superlink_chan_con_link[s], j = pipes.superlink_chan_con_node[s];
      if (std::fabs(v) <= chan_wet_eps || l < 1 || l > net.links) continue;
      if (!has_routed_nodes(net, l) || j < 1 || j > net.nx[l]) {
        pipe_water_to_lake(state, l, j, v);
        continue;
      }
      w.node_inflow[flat_node(net, j, l)] += v / dt;
      w.pipe_inflow += v / dt;
    }
  }
  keep_inflow_rows(state);
  return global_error.error_flag == 0 && global_error.code == 0;
}

void keep_inflow_rows(model_state &state) {
  const channel_network &net = state.chan;
  const chan_route_state &w = state.chan_route;
  if (w.inflow_rows == nullptr || w.node_inflow == nullptr) return;
  for (int i = 1; i <= net.links; i++)
    for (int k = 1; k <= net.maxnodes; k++)
      w.inflow_rows[k][i] = w.node_inflow[flat_node(net, k, i)];
}

double chan_volume_balance(model_state &state, double **target, double **q, double h, double dt,
                           double &loss, double &pipe_volume) {
  (void)dt;  // the pipe volumes were turned into rates for this step
  channel_network *const net = &state.chan;
  const balance_inputs in = balance_inputs_of(state, target, q, h);
  double *const sums = state.chan_route.link_sums;
  const int links = net->links;
  // clang-format off
#pragma omp parallel for schedule(static) default(none) shared(net, in, sums) \
    firstprivate(links) num_threads(chan_link_threads(*net))
  // clang-format on
  for (int i = 1; i <= links; i++) {
    double gain = 0.0;
    double lost = 0.0;
    if (has_routed_nodes(*net, i)) chan_link_balance(*net, in, i, gain, lost);
    sums[2 * i] = gain;
    sums[2 * i + 1] = lost;
  }
  pipe_volume += h * state.chan_route.pipe_inflow;
  return chan_lateral_sums(state, loss);
}
