// Stream points of the XY boundary input at the channel set-up:
// xy_input::assign_stream_point_nodes ties each point to a channel node.
#include "output/output.h"

#include <cstdio>

#include "channel/channel.h"

namespace {

bool in_network(int links, const int *nodes_per_link, int link, int node) {
  return link >= 1 && link <= links && node >= 1 && node <= nodes_per_link[link];
}

// Nearest node of a routed link to (x, y); link 0 when none has coordinates.
void nearest_node(int links, const int *nodes_per_link, const int *ltype, double *const *node_x,
                  double *const *node_y, double x, double y, int &link, int &node) {
  link = node = 0;
  if (node_x == nullptr || node_y == nullptr) return;
  double best = 0.0;
  for (int l = 1; l <= links; ++l) {
    if (!is_routed_link(ltype[l])) continue;
    for (int n = 1; n <= nodes_per_link[l]; ++n) {
      const double dx = node_x[n][l] - x, dy = node_y[n][l] - y;
      const double d = dx * dx + dy * dy;
      if (link == 0 || d < best) {
        best = d;
        link = l;
        node = n;
      }
    }
  }
}

}  // namespace

void xy_input::assign_stream_point_nodes(int links, const int *nodes_per_link, const int *ltype,
                                         double *const *node_x, double *const *node_y) {
  if (nodes_per_link == nullptr || ltype == nullptr) return;
  for (int i = 0; i < num_stpts && i < stpts.count; ++i) {
    xy_stream_point &p = stpts[i];
    if (p.linknode_given) {
      if (in_network(links, nodes_per_link, p.link, p.node)) continue;
      warn_printf(
          "Warning: XY stream point %d names link %d node %d, which is not in the channel "
          "network; the nearest node is used.\n",
          i + 1, p.link, p.node);
    }
    nearest_node(links, nodes_per_link, ltype, node_x, node_y, p.x, p.y, p.link, p.node);
    if (p.link == 0) p.link = links + 1;  // no node to tie it to
  }
}
