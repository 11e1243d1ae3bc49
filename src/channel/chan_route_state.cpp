// Work arrays of the channel routing for one run: setup_chan_routing
// allocates them once (the first channel step calls it), free_chan_routing
// releases them with the point-source arrays and the exchange volumes.
#include "channel/channel.h"

#include <algorithm>
#include <cmath>
#include <initializer_list>
#include <utility>
#include <vector>

#include "channel/chan_routing.h"
#include "channel/route_sweeps.h"
#include "model/model_state.h"

namespace {

bool stop_on_allocation_failure() {
  raise_error(error_explained);
  report_error(global_error);
  return false;
}

// The grid-stream pairs by channel node, row by row, and by stream cell
// (chan_route_state).
void index_stream_pairs(model_state &state) {
  // Sorts the pairs by counting: one pass counts them per node, a running sum turns the counts
  // into start positions, and a second pass puts each pair in its place. The later passes find,
  // for each stream cell, whether its pairs share one grid cell and one node.
  const channel_network &net = state.chan;
  chan_route_state &w = state.chan_route;
  if (!state.chan_in.stream_exchange_on || net.gst_ncellsingrid == nullptr || net.network_size < 1)
    return;
  const int cells = net.stream_cells;
  // The pairs of stream cell s take positions cell_pair_first[s] up to, but not including,
  // cell_pair_first[s + 1]. Counts of 2, 0 and 3 give starts 0, 2, 2 and an end of 5, hence the
  // two extra entries for cells counted from 1.
  w.cell_pair_first.assign(static_cast<std::size_t>(cells) + 2, 0);
  for (int s = 1; s <= cells; s++)
    w.cell_pair_first[s + 1] = w.cell_pair_first[s] + std::max(net.gst_ncellsingrid[s], 0);
  const int pairs = w.cell_pair_first[cells + 1];
  // Stays -1 for a pair whose link or node is not in the network; the loops below test for this.
  w.map_pair_row.assign(static_cast<std::size_t>(pairs), -1);
  const int across = net.links + 1;
  // The maxnodes test keeps the flat index n * across + l inside the node tables, whatever og_nx1
  // holds.
  const auto on_node = [&net](int l, int n) {
    return l >= 1 && l <= net.links && n >= 1 && n <= net.og_nx1[l] && n <= net.maxnodes;
  };
  const std::size_t nodes = static_cast<std::size_t>(net.maxnodes + 1) * across;
  w.row_pair_first.assign(nodes + 1, 0);
  for (int s = 1; s <= cells; s++)
    for (int e = 1; e <= net.gst_ncellsingrid[s]; e++) {
      const int l = net.gst_link[s][e], n = net.gst_node[s][e];
      // Counted one entry further on, so that the running sum below leaves each node's start in
      // its own entry: counts 0, 2, 1 become starts 0, 0, 2 and an end of 3.
      if (on_node(l, n)) w.row_pair_first[static_cast<std::size_t>(n) * across + l + 1] += 1;
    }
  for (std::size_t f = 1; f <= nodes; f++) w.row_pair_first[f] += w.row_pair_first[f - 1];
  const std::size_t visited = static_cast<std::size_t>(w.row_pair_first[nodes]);
  w.row_pair_cell.assign(visited, 0);
  w.row_pair_entry.assign(visited, 0);
  w.row_pair_link.assign(visited, 0);
  // The last volume stays 0: the pairs left out book it.
  w.pair_volume.assign(visited + 1, 0.0);
  w.pair_volume_counted.assign(visited + 1, 0.0);
  w.pair_plans.assign(visited, gw_pair_plan{});
  w.pair_rates.assign(visited, 0.0);
  w.pair_share.assign(visited, 0.0);
  w.node_head.assign(nodes, 0.0);
  w.node_kr.assign(nodes, 0.0);
  w.node_share.assign(nodes, 0.0);
  w.node_plan.assign(nodes, 0);
  w.row_alone.assign(static_cast<std::size_t>(net.maxnodes) + 1, 1);
  // A moving copy of the starts, so that row_pair_first itself stays intact while the slots are
  // handed out.
  std::vector<int> next(w.row_pair_first.begin(), w.row_pair_first.end() - 1);
  for (int s = 1; s <= cells; s++)
    for (int e = 1; e <= net.gst_ncellsingrid[s]; e++) {
      const int l = net.gst_link[s][e], n = net.gst_node[s][e];
      if (!on_node(l, n)) continue;
      // Takes the node's next free slot. Pairs of one node thus stay in the order of stream cell
      // and then entry.
      const int p = next[static_cast<std::size_t>(n) * across + l]++;
      w.row_pair_cell[p] = s;
      w.row_pair_entry[p] = e;
      w.row_pair_link[p] = l;
      w.map_pair_row[w.cell_pair_first[s] + e - 1] = p;
    }
  // Remembers the stream cell that last listed each grid cell, with 0 for none.
  std::vector<int> owner(static_cast<std::size_t>(std::max(state.num_cells, 0)) + 1, 0);
  w.stream_cells_apart = 1;
  w.cell_of.assign(static_cast<std::size_t>(cells) + 1, 0);
  w.cell_volume.assign(visited + 1, 0.0);
  for (int s = 1; s <= cells; s++)
    for (int e = 1; e <= net.gst_ncellsingrid[s]; e++) {
      const int g = net.gst_gnum[s][e];
      int &o = owner[g];
      // Only a different stream cell on the same grid cell clears the flag; one stream cell
      // listing a grid cell twice does not.
      if (o != 0 && o != s) w.stream_cells_apart = 0;
      o = s;
      // One grid cell under the stream cell, every pair on one node.
      const int p = w.map_pair_row[w.cell_pair_first[s] + e - 1];
      const int p1 = w.map_pair_row[w.cell_pair_first[s]];
      const bool one = p >= 0 && p1 >= 0 && net.gst_node[s][e] == net.gst_node[s][1] &&
                       net.gst_link[s][e] == net.gst_link[s][1];
      // Once an entry differs, the result falls to 0 and stays there for positive grid numbers:
      // entries on grid cells 7, 7, 9, 9 give 7, 7, 0, 0.
      w.cell_of[s] = (e == 1 || w.cell_of[s] == g) && one ? g : 0;
    }
  w.row_pair_held.assign(visited, -1);
  w.chain_rows.clear();
  w.spread_rows.clear();
  w.spread_cells.clear();
  // Stream cells run from last to first, but the entries within each run forward, and the three
  // lists keep that order.
  for (int s = cells; s >= 1; s--)
    for (int e = 1; e <= net.gst_ncellsingrid[s]; e++) {
      const int p = w.map_pair_row[w.cell_pair_first[s] + e - 1];
      // A pair off the network points to the extra last slot, the one whose volume stays 0, so the
      // list still has one entry per pair.
      w.chain_rows.push_back(p >= 0 ? p : static_cast<int>(visited));
      if (p < 0) continue;
      if (w.cell_of[s] > 0) {
        // Every pair of a cell with a single grid cell refers to the row of that cell's first
        // pair; the others keep -1 and go to the spread lists.
        w.row_pair_held[p] = w.map_pair_row[w.cell_pair_first[s]];
      } else {
        w.spread_rows.push_back(p);
        w.spread_cells.push_back(net.gst_gnum[s][e]);
      }
    }
}

}  // namespace

bool setup_chan_routing(model_state &state) {
  chan_route_state &w = state.chan_route;
  // Later calls return here at once. The flag is set only at the very end, so a failed setup never
  // counts as ready.
  if (w.ready) return true;
  const channel_network &net = state.chan;
  // Nodes and links count from 1, so row 0 and column 0 are extra.
  const int rows = net.maxnodes + 1, cols = net.links + 1;
  bool ok = true;
  for (auto [p, name] : {std::pair{&w.area_start, "area_old"},
                         {&w.area_iter, "area_iter"},
                         {&w.qp_old, "qp_old"},
                         {&w.qp_last, "qp_last"},
                         {&w.qp_iter, "qp_iter"},
                         {&w.qlat_org, "qlat_org"},
                         {&w.qlat_old, "qlat_old"},
                         {&w.side_root, "side_root"},
                         {&w.inflow_rows, "inflow_rows"}}) {
    alloc_line_matrix_named(rows, cols, p, name);
    // Failures are gathered instead of returning at once; the single test after the last
    // allocation reports them.
    ok = ok && *p != nullptr;
  }
  if (state.chan_in.stream_exchange_on) {
    alloc_line_matrix_named(rows, cols, &w.qriv_old, "qriv_old");
    ok = ok && w.qriv_old != nullptr;
  }
  if (net.lakes_on) {
    alloc_int_matrix_named(&w.status_node, rows, cols, "status_node");
    ok = ok && w.status_node != nullptr;
  }
  if (state.num_cells > 0) {
    alloc_vector_named(&w.ov_depth_saved, state.num_cells, "ov_depth_saved");
    alloc_vector_named(&w.lateral_rough, state.num_cells, "lateral_rough");
    ok = ok && w.ov_depth_saved != nullptr && w.lateral_rough != nullptr;
    if (state.chan_in.stream_exchange_on || state.water_table_on) {
      alloc_vector_named(&state.stream_gw_volume, state.num_cells, "stream_gw_volume");
      ok = ok && state.stream_gw_volume != nullptr;
    }
  }
  alloc_vector_named(&w.node_inflow, net.network_size, "node_inflow");
  alloc_vector_named(&w.point_rate, net.network_size, "point_rate");
  alloc_vector_named(&w.point_cut, net.network_size, "point_cut");
  alloc_vector_named(&w.point_draw, net.network_size, "point_draw");
  alloc_vector_named(&w.point_drawn, net.network_size, "point_drawn");
  // Written per link by the threads of the sweeps, like the node tables.
  alloc_line_vector_named(&w.link_sums, 2 * net.links + 1, "link_sums");
  alloc_line_vector_named(&w.link_carry, net.links + 1, "link_carry");
  alloc_line_vector_named(&w.link_floor, net.links + 1, "link_floor");
  alloc_line_vector_named(&w.link_roots, net.links + 1, "link_roots");
  alloc_line_vector_named(&w.link_courant, net.links + 1, "link_courant");
  alloc_ivector_named(&w.link_work, net.links, "link_work");
  w.scan_threads = std::min(omp_get_max_threads(), most_route_threads);
  alloc_line_matrix_named(3 * w.scan_threads, net.links, &w.thread_scan, "thread_scan");
  ok = ok && w.node_inflow != nullptr && w.point_rate != nullptr && w.point_cut != nullptr &&
       w.point_draw != nullptr && w.point_drawn != nullptr && w.link_sums != nullptr &&
       w.link_carry != nullptr && w.link_floor != nullptr && w.link_roots != nullptr &&
       w.link_courant != nullptr && w.link_work != nullptr && w.thread_scan != nullptr;
  // Has to precede the steps below, which write into the new arrays.
  if (!ok) return stop_on_allocation_failure();
  index_stream_pairs(state);
  // The node lengths stand for the run.
  for (int i = 1; i <= net.links; i++) w.link_roots[i] = std::sqrt(flat_head / net.dx[i]);
  keep_side_roots(state);
  const std::size_t per_link = static_cast<std::size_t>(net.links) + 1;
  const std::size_t per_node = static_cast<std::size_t>(net.network_size) + 1;
  w.rate_keep.assign(per_link, 1.0);
  w.sub_group.assign(per_link, -1);
  w.sub_rate.assign(per_link, 0.0);
  w.sub_speed.assign(per_link, 0.0);
  // Only room is reserved here: this list starts empty, unlike the assigned tables around it,
  // which have an entry per link from the start.
  w.sub_links.reserve(per_link);
  w.sub_cost.assign(per_link, 0.0);
  w.sub_order.reserve(per_link);
  for (std::vector<double> *v :
       {&w.sub_area, &w.sub_depth, &w.sub_conv, &w.sub_cond, &w.sub_q, &w.sub_sum, &w.sub_face,
        &w.sub_bel, &w.sub_bottom, &w.sub_slope, &w.sub_side, &w.sub_lat, &w.sub_seep})
    v->assign(per_node, 0.0);
  w.ready = 1;
  return true;
}

void keep_side_roots(model_state &state) {
  const channel_network &net = state.chan;
  double **const root = state.chan_route.side_root;
  // Does nothing before side_root is allocated or when there are no side slopes.
  if (root == nullptr || net.sslope == nullptr) return;
  for (int k = 0; k <= net.maxnodes; k++)
    for (int i = 0; i <= net.links; i++) {
      const double z = net.sslope[k][i];
      // Sloping bank length per unit of depth for a side slope of z across to 1 up: z = 0.75 gives
      // 1.25, so a depth of 2 has 2.5 of bank on that side.
      root[k][i] = std::sqrt(1.0 + z * z);
    }
}

// Also releases arrays held by the model state itself, namely the point-source arrays and
// stream_gw_volume, so none of these can be used after the call.
void free_chan_routing(model_state &state) {
  chan_route_state &w = state.chan_route;
  for (double ***p : {&w.area_start, &w.area_iter, &w.qp_old, &w.qp_last, &w.qp_iter, &w.qriv_old,
                      &w.qlat_org, &w.qlat_old, &w.side_root, &w.inflow_rows})
    free_matrix(p);
  free_matrix(&w.status_node);
  free_matrix(&w.thread_scan);
  for (double **p : {&w.ov_depth_saved, &w.lateral_rough, &w.node_inflow, &w.point_rate,
                     &w.point_cut, &w.point_draw, &w.point_drawn, &w.link_sums, &w.link_carry,
                     &w.link_floor, &w.link_roots, &w.link_courant, &state.stream_gw_volume,
                     &state.chan_point_q, &state.chan_point_step_volume})
    free_vector(p);
  free_vector(&w.link_work);
  free_matrix(&state.chan_point_conc);
  state.chan_point_address.clear();
  // Must come last: it overwrites the pointers that the calls above need. It also empties the
  // vectors and resets the ready flag with the rest.
  w = chan_route_state{};
}
