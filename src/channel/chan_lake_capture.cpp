// Lakes on links taking and giving back stream nodes: chan_lake_capture
// marks the share of every node under a lake, lets a lake take the nodes it
// covers wholly (from its own end upstream, so a taken stretch stays
// contiguous) and gives back nodes that have come out of it; the nodes'
// water and constituents move with them.
#include "channel/chan_routing.h"

#include <cmath>

namespace {

constexpr double covered_low = 0.999;   // a node is covered above this share...
constexpr double covered_high = 1.001;  // ...and below this one
constexpr double share_eps = 1e-16;

bool is_plain_link(int ltype) {
  return !(ltype & (link_lake | link_structure));
}

// Adds up, for each node, the shares of its grid pieces that lie under a lake. A node with pieces
// of 0.4 and 0.6 gets 1.0 when both cells are flooded and 0.4 when only the first is.
void mark_flooded_share(model_state &state) {
  channel_network &net = state.chan;
  for (int l = 1; l <= net.links; l++) {
    if (!is_plain_link(net.ltype[l])) continue;
    // The shares are sums, so they must start from 0 on every call. This also runs before the
    // early return below, which leaves the nodes unflooded when there is no grid table or lake
    // mask.
    for (int n = 1; n <= net.og_nx1[l]; n++) net.pct_flooded[n][l] = 0.0;
  }
  if (net.gst_ncellsingrid == nullptr || net.lake_mask == nullptr) return;
  for (int s = 1; s <= net.stream_cells; s++)
    for (int k = 1; k <= net.gst_ncellsingrid[s]; k++) {
      const int l = net.gst_link[s][k];
      if (!is_plain_link(net.ltype[l])) continue;
      if (net.lake_mask[net.gst_gnum[s][k]] > 0)
        net.pct_flooded[net.gst_node[s][k]][l] += net.gst_pct[s][k];
    }
  for (int l = 1; l <= net.links; l++) {
    if (!is_plain_link(net.ltype[l])) continue;
    // A share above the upper limit is only reported. The node is then not captured, since capture
    // wants a share between the two limits.
    for (int n = 1; n <= net.og_nx1[l]; n++)
      if (net.pct_flooded[n][l] > covered_high)
        msg_printf(
            "Problem with the stream capturing routine, verify channel setup [%d][%d]:%.10lf\n", n,
            l, net.pct_flooded[n][l]);
  }
}

// The stretch below node n of link k already belongs to the lake.
bool below_is_taken(const channel_network &net, int **status, int k, int n) {
  // Inside a link the next node decides; at the link's last node the question passes to the link
  // downstream. There, a taken first node, a lake link or a link already overtaken will do.
  if (n < net.og_nx1[k]) return status[n + 1][k] == 1;
  const int d = net.dslink[k];
  if (d < 1) return false;
  return status[1][d] == 1 || (net.ltype[d] & link_lake) ||
         ((net.ltype[d] & link_section_bits) && (net.ltype[d] & link_overtaken));
}

// Constituents of a node that lake `lake` takes join the lake; a node it
// gives back (volume v, m3) leaves with the lake's concentration.
bool has_node_constituents(const model_state &state, int lake) {
  return state.chan_con_trans && lake >= 1 && state.chan_node_mass != nullptr &&
         state.chan_node_conc != nullptr && state.chan_con.lake_chan_exchange_mass != nullptr;
}

void take_node_constituents(model_state &state, int k, int n, int lake) {
  if (!has_node_constituents(state, lake)) return;
  const int f = node_address(state.chan, k, n);
  for (int c = 1; c <= state.num_constituents; c++) {
    // The mass is added to the lake's exchange before the node is cleared, so none is lost on the
    // way.
    state.chan_con.lake_chan_exchange_mass[c][lake] += state.chan_node_mass[c][f];
    state.chan_node_mass[c][f] = 0.0;
    state.chan_node_conc[c][f] = 0.0;
  }
}

// The volume must be the one the node has after its new section is known. With v of 200 m3 and a
// lake concentration of 0.5, the node receives a mass of 100 and the lake's exchange falls by the
// same 100.
void release_node_constituents(model_state &state, int k, int n, int lake, double v) {
  if (!has_node_constituents(state, lake) || state.chan_con.lake_conc == nullptr) return;
  const int f = node_address(state.chan, k, n);
  for (int c = 1; c <= state.num_constituents; c++) {
    const double conc = state.chan_con.lake_conc[c][lake];
    state.chan_node_conc[c][f] = conc;
    state.chan_node_mass[c][f] = conc * v;
    state.chan_con.lake_chan_exchange_mass[c][lake] -= conc * v;
  }
}

void take_node(model_state &state, int k, int n) {
  channel_network &net = state.chan;
  state.chan_route.status_node[n][k] = 1;
  const int d = net.dslink[k];
  // The lake is found through the downstream link. An overtaken link carries the number of the
  // lake that took it, so the lake can go on into the links above it.
  const int lake = net.lake2link[d];
  if (lake >= 1) {
    // The volume has to be worked out before the area is set to 0 below.
    const double v = net.dx[k] * net.area[n][k];
    net.lake_volume[lake] += v;
    net.lake_in_dv[lake] += v;
    take_node_constituents(state, k, n, lake);
  }
  net.area[n][k] = 0.0;
  net.qp[n][k] = 0.0;
  net.yp[n][k] = 0.0;
  net.chan_depth[n][k] = 0.0;
  // Shortens the routed part by its last node. This is right only because nodes are taken from the
  // downstream end, so the one taken is the last one still routed.
  net.nx[k] -= 1;
  msg_printf("node taken: [%d][%d] lake_elev: %7.2lf, dslink:%d nx: %d\n", n, k,
             lake >= 1 ? net.lake_elev[lake] : 0.0, d, net.nx[k]);
  // With its last node gone, the link is marked as overtaken and takes on the lake's number, which
  // is what the links above it look at.
  if (net.nx[k] > 0) return;
  msg_printf("***TOLVA  has overtaken link: %d***\n", k);
  net.ltype[k] |= link_overtaken;
  net.lake2link[k] = lake;
}

void capture(model_state &state) {
  channel_network &net = state.chan;
  int **status = state.chan_route.status_node;
  // The outlet link is never taken.
  for (int k = net.links - 1; k >= 1; k--) {
    if (!is_routed_link(net.ltype[k])) continue;
    // Going upstream lets a node just taken open the way for the next: with nx 5 and nodes 3 to 5
    // covered, 5, 4 and 3 go in one call and nx ends at 2. If node 2 is only partly covered it
    // stays, and so does a covered node 1 above it. The start is read once, so the falling nx does
    // not disturb the loop.
    for (int n = net.nx[k]; n >= 1; n--) {
      const double p = net.pct_flooded[n][k];
      if (!(p > covered_low && p < covered_high) || status[n][k] != 0) continue;
      if (below_is_taken(net, status, k, n)) take_node(state, k, n);
    }
  }
}

// Depth of node n of link k when it comes out of lake `lake`.
double released_depth(const channel_network &net, int k, int n, int lake) {
  // Without a lake the level is minus infinity, so the first case below cannot apply.
  const double level = lake >= 1 ? net.lake_elev[lake] : -HUGE_VAL;
  double depth = net.chan_depth[n][k];
  // A lake level of 10.5 over a bed at 10.2 gives a depth of 0.3.
  if (level >= net.bel[n][k]) {
    depth = level - net.bel[n][k];
  } else if (n == 1) {
    // The first node has no node above it in its own link, so it takes half the height of the mean
    // stage at the ends of the upstream links over its bed. The count is at least 1, which avoids
    // a division by zero.
    double sum = 0.0;
    for (int u = 1; u <= net.ndep[k]; u++) {
      const int l = net.uslinks[k][u];
      sum += net.yp[net.nx[l]][l];
    }
    const int count = net.ndep[k] > 0 ? net.ndep[k] : 1;
    depth = 0.5 * (sum / count - net.bel[1][k]);
  } else if (net.chan_depth[n - 1][k] > 0.0) {
    // Half the height of the upstream stage over this bed: stage 12.0 and bed 11.6 give 0.2. If
    // the node above is dry, the node's own depth stands. A negative result becomes 0.
    depth = 0.5 * (net.yp[n - 1][k] - net.bel[n][k]);
  }
  return depth < 0.0 ? 0.0 : depth;
}

bool give_back_node(model_state &state, int k, int n) {
  channel_network &net = state.chan;
  // Must be read before the code below clears lake2link for a link that gets its first node back.
  const int lake = net.lake2link[k] >= 1 ? net.lake2link[k] : net.lake2link[net.dslink[k]];
  state.chan_route.status_node[n][k] = 0;
  // The routed length grows by one node but never beyond the full count. The first node to return
  // ends the link's overtaken state.
  if (net.nx[k] < net.og_nx1[k]) {
    net.nx[k] += 1;
    if (net.nx[k] == 1) {
      net.lake2link[k] = 0;
      net.ltype[k] &= ~link_overtaken;
    }
  }
  const double depth = released_depth(net, k, n, lake);
  if (std::isnan(depth)) {
    raise_explained("In ex_flow_route A:  Channel depth is not a number at link %d node %d\n", k,
                    n);
    return false;
  }
  net.yp[n][k] = depth + net.bel[n][k];
  net.chan_depth[n][k] = depth;
  // Comes after the new depth is stored and before the volume is taken: the area was set to 0 when
  // the node was captured, and the volume below needs the area that belongs to the new depth.
  ex_section_node(net, 2, k, n);
  if (global_error.error_flag != 0) return false;
  if (lake >= 1) {
    // The reverse of take_node: the water leaves the lake's volume, while lake_out_dv grows by the
    // same positive amount.
    const double v = net.area[n][k] * net.dx[k];
    net.lake_volume[lake] -= v;
    net.lake_out_dv[lake] += v;
    release_node_constituents(state, k, n, lake, v);
  }
  const int dlake = net.lake2link[net.dslink[k]];
  msg_printf(
      "node released:[%d][%d], elev:%.1lf, depth:%.3lf, lakeelev:%.1lf, dslink:%d,nx: %d, "
      "nx1_og: %d\n",
      net.nx[k], k, net.bel[n][k], net.chan_depth[n][k], dlake >= 1 ? net.lake_elev[dlake] : 0.0,
      net.dslink[k], net.nx[k], net.og_nx1[k]);
  return true;
}

bool release(model_state &state) {
  channel_network &net = state.chan;
  int **status = state.chan_route.status_node;
  for (int k = 1; k <= net.links - 1; k++) {
    const int t = net.ltype[k];
    if (!is_plain_link(t)) continue;
    const bool overtaken = (t & link_section_bits) && (t & link_overtaken);
    // An overtaken link is given back from its first node down, so while that node is still
    // flooded the link is left alone.
    if (overtaken && net.pct_flooded[1][k] > share_eps) continue;
    // Goes downstream from the first node not routed, so each node given back allows the next.
    // With nx 2 of 5 and a share left only on node 5, nodes 3 and 4 return and 5 stays with the
    // lake.
    for (int n = net.nx[k] + 1; n <= net.og_nx1[k]; n++) {
      // The exact comparison works because shares are reset to 0.0 and only added to for flooded
      // cells. Capture needs nearly full cover and release needs none, so a partly covered node
      // stays on the side it is on and does not flip back and forth.
      if (status[n][k] != 1 || net.pct_flooded[n][k] != 0.0) continue;
      if (n > 1 && status[n - 1][k] != 0) continue;
      if (!give_back_node(state, k, n)) return false;
    }
  }
  return true;
}

}  // namespace

bool chan_lake_capture(model_state &state) {
  channel_network &net = state.chan;
  if (net.pct_flooded == nullptr || net.lake2link == nullptr ||
      state.chan_route.status_node == nullptr)
    return true;
  // Saved before nodes change hands, so the stored volumes do not include the exchange made by
  // this call.
  if (state.chan_con_trans && net.lake_volume_last_chan != nullptr)
    for (int j = 1; j <= net.num_lakes; j++) net.lake_volume_last_chan[j] = net.lake_volume[j];
  // Both steps below decide by these shares, so they must be brought up to date first.
  mark_flooded_share(state);
  capture(state);
  return release(state);
}
