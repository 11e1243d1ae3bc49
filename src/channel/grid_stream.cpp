// The grid-stream map: read_grid_stream_file reads the file that ties every
// stream node to the grid cells holding its channel, with their shares;
// setup_grid_stream checks the node spacing and allocates the exchange arrays.
#include "channel/chan_reader.h"

#include <algorithm>
#include <cstring>

namespace {

constexpr double min_node_spacing = 1e-4;  // smallest dx of a channel link, m
// Largest dx, m: a node stands for a few grid cells of channel; a spacing of
// thousands of kilometres is a typo, whose tiny slopes crawl through the run.
constexpr double max_node_spacing = 1e5;

bool read_first_lines(chan_reader &g) {
  channel_network &net = g.net;
  bool ok = reader_next(g);
  if (ok) {
    const char *t = g.text();
    while (*t == ' ' || *t == '\t') t++;
    // Leading blanks are skipped, then 14 characters are compared exactly, so case matters and
    // text after the tag is accepted.
    ok = std::strncmp(t, "GRIDSTREAMFILE", 14) == 0;
  }
  if (!ok)
    return chan_fail("Error: the grid-stream file %s does not begin with GRIDSTREAMFILE.\n",
                     g.file.name);
  if (!reader_next(g) || chan_card_id(g.text()) != card_streamcells)
    return chan_fail(
        "The second card in the grid-stream file must be STREAMCELLS\n"
        "File format error, program terminating.\n");
  if (!take_int(g, g.text(), "STREAMCELLS", net.stream_cells)) return false;
  if (net.stream_cells < 1)
    return chan_fail(
        "The number of STREAMCELLS in the grid-stream (.gst) file\n"
        "must be greater than 0.  File format error, program terminating\n");
  // Every stream cell is a cell of the watershed: a typo cannot size the map.
  if (net.stream_cells > g.in.num_cells)
    return chan_fail(
        "Error: STREAMCELLS %d of the grid-stream file %s is more than the %d cells of the "
        "watershed.\n",
        net.stream_cells, g.file.name, g.in.num_cells);
  // The counts need just the number of cells, so their array is allocated here for count_nodes to
  // fill; the map itself must wait for the largest count.
  alloc_ivector_named(&net.gst_ncellsingrid, net.stream_cells, "gst_ncellsingrid");
  if (net.gst_ncellsingrid == nullptr) return chan_fail("Program terminated.\n");
  return true;
}

bool block_complete(const chan_reader &g, int s, int k);

// Node counts of the cells, from their NUMNODES cards, each checked against
// the LINKNODE lines of its block and the block count against STREAMCELLS
// before the map is sized by them.
bool count_nodes(chan_reader &g) {
  channel_network &net = g.net;
  // k is one more than the LINKNODE cards met so far in the current block. fill_map keeps the same
  // convention, so block_complete serves both passes.
  int cells = 0, counted = 0, k = 1;
  while (reader_next(g)) {
    char *t = g.text();
    const int code = chan_card_id(t);
    if (code == card_cellij) {
      // A new CELLIJ closes the block before it. The check comes before cells is raised, so it
      // looks at the finished cell.
      if (!block_complete(g, cells, k)) return false;
      k = 1;
      if (++cells > net.stream_cells)
        return chan_fail(
            "Error: the grid-stream file %s has more CELLIJ cards than STREAMCELLS (%d).\n",
            g.file.name, net.stream_cells);
    }
    if (code == card_linknode) {
      if (cells == 0)
        return chan_fail("Error: LINKNODE card on line %d of %s comes before any CELLIJ card.\n",
                         g.line_number, g.file.name);
      k++;
    }
    if (code != card_numnodes) continue;
    // Keeps one NUMNODES card to a cell. A second card in cell 2 makes counted 3 while cells is
    // still 2; if cell 2 had no card, the one in cell 3 makes counted 2 against 3.
    if (++counted != cells)
      return chan_fail("Error: NUMNODES card on line %d of %s does not follow a CELLIJ card.\n",
                       g.line_number, g.file.name);
    int n = 0;
    if (!take_int(g, t, "NUMNODES", n)) return false;
    if (n < 1)
      return chan_fail(
          "Error: NUMNODES %d of cell %d in the grid-stream file must be at least 1.\n", n, cells);
    net.gst_ncellsingrid[cells] = n;
  }
  // The last block has no CELLIJ after it, so it is closed here.
  if (!block_complete(g, cells, k)) return false;
  if (cells != net.stream_cells)
    return chan_fail("Error: the grid-stream file %s holds %d CELLIJ cards; STREAMCELLS is %d.\n",
                     g.file.name, cells, net.stream_cells);
  for (int s = 1; s <= cells; s++)
    net.max_stream_nodes = std::max(net.max_stream_nodes, net.gst_ncellsingrid[s]);
  return true;
}

bool alloc_map(channel_network &net) {
  // The extra row and column leave room for cells and nodes that count from 1. setup_grid_stream
  // sizes its exchange arrays the same way, and the two should change together.
  const int rows = net.stream_cells + 1, cols = std::max(net.max_stream_nodes, 1) + 1;
  bool ok = true;
  for (auto [p, name] : {std::pair{&net.gst_link, "gst_link"},
                         {&net.gst_node, "gst_node"},
                         {&net.gst_gnum, "gst_gnum"}}) {
    alloc_int_matrix_named(p, rows, cols, name);
    ok = ok && *p != nullptr;
  }
  for (auto [p, name] : {std::pair{&net.gst_pct, "gst_pct"},
                         {&net.gst_sac_weight, "gst_sac_weight"},
                         {&net.gst_Vlat, "gst_Vlat"}}) {
    alloc_matrix_named(rows, cols, p, name);
    ok = ok && *p != nullptr;
  }
  if (!ok) return chan_fail("Program terminated.\n");
  return true;
}

// With NUMNODES 3 a full block leaves k at 4, and 4 - 1 matches. s = 0 means that no CELLIJ has
// been met yet, so there is nothing to check.
bool block_complete(const chan_reader &g, int s, int k) {
  if (s == 0 || k - 1 == g.net.gst_ncellsingrid[s]) return true;
  return chan_fail(
      "Error: cell %d of the grid-stream file %s has %d LINKNODE cards; NUMNODES is %d.\n", s,
      g.file.name, k - 1, g.net.gst_ncellsingrid[s]);
}

bool take_cell(chan_reader &g, char *t, int s, int &cell) {
  const chan_read_inputs &in = g.in;
  int i = 0, j = 0;
  if (!take_int(g, t, "CELLIJ", i) || !take_int(g, t, "CELLIJ", j)) return false;
  cell = 0;
  // cell stays 0 when there is no mask or the position is off the grid, so those cases fail the
  // same test as a position the mask leaves out.
  if (in.mask != nullptr && i >= 1 && i <= in.rows && j >= 1 && j <= in.cols) cell = in.mask[i][j];
  if (cell >= 1 && cell <= in.num_cells) return true;
  return chan_fail(
      "Error: CELLIJ %d %d of cell %d in the grid-stream file %s is not a cell of the watershed "
      "(grid of %d rows and %d columns).\n",
      i, j, s, g.file.name, in.rows, in.cols);
}

bool take_linknode(chan_reader &g, char *t, int s, int &k, int cell) {
  channel_network &net = g.net;
  if (s == 0)
    return chan_fail("Error: LINKNODE card on line %d of %s comes before any CELLIJ card.\n",
                     g.line_number, g.file.name);
  // Tested before the store, since k is the column about to be written.
  if (k > net.gst_ncellsingrid[s])
    return chan_fail(
        "Error: cell %d of the grid-stream file %s has more LINKNODE cards than its NUMNODES "
        "(%d).\n",
        s, g.file.name, net.gst_ncellsingrid[s]);
  int l = 0, n = 0;
  double share = 0.0;
  if (!take_int(g, t, "LINKNODE", l) || !take_int(g, t, "LINKNODE", n) ||
      !take_real(g, t, "LINKNODE", share))
    return false;
  // l is tested before it indexes nx, so a bad link number ends in the message and not in a stray
  // read.
  if (l < 1 || l > net.links || n < 1 || n > net.nx[l])
    return chan_fail(
        "Error: LINKNODE %d %d of cell %d in the grid-stream file %s is not a computational node "
        "of the network.\n",
        l, n, s, g.file.name);
  net.gst_link[s][k] = l;
  net.gst_node[s][k] = n;
  net.gst_pct[s][k] = share;
  net.gst_gnum[s][k] = cell;
  k++;
  return true;
}

bool fill_map(chan_reader &g) {
  // Cells are numbered again by the order of their CELLIJ cards, so s matches the index
  // count_nodes gave each cell. The header and NUMNODES cards are passed over, having been used in
  // the first pass.
  reader_rewind(g);
  int s = 0, k = 1, cell = 0;
  while (reader_next(g)) {
    char *t = g.text();
    const int code = chan_card_id(t);
    if (code == card_cellij) {
      if (!block_complete(g, s, k)) return false;
      s++;
      k = 1;
      if (!take_cell(g, t, s, cell)) return false;
    } else if (code == card_linknode && !take_linknode(g, t, s, k, cell)) {
      return false;
    }
  }
  return block_complete(g, s, k);
}

}  // namespace

bool read_grid_stream_file(channel_network &net, const chan_read_inputs &in) {
  if (in.gst_file == nullptr || !in.gst_file->is_open())
    return chan_fail("Error: the grid-stream file is not open.\n");
  chan_reader g(net, in, *in.gst_file);
  // The order matters: the first lines give the number of cells, count_nodes the width, alloc_map
  // the arrays and fill_map their contents. The first step to fail ends the chain with its own
  // message, and arrays allocated by then stay in net.
  if (!read_first_lines(g) || !count_nodes(g) || !alloc_map(net) || !fill_map(g)) return false;
  if (in.console)
    msg_printf("Finished reading non-orthogonal channel information from gst file.\n");
  return true;
}

// Has to run after read_grid_stream_file, which leaves the cell count and the largest node count
// that size the arrays here.
void setup_grid_stream(channel_network &net, int exchange_arrays, int num_cells) {
  if (!net.grid_stream_on) return;
  for (int l = 1; l <= net.links; l++) {
    if (net.ltype[l] & (link_lake | link_structure)) continue;
    // Written as a negated range so that a NaN spacing, which fails both comparisons, is refused
    // too; separate tests for too small and too large would let it pass.
    if (!(net.dx[l] >= min_node_spacing && net.dx[l] <= max_node_spacing)) {
      raise_explained(
          "\nYour channel node spacing is %f in link %d\n"
          "You must specify a realistic value.  Program terminated.\n",
          net.dx[l], l);
      return;
    }
  }
  if (net.stream_cells < 1) return;
  const int rows = net.stream_cells + 1, cols = std::max(net.max_stream_nodes, 1) + 1;
  alloc_matrix_named(rows, cols, &net.gst_qlat, "gst_qlat");
  if (exchange_arrays) {
    alloc_matrix_named(rows, cols, &net.gst_qriv, "gst_qriv");
    alloc_matrix_named(rows, cols, &net.gst_qriv_vol, "gst_qriv_vol");
    // Laid out by node and link over the whole network, unlike the arrays above it, which follow
    // the cells and nodes of the map.
    alloc_matrix_named(net.maxnodes + 1, net.links + 1, &net.gst_Vp, "gst_Vp");
  }
  if (net.lakes_on && net.mlake_on && num_cells > 0)
    alloc_vector_named(&net.lake_cell_exchange, num_cells, "lake_cell_exchange");
}
