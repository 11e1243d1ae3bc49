// Stream head boundary at the outlet: apply_stream_head_boundary puts the
// boundary depth (the fixed one, or its series at the model time) on the
// outlet node, the last node of the last link, with the flow area and
// section values of that stage, so that the routing holds the stage through
// its sub-steps; stream_head_boundary_step does so at a channel step and
// books the water the boundary gave the node or took from it.
#include "channel/channel.h"

#include "model/model_state.h"

namespace {

bool has_outlet(const channel_network &net) {
  return net.links >= 1 && net.nx != nullptr && net.nx[net.links] >= 1 && net.yp != nullptr &&
         net.bel != nullptr && net.chan_depth != nullptr;
}

}  // namespace

int apply_stream_head_boundary(model_state &s) {
  if (s.bound_ts_on && s.bound_series != nullptr)
    s.bound_depth = ts_value(s.sim_time, s.bound_series);
  channel_network &net = s.chan;
  if (!has_outlet(net)) return 0;
  const int link = net.links;
  const int node = net.nx[link];
  net.yp[node][link] = net.bel[node][link] + s.bound_depth;
  net.chan_depth[node][link] = s.bound_depth;
  if (net.area != nullptr && net.ltype != nullptr && is_routed_link(net.ltype[link]))
    ex_section_node(net, 2, link, node);
  return 0;
}

void stream_head_boundary_step(model_state &s) {
  channel_network &net = s.chan;
  if (!s.head_bound_on || !has_outlet(net) || net.area == nullptr || net.dx == nullptr) return;
  const int link = net.links;
  const int node = net.nx[link];
  const double before = net.area[node][link] * net.dx[link];
  apply_stream_head_boundary(s);
  const double change = net.area[node][link] * net.dx[link] - before;  // m3
  if (change > 0.0)
    s.head_bound_gain_volume += change;
  else
    s.head_bound_loss_volume -= change;
}
