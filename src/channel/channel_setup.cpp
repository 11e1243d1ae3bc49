// The channel set-up of a run: setup_channels reads the channel input file,
// checks the outlet, allocates the node state and the sediment, constituent
// and nutrient structures, reads the hot start and the location lists, ties
// the XY stream points to nodes, sets up the grid-stream exchange and the
// sub-basin weights and writes the check files; also cconnect,
// write_short_links and write_bad_thalweg.
#include "channel/channel.h"

#include <cstdio>
#include <initializer_list>
#include <utility>

#include "model/model_state.h"

namespace {

// Builds the channel part of the model state once, before the time loop uses it. Control runs
// straight through setup_channels, and each stage relies on what earlier ones left in state.chan:
// the network is read first, its sizes then shape the node matrices, and the grid-stream tables
// come before the weights and check files. Errors travel through the global error record rather
// than a return value, so the steps test it after calls that can fail and leave at once. What was
// allocated by then stays in the network for free_channel_network. Links, nodes, lakes and cells
// are counted from 1, and node matrices are indexed by node first, then link.
bool failed() {
  return global_error.code != 0 || global_error.error_flag != 0;
}

// Keeps the output to one copy in a run of several processes, since process 0 alone passes, and
// silences it in optimiser mode 1.
bool console_lines(const model_state &state) {
  return !state.quiet && global_run_control.process_index == 0 && state.optimiser_mode != 1;
}

// The result holds addresses of files inside state and shares its mask and elevation arrays, so it
// is valid only while state stays in place.
chan_read_inputs reader_inputs(model_state &state) {
  const channel_inputs &in = state.chan_in;
  chan_read_inputs r;
  r.chan_file = &state.chan_input_file;
  r.gst_file = &state.grid_stream_file;
  r.grid_stream_on = 1;  // the explicit routing always ties nodes to cells
  r.mesh_on = in.mesh_on;
  r.stream_exchange_on = in.stream_exchange_on;
  r.gw_simulation = state.gw_simulation_on;
  r.k_river = in.k_river;
  r.m_river = in.m_river;
  r.console = console_lines(state);
  r.mask = state.mask;
  r.rows = state.mask_rows;
  r.cols = state.mask_cols;
  r.ground_elev = state.ground_elev;
  r.cell_size = state.cell_size;
  r.num_cells = state.num_cells;
  r.gwbound = in.gwbound;
  return r;
}

// The highest-numbered link is the outlet: the only link that drains out,
// with at least two computational nodes.
bool check_outlet(const channel_network &net) {
  // In a network of 5 links, link 5 must have downstream link 0, links 1 to 4 a nonzero one, and
  // link 5 two nodes or more. The time step reads the outflow of the network at the last node of
  // this same link, so the numbering carries meaning beyond this check.
  const int outlet = net.links;
  if (net.dslink[outlet] != 0) {
    raise_explained(
        "Error: the outlet link %d (the highest-numbered link) drains into link %d; its "
        "downstream link must be 0.\n",
        outlet, net.dslink[outlet]);
    return false;
  }
  for (int l = 1; l < outlet; l++)
    if (net.dslink[l] == 0) {
      raise_explained(
          "Error: link %d drains out of the channel network (downstream link 0); only the outlet "
          "link %d may.\n",
          l, outlet);
      return false;
    }
  if (net.nx[outlet] < 2) {
    raise_explained(
        "Error: the outlet link %d has %d computational node(s); it needs at least 2.\n", outlet,
        net.nx[outlet]);
    return false;
  }
  return true;
}

// Node tables start every row on a cache line: the routing's threads write
// them in blocks of links.
bool alloc_node_matrices(channel_network &net,
                         std::initializer_list<std::pair<double ***, const char *>> list) {
  // A failed matrix does not end the loop: the others are still tried and one closing message
  // covers them all. The extra row and column make room for counting from 1, so 10 nodes and 4
  // links give 11 by 5.
  bool ok = true;
  for (auto [p, name] : list) {
    alloc_line_matrix_named(net.maxnodes + 1, net.links + 1, p, name);
    ok = ok && *p != nullptr;
  }
  if (!ok) raise_explained("Program terminated in setup_channels.\n");
  return ok;
}

void setup_lake_totals(model_state &state) {
  channel_network &net = state.chan;
  const channel_inputs &in = state.chan_in;
  // Adds to the total instead of setting it, so it relies on a freshly reset network and on being
  // called once. The volumes are those present before the hot start is read.
  for (int j = 1; j <= net.num_lakes; j++) net.lake_volume_initial_total += net.lake_volume[j];
  if (!state.gw_simulation_on || in.gwbound == nullptr || state.num_cells < 1) return;
  alloc_ivector_named(&net.og_gwbound_type, state.num_cells, "og_gwbound_type");
  if (net.og_gwbound_type == nullptr) return;
  // Keeps a separate copy of the boundary types by cell as they stand at set-up, so later changes
  // to the input array do not reach it.
  for (int c = 1; c <= state.num_cells; c++) net.og_gwbound_type[c] = in.gwbound[c];
}

// Stops at the first list that fails, so a later reader does not run on top of an error. The last
// reader is not followed by a test here; the caller makes it.
void read_location_lists(model_state &state) {
  channel_network &net = state.chan;
  read_hydrograph_links(net, state.hyd_location_file);
  if (failed()) return;
  read_gw_flux_links(net, state.gwflux_location_file);
  if (failed()) return;
  read_cell_locations(net, state.cell_location_file, state.mask, state.mask_rows, state.mask_cols);
  if (failed()) return;
  if (state.chan_in.sediment_on)
    read_sediment_links(net, state.sed_location_file, state.sed_location_out_file);
  if (failed()) return;
  read_superjunction_list(net, state.sjunc_location_file);
  if (failed()) return;
  read_superlink_node_list(net, state.slnode_location_file);
}

}  // namespace

// Returns nothing: a caller learns of a failure from the global error record. With channel routing
// off it leaves the state untouched.
void setup_channels(model_state &state) {
  channel_inputs &in = state.chan_in;
  if (!state.chan_routing_on) return;
  channel_network &net = state.chan;
  const bool console = console_lines(state);
  if (console) msg_printf("reading channel input data from file %s\n", state.chan_input_file.name);
  if (state.summary_file.is_open())
    std::fprintf(state.summary_file.file, "reading channel input data from file %s\n",
                 state.chan_input_file.name);

  net.mlake_on = read_chan_input(net, reader_inputs(state));
  // The order of the test matters: check_outlet indexes the link arrays, which can be relied on
  // only after a read without error.
  if (failed() || !check_outlet(net)) return;
  state.lakes_on = net.lakes_on;

  if (!alloc_node_matrices(net, {{&net.yp_max_flood, "yp_max_flood"}})) return;
  // Must come before the allocations below, because the flag decides later whether qriv and
  // av_qriv are made and is passed on to the grid-stream set-up.
  if (in.sediment_on && state.sediment_mode == 2) state.chan_con_trans = 1;
  alloc_channel_sediment_arrays(state);
  if (failed()) return;
  if (net.lakes_on) setup_lake_totals(state);
  if (!alloc_node_matrices(net, {{&net.chan_depth, "chan_depth"},
                                 {&net.area, "area"},
                                 {&net.area_old, "area_old"},
                                 {&net.conv, "conv"},
                                 {&net.dconv, "dconv"},
                                 {&net.topw, "topw"}}))
    return;
  read_channel_hotstart(net, state.chan_hotstart_file);
  if (failed()) return;
  // The two vqt calls enclose the contaminant allocation: the first runs before those arrays are
  // made, the second after. Both are skipped when state.vqt is null.
  if (state.vqt != nullptr) vqt_allocate_channel_parts(state);
  if (failed()) return;
  alloc_channel_contaminant_arrays(state);
  if (failed()) return;
  if (state.vqt != nullptr) vqt_setup_channel_parts(state);
  if (failed()) return;
  xy_input &xy = state.run_params.xy_input;
  if (xy.num_stpts > 0)
    xy.assign_stream_point_nodes(net.links, net.nx1, net.ltype, net.lnx, net.lny);
  // Without stream exchange or constituent transport these two matrices stay unallocated, so code
  // that uses them has to test for null, as the routing does when it undoes an attempt.
  if ((in.stream_exchange_on || state.chan_con_trans) &&
      !alloc_node_matrices(net, {{&net.qriv, "qriv"}, {&net.av_qriv, "av_qriv"}}))
    return;
  if (net.lakes_on && net.mlake_on && state.num_cells > 0)
    alloc_vector_named(&net.lake_source, state.num_cells, "lake_source");
  read_location_lists(state);
  if (failed()) return;
  // Has to precede cconnect, which returns without a word when con_vect is null.
  alloc_int_matrix_named(&net.con_vect, net.maxnodes + 1, net.links + 1, "con_vect");
  if (net.con_vect == nullptr || !alloc_node_matrices(net, {{&net.qlat, "qlat"}})) return;

  if (state.optimiser_mode != 1) msg_printf("Setting up the grid-stream data... ");
  setup_grid_stream(net, state.gw_simulation_on || in.stream_exchange_on || state.chan_con_trans,
                    state.num_cells);
  if (!state.quiet && state.optimiser_mode != 1) msg_printf("done.\n");
  if (failed()) return;
  // Fills con_vect from the cell lists only when the network has no grid-stream map.
  if (!net.grid_stream_on)
    cconnect(state.num_cells, state.mask_rows, state.mask_cols, state.mask, in.con_link,
             in.con_node, net);
  compute_sacramento_weights(net, in, state.num_cells, console);
  compute_cgw_weights(net, in, state.mask, state.mask_rows, state.mask_cols, state.num_cells,
                      state.cell_size, console);
  write_short_links(net);
  write_bad_thalweg(net, state.ground_elev);
}

// Inverts the cell lists: they give a link and node for each cell, con_vect gives the cell for a
// node. Cell 7 with link 2 and node 3 sets con_vect[3][2] to 7. If several cells name the same
// node, the last one met, row by row, stays.
void cconnect(int num_cells, int rows, int cols, int **mask, const int *cell_link,
              const int *cell_node, channel_network &net) {
  if (mask == nullptr || cell_link == nullptr || cell_node == nullptr || net.con_vect == nullptr)
    return;
  for (int i = 1; i <= rows; i++)
    for (int j = 1; j <= cols; j++) {
      const int c = mask[i][j];
      // Tested before the cell lists are indexed, as a number above num_cells would read past
      // their range.
      if (c > num_cells) {
        warn_printf("Warning in cconnect, vect>GNUM\n");
        continue;
      }
      // A mask of 0 or less is ruled out first, so the list is never read at such an index. Link 0
      // means the cell has no channel and passes silently, while other values outside the network
      // get a warning below.
      if (c <= 0 || cell_link[c] == 0) continue;
      const int l = cell_link[c], k = cell_node[c];
      if (l < 1 || l > net.links || k < 1 || k > net.maxnodes) {
        warn_printf("Warning in cconnect, link %d node %d of cell %d is not in the network\n", l, k,
                    c);
        continue;
      }
      net.con_vect[k][l] = c;
    }
}

// The file gets its heading even when no link qualifies; if it cannot be opened, the function
// returns without writing.
void write_short_links(const channel_network &net) {
  guarded_file out;
  if (!out.open("short_links.out", "w")) return;
  std::fprintf(out.file, "Links with 1 node:\n");
  for (int l = 1; l <= net.links; l++)
    if (net.nx[l] == 1) std::fprintf(out.file, "%d\n", l);
  out.close();
}

void write_bad_thalweg(const channel_network &net, const double *ground_elev) {
  guarded_file out;
  if (!out.open("bad_thalweg.out", "w")) return;
  std::fprintf(out.file, "Problem    link    node    thalweg     cell    elev\n");
  std::fprintf(out.file,
               "--> problem codes: 0=thalweg>cell elev, 1= difference <0.5, 2= difference<1.0, "
               "3=difference>3.5\n");
  // Without elevations or the grid-stream tables the file holds its headings alone.
  if (ground_elev != nullptr && net.gst_ncellsingrid != nullptr)
    for (int s = 1; s <= net.stream_cells; s++)
      for (int k = 1; k <= net.gst_ncellsingrid[s]; k++) {
        // The three tables run in parallel: entry k of stream cell s gives the link, the node and
        // the grid cell of one pairing.
        const int l = net.gst_link[s][k], n = net.gst_node[s][k], c = net.gst_gnum[s][k];
        // The comparison is strict: a bed at 101.2 over a cell at 101.0 is listed, one at exactly
        // 101.0 is not. A node paired with several cells can appear once for each.
        if (net.bel[n][l] > ground_elev[c])
          std::fprintf(out.file, "0     %4d    %4d   %lf   %d   %lf\n", l, n, net.bel[n][l], c,
                       ground_elev[c]);
      }
  out.close();
}
