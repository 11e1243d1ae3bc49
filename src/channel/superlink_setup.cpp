// Storm-sewer network set-up: setup_superlink_pipes reads the superlink and
// grid-pipe files, places every superjunction and node in the grid, checks
// that each exchange has a cell, allocates the exchange and solver arrays and
// sets the network's dry starting state; connect_superlink_channels ties the
// outlets of type 999 to their channel nodes.
#include <cstdio>
#include <vector>

#include "channel/channel.h"
#include "channel/superlink_input.h"
#include "channel/superlink_solver.h"
#include "model/model_state.h"

namespace {

constexpr int slow_network = 10000;
// Plan area a superjunction stores water over at least, m2: a junction
// without storage whose pipes all run at critical depth has no head to
// solve for.
constexpr double least_junction_area = 0.01;

bool console(const model_state &s) {
  return !s.quiet && global_run_control.process_index == 0;
}

// Ends the set-up after the explanation printed just before.
bool stop() {
  // The constant false lets a caller report a fault and leave with a single return statement.
  raise_error(error_explained);
  return false;
}

// Cell number at grid row i and column j, 0 outside the grid or the mask.
int grid_cell(const model_state &s, int i, int j) {
  // The null and range tests have to come before the lookup, since the mask is indexed without any
  // further check.
  if (s.mask == nullptr || i < 1 || i > s.mask_rows || j < 1 || j > s.mask_cols) return 0;
  return s.mask[i][j];
}

// The cell of a type-999 outlet is the stream cell of its channel node (the
// last grid-stream entry of that node).
int stream_node_cell(const channel_network &net, int link, int node) {
  int cell = 0;
  // Without a grid-stream table no outlet gets a cell. The result 0 is the same as for a link and
  // node that match no entry.
  if (net.gst_ncellsingrid == nullptr) return 0;
  for (int c = 1; c <= net.stream_cells; c++)
    for (int k = 1; k <= net.gst_ncellsingrid[c]; k++)
      if (net.gst_link[c][k] == link && net.gst_node[c][k] == node) cell = net.gst_gnum[c][k];
  return cell;
}

// Cell numbers of the superjunctions and nodes; every exchange with the
// surface needs a cell.
bool place_in_grid(model_state &s, superlink_network &net) {
  alloc_ivector_named(&net.superlink_junc_gnum, net.n_sjunc, "superlink_junc_gnum");
  if (net.superlink_junc_gnum == nullptr || net.superlink_node_gnum == nullptr) return false;
  for (int j = 1; j <= net.n_sjunc; j++) {
    const int type = net.sjunc_type[j];
    // superjunct_i and superjunct_j hold a channel link and node for an outlet to a channel, but a
    // grid row and column for every other type. Reading them as the wrong pair would give an
    // unrelated cell.
    net.superlink_junc_gnum[j] =
        type == sl_outlet_to_channel
            ? stream_node_cell(s.chan, net.superjunct_i[j], net.superjunct_j[j])
            : grid_cell(s, net.superjunct_i[j], net.superjunct_j[j]);
    // A channel outlet without a cell passes here, since its link and node are checked in
    // connect_superlink_channels. Types that do not exchange with the surface may also lie outside
    // the mask and keep cell 0.
    if ((sl_is_inlet(type) || type == sl_outlet_to_surface) && net.superlink_junc_gnum[j] < 1) {
      echo_printf(
          "Error: superjunction %d exchanges water with the surface, but its row and column lie "
          "outside the watershed.\n",
          j);
      return stop();
    }
  }
  for (int l = 1; l <= net.n_slink; l++) {
    const int n = net.superlink_cnodes[l];
    for (int k = 1; k <= n + 1; k++) {
      const int cell = grid_cell(s, net.superlink_node_i[k][l], net.superlink_node_j[k][l]);
      net.superlink_node_gnum[k][l] = cell;
      // Only interior nodes can fail this test. With n = 3 pipes the nodes are 1 to 4 and inlets
      // are checked at 2 and 3; nodes 1 and 4 are the ends at the superjunctions, which were
      // checked above.
      if (k >= 2 && k <= n && sl_is_inlet(net.inlet_type[k][l]) && cell < 1) {
        echo_printf("Error: the inlet at node %d of superlink %d lies outside the watershed.\n", k,
                    l);
        return stop();
      }
    }
  }
  return true;
}

// Superlinks at each superjunction: those ending there, then those starting.
bool build_junction_lists(superlink_network &net) {
  const int n = net.n_sjunc;
  // The extra entry n + 1 marks the end of the last superjunction's list, so list s always runs
  // from first[s] to first[s + 1] - 1.
  alloc_ivector_named(&net.sjunc_links_first, n + 1, "sjunc_links_first");
  alloc_ivector_named(&net.sjunc_links_ending, n, "sjunc_links_ending");
  // Each superlink is entered twice, once at its downstream and once at its upstream
  // superjunction.
  alloc_ivector_named(&net.sjunc_links, 2 * net.n_slink, "sjunc_links");
  if (net.sjunc_links_first == nullptr || net.sjunc_links_ending == nullptr ||
      net.sjunc_links == nullptr)
    return false;
  int *first = net.sjunc_links_first, *ending = net.sjunc_links_ending;
  // Counting pass: both arrays must start at zero, and the superjunction numbers of each superlink
  // must lie in 1 to n because they index directly.
  for (int l = 1; l <= net.n_slink; l++) {
    ending[net.ds_sjunc[l]]++;
    first[net.us_sjunc[l]]++;  // starting count, for now
  }
  std::vector<int> put_end(n + 2), put_start(n + 2);
  int next = 1;
  for (int s = 1; s <= n; s++) {
    // The count has to be saved before first[s] is overwritten with the list's start.
    const int starting = first[s];
    first[s] = next;
    put_end[s] = next;
    // Example with superlink 1 from superjunction 1 to 2 and superlink 2 from 2 to 3: first
    // becomes 1, 2, 4 and, at n + 1, 5. Superjunction 2 has one ending superlink, so its starting
    // ones go from position 3, and sjunc_links ends up as 1, 1, 2, 2.
    put_start[s] = next + ending[s];
    next += ending[s] + starting;
  }
  first[n + 1] = next;
  // Going through the superlinks in ascending order leaves each half of a list sorted by number.
  // The put positions advance while first stays untouched.
  for (int l = 1; l <= net.n_slink; l++) {
    net.sjunc_links[put_end[net.ds_sjunc[l]]++] = l;
    net.sjunc_links[put_start[net.us_sjunc[l]]++] = l;
  }
  return true;
}

bool alloc_exchange_arrays(model_state &s, superlink_network &net) {
  alloc_vector_named(&net.sjunc_to_surface_vol, net.n_sjunc, "sjunc_to_surface_vol");
  alloc_vector_named(&net.sjunc_to_chan_vol, net.n_sjunc, "sjunc_to_chan_vol");
  alloc_vector_named(&net.sjunc_chan_stage, net.n_sjunc, "sjunc_chan_stage");
  alloc_vector_named(&net.cell_to_superlink_vol, s.num_cells + 1, "cell_to_superlink_vol");
  alloc_vector_named(&net.depth_copy, s.num_cells, "depth_copy");
  // Failures are gathered in ok rather than returned at once, so the optional arrays below are
  // still attempted.
  bool ok = net.sjunc_to_surface_vol != nullptr && net.sjunc_to_chan_vol != nullptr &&
            net.sjunc_chan_stage != nullptr && net.cell_to_superlink_vol != nullptr &&
            net.depth_copy != nullptr;
  // The sediment arrays exist only when sediment is on with at least one class, so their users
  // must test the same condition or the pointers.
  if (s.sediment_control.on && s.num_sed_classes > 0) {
    alloc_matrix_named(s.num_sed_classes, s.num_cells, &net.ov_superlink_sed, "ov_superlink_sed");
    alloc_vector_named(&net.sed_into_pipes_event, s.num_sed_classes, "sed_into_pipes_event");
    alloc_vector_named(&net.sed_into_pipes_run, s.num_sed_classes, "sed_into_pipes_run");
    ok = ok && net.ov_superlink_sed != nullptr && net.sed_into_pipes_event != nullptr &&
         net.sed_into_pipes_run != nullptr;
  }
  // Everything below serves leaky pipes only; other networks finish here with the result so far.
  if (!net.leaky_pipes) return ok;
  alloc_matrix_named(net.file_rows, net.n_slink + 1, &net.superlink_tile_flow,
                     "superlink_tile_flow");
  alloc_matrix_named(net.file_rows, net.n_slink + 1, &net.indep, "indep");
  alloc_vector_named(&net.Q_tile_grid, s.num_cells, "Q_tile_grid");
  alloc_vector_named(&net.vol_tile_grid, s.num_cells, "vol_tile_grid");
  alloc_vector_named(&net.tilerecharge_to_gw, s.num_cells, "tilerecharge_to_gw");
  return ok && net.superlink_tile_flow != nullptr && net.indep != nullptr &&
         net.Q_tile_grid != nullptr && net.vol_tile_grid != nullptr &&
         net.tilerecharge_to_gw != nullptr;
}

// The listed output superjunctions and nodes must exist.
bool check_locations(const channel_network &chan, const superlink_network &net) {
  for (int i = 1; i <= chan.num_sjunc_locations; i++)
    if (chan.sjunc[i] < 1 || chan.sjunc[i] > net.n_sjunc) {
      echo_printf(
          "Error: superjunction location %d names superjunction %d, which does not exist.\n", i,
          chan.sjunc[i]);
      return stop();
    }
  for (int i = 1; i <= chan.num_slnode_locations; i++) {
    const int l = chan.sl_link[i];
    // The range test on l must stay first, because nnodes[l] is read only when it has passed. A
    // superlink with nnodes of 5 accepts nodes 1 to 6.
    if (l < 1 || l > net.n_slink || chan.sl_node[i] < 1 || chan.sl_node[i] > net.nnodes[l] + 1) {
      echo_printf("Error: superlink node location %d names a node that superlink %d lacks.\n", i,
                  l);
      return stop();
    }
  }
  return true;
}

// Superjunctions that take part in the head system store water over at
// least the least plan area; the note says how many were raised.
void least_junction_areas(superlink_network &net) {
  // Superjunctions flagged in bound are skipped and keep the area from the file. An area of 0 is
  // raised to 0.01 and counted; one of exactly 0.01 is neither changed nor counted.
  int raised = 0;
  for (int j = 1; j <= net.n_sjunc; j++)
    if (!net.bound[j] && net.sjunc_area[j] < least_junction_area) {
      net.sjunc_area[j] = least_junction_area;
      raised++;
    }
  if (raised > 0)
    echo_printf(
        "Note: %d superjunctions have a plan area below 0.01 m2 and store water over "
        "0.01 m2.\n",
        raised);
}

// Dry start: every node 1e-4 m deep, every head at its invert.
void dry_start(superlink_network &net) {
  for (int l = 1; l <= net.n_slink; l++)
    for (int k = 1; k <= net.superlink_cnodes[l] + 1; k++)
      net.slink_node_depth[k][l] = sl_min_depth;
  // With the head at the invert a superjunction holds no water, whatever its plan area.
  for (int j = 1; j <= net.n_sjunc; j++) net.sjunc_head[j] = net.sjunc_invert[j];
}

bool read_files(model_state &s, superlink_network &net) {
  guarded_file superlink_file, grid_pipe_file;
  if (!superlink_file.open(s.storm_sewer_path, "r")) {
    raise_error(4, "superlink input file", s.storm_sewer_path);
    return false;
  }
  // The grid-pipe file is optional at this point: when it cannot be opened, the reader gets a null
  // pointer and the set-up goes on.
  const bool grid_pipe = grid_pipe_file.open(s.grid_pipe_path, "r");
  if (!grid_pipe) echo_printf("\n No grid pipe file found");
  const int result = read_superlink_input(superlink_file, grid_pipe ? &grid_pipe_file : nullptr,
                                          net, s.mask, s.mask_rows, s.mask_cols);
  superlink_file.close();
  grid_pipe_file.close();
  if (result != 0) {
    raise_error(error_explained);
    return false;
  }
  // Whether the pipes leak is known only once the superlink file has been read, so a missing
  // grid-pipe file can be judged an error only here.
  if (net.leaky_pipes && !grid_pipe) {
    echo_printf(
        "\n Since you have leaky pipes you must include the GRID_PIPE card and grid pipe input "
        "file in your project file\n");
    raise_error(4, "tile drain grid pipe", s.grid_pipe_path);
    return false;
  }
  return true;
}

}  // namespace

// The steps depend on each other: reading gives the counts and arrays, placement and lists use
// them, and the starting volume needs the areas and depths already set. Each failure returns at
// once, leaving the later steps undone.
void setup_superlink_pipes(model_state &s) {
  superlink_network &net = s.superlink;
  if (!s.superlink_on) return;
  // The options are copied into the network before reading, since the reader is handed only the
  // network and not the model state.
  net.superlink_on = 1;
  net.superlink_c_opt = s.superlink_c_opt_on;
  net.high_head_release = s.high_head_release_on;
  net.superlink_drainmod = s.superlink_drainmod_on;
  if (!read_files(s, net)) return;
  if (console(s))
    msg_printf("read superlink pipe file, %d junctions, %d links\n", net.n_sjunc, net.n_slink);
  // The size limits only print a warning; a larger network is still set up.
  if (net.n_sjunc > slow_network)
    echo_printf(
        "Your superlink network has more than 10,000 superjunctions, expect your model to be very "
        "slow \n");
  if (net.max_slink_pipes > slow_network)
    echo_printf(
        "Your superlink network has more than 10,000 nodes, expect your model to be very slow \n");
  if (net.n_slink > slow_network)
    echo_printf(
        "Your superlink network has more than 10,000 links, expect your model to be very slow \n");
  for (int j = 1; j <= net.n_sjunc; j++)
    if (net.sjunc_type[j] == sl_outlet_to_channel && !s.chan_routing_on) {
      echo_printf("Error: superjunction %d drains to a channel, but the channels are not routed.\n",
                  j);
      stop();
      return;
    }
  // The short circuit keeps the order and stops at the first failure, so nothing is allocated for
  // exchanges once a placement has failed.
  if (!place_in_grid(s, net) || !build_junction_lists(net) || !alloc_exchange_arrays(s, net) ||
      !check_locations(s.chan, net))
    return;
  // Has to follow the reader, which supplies the areas and the bound flags that decide which
  // superjunctions are raised.
  least_junction_areas(net);
  dry_start(net);
  if (!alloc_superlink_work(net)) {
    raise_error(error_explained);
    return;
  }
  // Taken after dry_start, so it is the small volume of the pipe nodes at their least depth; the
  // superjunctions add nothing. Both state totals below start from this same value, so that the
  // water is counted as present from the beginning.
  net.initial_vol = superlink_storage(net);
  s.drain_vol_remaining = net.initial_vol;
  s.run_vol_drain_init = net.initial_vol;
}

// Needs the network from setup_superlink_pipes and the channel links with their types and node
// counts already in place. It stops at the first outlet that does not fit, so later superjunctions
// are then left unconnected.
void connect_superlink_channels(model_state &s) {
  superlink_network &net = s.superlink;
  if (!s.superlink_on || net.n_sjunc < 1) return;
  alloc_ivector_named(&net.superlink_chan_con_node, net.n_sjunc, "superlink_chan_con_node");
  alloc_ivector_named(&net.superlink_chan_con_link, net.n_sjunc, "superlink_chan_con_link");
  if (net.superlink_chan_con_node == nullptr || net.superlink_chan_con_link == nullptr) {
    raise_error(error_explained);
    return;
  }
  const channel_network &chan = s.chan;
  for (int j = 1; j <= net.n_sjunc; j++) {
    if (net.sjunc_type[j] != sl_outlet_to_channel) continue;
    const int link = net.superjunct_i[j], node = net.superjunct_j[j];
    // Each test guards the next lookup: ltype is read only for a link in range, and nx only for a
    // routed one. A bad link therefore makes node_ok false too, and both messages are printed.
    const bool link_ok = link >= 1 && link <= chan.links && is_routed_link(chan.ltype[link]);
    const bool node_ok = link_ok && node >= 1 && node <= chan.nx[link];
    if (!node_ok) echo_printf("Superlink outlet channel node not found, at superjunction %d\n", j);
    if (!link_ok) echo_printf("Superlink outlet channel link not found, at superjunction %d\n", j);
    if (!node_ok || !link_ok) {
      echo_printf("Check your superlink input file to insure that superlink outlets\n");
      echo_printf("terminate on stream arcs.\n");
      raise_error(error_explained);
      return;
    }
    // Only channel outlets get a connection; entries of other types keep their allocated value, so
    // sjunc_type has to be consulted before using them.
    net.superlink_chan_con_node[j] = node;
    net.superlink_chan_con_link[j] = link;
  }
}
