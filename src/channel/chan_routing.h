// Folder-private interface of the channel routing: the node discharges, the
// explicit routing with its continuity update and lake capture, the lateral
// exchange with the cells, and the steps of other processes the channel step
// calls.
#pragma once

#include "channel/channel.h"
#include "model/model_state.h"
#include "overland/overland.h"

// Thresholds shared by the routing files.
constexpr double chan_wet_eps = 1e-16;       // area, depth or volume above this counts
constexpr double seconds_per_day = 86400.0;  // s per day

// A link the continuity and discharge loops visit: routed, with nodes.
inline bool has_routed_nodes(const channel_network &net, int link) {
  return is_routed_link(net.ltype[link]) && net.nx[link] >= 1;
}
// A lake link, or a section link wholly held by a lake.
inline bool is_lake_held(int ltype) {
  return (ltype & link_lake) || ((ltype & link_section_bits) && (ltype & link_overtaken));
}
// Water-surface elevation of a node as the node discharges see it, m.
inline double water_surface(const channel_network &net, int node, int link) {
  return net.bel[node][link] + net.chan_depth[node][link];
}
inline int flat_node(const channel_network &net, int node, int link) {
  return node + link * net.node_stride;
}
// The lake holding the nodes a lake has taken from link l (nodes nx + 1 ..
// og_nx1), 0 when none are taken.
inline int taken_nodes_lake(const channel_network &net, int l) {
  if (net.og_nx1 == nullptr || net.lake2link == nullptr || net.nx[l] >= net.og_nx1[l]) return 0;
  if (net.ltype[l] & (link_lake | link_structure)) return 0;
  const int d = net.dslink[l];
  return d >= 1 ? net.lake2link[d] : 0;
}
// Cells of types 2, 3 and 9 hold a prescribed depth while the boundary option is on.
inline bool is_head_boundary_cell(const model_state &s, int cell) {
  if (!s.ov_boundary_on || s.boundary_type == nullptr) return false;
  const int b = s.boundary_type[cell];
  return b == 2 || b == 3 || b == 9;
}

// Discharge leaving every node of every routed link from the current section
// state, into q [node][link]; dt is the sub-step length (s). 0, or -1 after a
// reported stop (negative outlet bed slope).
int chan_node_discharges(model_state &state, double **q, double dt);
// Discharge of structure link `link` from its elements into nodes 1 and 2 of q.
void structure_flow(model_state &state, double **q, int link, double dt);
// A lake link that drains straight into a routed link: its release is kept
// at its last node, where the downstream link's first node takes it up.
inline bool is_lake_release_link(const channel_network &net, int link) {
  if (!(net.ltype[link] & link_lake) || net.nx[link] < 1) return false;
  const int d = net.dslink[link];
  return d >= 1 && d <= net.links && has_routed_nodes(net, d);
}

// What one call of the explicit routing delivers besides its result.
struct route_outputs {
  double outlet_volume = 0.0;      // through the outlet node, m3
  double superlink_volume = 0.0;   // pipe-network water added to nodes, m3
  double lateral_gain = 0.0;       // lateral volume into the channel, m3
  double lateral_loss = 0.0;       // lateral volume out of the channel (<= 0), m3
  double head_bound_volume = 0.0;  // cancelled overbank transfers at head-boundary cells, m3
};

// Routes the network over one channel step of dt seconds. Gives the last
// stream-aquifer exchange code (0 without it), or -1 after a reported failure.
int ex_flow_route(model_state &state, double dt, route_outputs &out);
// Continuity over sub-step h of channel step dt: target holds the areas at
// the sub-step start and receives the new ones; q is the discharge. Gives
// the lateral gain; adds the lateral loss and the pipe-network volume.
double chan_volume_balance(model_state &state, double **target, double **q, double h, double dt,
                           double &loss, double &pipe_volume);
// What the continuity of one link reads besides the network.
struct balance_inputs {
  const double *inflow;  // flat node inflow, m3/s
  double **qriv;         // stream-aquifer exchange, null without it
  double **target;       // areas at the sub-step start, then the new ones
  double **q;            // discharge
  double h;              // sub-step length, s
  double first_q;        // inflow at node 1 of links without upstream links, m3/s
  int head_bound;        // the outlet node's stage is imposed
};
balance_inputs balance_inputs_of(model_state &state, double **target, double **q, double h);
// The continuity of chan_volume_balance for routed link i alone; adds its
// lateral gain and loss.
void chan_link_balance(channel_network &net, const balance_inputs &in, int i, double &gain,
                       double &loss);
// Sum in link order of the lateral gains and losses in chan_route.link_sums
// (2 i - 1 and 2 i for link i); gives the gain and adds the loss.
double chan_lateral_sums(const model_state &state, double &loss);
// Fills chan_route.node_inflow with the point, pipe and series inflow of the
// channel step (dt seconds); false after a reported failure.
bool gather_node_inflow(model_state &state, double dt);
// Lakes take stream nodes that lie wholly under them and give back nodes that
// have come out; false after a reported failure.
bool chan_lake_capture(model_state &state);

// Exchange between stream cells and channel nodes over dt seconds; the cell
// part runs only when exchange_cells is set. Gives the sub-basin volume (m3);
// adds the channel-to-head-boundary volume. A sub-basin volume that is not a
// number is reported (code 4000) and gives 0.
double lateral_inflow(model_state &state, double dt, bool exchange_cells,
                      double &head_bound_volume);
// Weir submergence factor for r = (tail / head)^1.5.
double submergence_factor(double r);

// update_lake_extent, which the channel step calls once the lake volumes
// have changed, comes from overland/overland.h.
// The stream-aquifer exchange (chan_gw_exchange) comes from soil/soil.h.
// Channel sediment of the channel step (dt seconds): the cell-to-node
// exchange, the bed load and fine-sediment advection, and the step's
// sediment totals. Failures are reported (code 4000).
void channel_sediment_exchange(model_state &state, double dt);
