// The split of the routing sweeps between threads: blocks of links that
// follow one another over every link, even by node count, with their edges
// on the cache lines of the node tables where that keeps them even; the
// tiles of a region over the links' rows; and chains whose blocks meet on
// those edges, or whose tiles split the rows, route alike on any thread
// count.
#include <gtest/gtest.h>

#include <omp.h>

#include <algorithm>
#include <cstdlib>
#include <initializer_list>
#include <string>
#include <vector>

#include "channel/route_sweeps.h"
#include "routing_fixture.h"

namespace {

using route_test::chain_shape;
using route_test::routing_test;

// Work counted before each link as count_link_work counts it: the link's
// nodes and one for the link.
std::vector<int> work_of(const std::vector<int> &nodes) {
  std::vector<int> work(nodes.size() + 1, 0);
  for (std::size_t i = 1; i <= nodes.size(); i++) work[i] = work[i - 1] + nodes[i - 1] + 1;
  return work;
}

TEST(link_split, blocks_cover_every_link_once_near_the_even_split) {
  struct row {
    const char *what;
    std::vector<int> nodes;  // per link
    int blocks;
    bool all_on_lines;  // every inner edge lands on a line
  };
  std::vector<int> varied(466), one_long(61, 1), chain(100, 1000), tree(255, 392), paired(466);
  for (int i = 0; i < 466; i++) varied[i] = 5 + (i * 37) % 86;
  for (int i = 0; i < 466; i++) paired[i] = i % 2 == 0 ? 29 : 61;
  one_long[30] = 5000;  // a link longer than a block's share
  const row rows[] = {
      {"466 links of 46 nodes", std::vector<int>(466, 46), 10, true},
      {"466 links of 46 nodes", std::vector<int>(466, 46), 5, true},
      {"466 varied links", varied, 10, false},
      {"chain of 100", chain, 10, false},
      {"tree of 255", tree, 10, false},
      {"466 links of 29 and 61 nodes in 52 narrow blocks", paired, 52, true},
      {"one long link", one_long, 10, false},
      {"more blocks than links", std::vector<int>(7, 3), 12, false},
      {"links without nodes", {0, 0, 9, 0, 4, 0, 0, 0, 12, 0, 0, 3}, 4, false},
  };
  for (const row &r : rows) {
    SCOPED_TRACE(testing::Message() << r.what << ", " << r.blocks << " blocks");
    const int links = static_cast<int>(r.nodes.size());
    const std::vector<int> work = work_of(r.nodes);
    const long share = work[links] / r.blocks;
    const bool narrow = links < r.blocks * narrow_block_lines * links_per_line;
    EXPECT_EQ(first_thread_link(work.data(), links, 0, r.blocks), 1);
    EXPECT_EQ(first_thread_link(work.data(), links, r.blocks, r.blocks), links + 1);
    int last = 1;
    for (int t = 1; t < r.blocks; t++) {
      const int edge = first_thread_link(work.data(), links, t, r.blocks);
      const int even = even_thread_link(work.data(), links, t, r.blocks);
      ASSERT_GE(edge, last) << "block " << t << " starts before the one before it";
      ASSERT_LE(edge, links + 1);
      last = edge;
      if (narrow) {
        // A line edge, or the first link where the first line holds the share.
        EXPECT_TRUE(edge % links_per_line == 0 || edge == 1 || edge == links + 1)
            << "block " << t << " edge " << edge;
        EXPECT_LT(std::abs(edge - even), links_per_line) << "block " << t;
      } else if (edge != even) {
        EXPECT_EQ(edge % links_per_line, 0) << "block " << t;
        const long target = static_cast<long>(work[links]) * t / r.blocks;
        EXPECT_LE(std::labs(work[edge - 1] - target) * line_edge_slack, share + 1) << "block " << t;
      }
      if (r.all_on_lines) {
        EXPECT_EQ(edge % links_per_line, 0) << "block " << t;
      }
    }
  }
}

// A network of links with these node counts, for the tiles alone: the
// node counts and the work counted before each link.
struct tile_network {
  std::vector<int> nx, work;
  channel_network net;
  chan_route_state w;
  explicit tile_network(const std::vector<int> &nodes)
      : nx(nodes.size() + 1, 0), work(work_of(nodes)) {
    std::copy(nodes.begin(), nodes.end(), nx.begin() + 1);
    net.links = static_cast<int>(nodes.size());
    net.nx = nx.data();
    w.link_work = work.data();
  }
};

// The tiles of a routing region: every node in one tile, the tiles of a
// band following one another down its rows, none with more work in the
// sweeps than the band's even share and one row, bands as few as tiles of
// least_tile_rows rows allow, and the outlet's last two rows in one tile.
TEST(node_tiles, every_node_once_in_tiles_wide_in_links) {
  struct row {
    const char *what;
    std::vector<int> nodes;  // per link; the last link is the outlet
    int team;
    int parts;  // tiles per thread
    int high;   // tiles down the rows of a band of links expected
  };
  std::vector<int> tree(255, 392), chain(100, 1000), paired(466), varied(466);
  for (int i = 0; i < 466; i++) paired[i] = i % 2 == 0 ? 29 : 61;
  for (int i = 0; i < 466; i++) varied[i] = 5 + (i * 37) % 86;
  // Two tiles; the even edge would be row 9, the outlet's last.
  std::vector<int> outlet_on_edge(40, 16);
  outlet_on_edge[39] = 9;
  const row rows[] = {
      {"tree of 255, 8 threads", tree, 8, 4, 32},
      {"tree of 255, 15 threads", tree, 15, 4, 60},
      {"chain of 100, 8 threads", chain, 8, 4, 32},
      {"466 links of 29 and 61 nodes, 15 threads", paired, 15, 4, 15},
      {"466 links of 29 and 61 nodes, 8 threads", paired, 8, 4, 8},
      {"466 varied links, 6 threads", varied, 6, 4, 12},
      {"short links, more tiles than rows allow", std::vector<int>(40, 3), 4, 4, 1},
      {"links without nodes", {0, 0, 9, 0, 4, 0, 0, 0, 12, 0, 0, 3}, 3, 4, 3},
      {"outlet rows on an edge", outlet_on_edge, 1, 2, 2},
      {"one thread", varied, 1, 1, 1},
  };
  for (const row &r : rows) {
    SCOPED_TRACE(r.what);
    tile_network tn(r.nodes);
    const int links = tn.net.links;
    const std::vector<int> &nx = tn.nx;
    channel_network &net = tn.net;
    chan_route_state &w = tn.w;
    make_tiles(w, net, r.team, r.parts);
    const int tiles = static_cast<int>(w.tile_edges.size() / (4 * tile_sweeps));
    ASSERT_EQ(tiles, r.team * r.parts);
    // Every sweep starts from the same split.
    for (int s = 1; s < tile_sweeps; s++)
      EXPECT_TRUE(std::equal(w.tile_edges.begin(), w.tile_edges.begin() + 4 * tiles,
                             w.tile_edges.begin() + 4 * s * tiles))
          << "sweep " << s;
    std::vector<int> seen(static_cast<std::size_t>(links + 1) * 1001, 0);
    int high = 0;
    for (int t = 0; t < tiles; t++) {
      const int *e = &w.tile_edges[4 * t];
      ASSERT_LE(e[0], e[1]);
      ASSERT_LE(e[2], e[3]);
      if (e[0] == w.tile_edges[0] && e[1] == w.tile_edges[1]) high++;
      for (int i = e[0]; i < e[1]; i++)
        for (int k = e[2]; k < e[3] && k <= nx[i]; k++) seen[i * 1001 + k]++;
      const int o = links;
      if (o >= e[0] && o < e[1] && nx[o] >= 2 && e[2] <= nx[o] && nx[o] < e[3]) {
        EXPECT_LE(e[2], nx[o] - 1) << "the outlet's last row without the row above it";
      }
    }
    EXPECT_EQ(high, r.high);
    for (int i = 1; i <= links; i++)
      for (int k = 1; k <= nx[i]; k++) ASSERT_EQ(seen[i * 1001 + k], 1) << i << " " << k;
    if (r.team == 1) continue;
    // No tile holds more than the band's even share and its widest row, the
    // start of a tile counted (a split in order does no worse).
    for (int b = 0; b < tiles / high; b++) {
      const int *band = &w.tile_edges[4 * b * high];
      long all = 0, widest = 0, rows_held = 0;
      for (int k = 1; k <= 1000; k++) {
        all += tile_row_work(net, band[0], band[1], k);
        widest = std::max(widest, tile_row_work(net, band[0], band[1], k) +
                                      tile_start_work(net, band[0], band[1], k));
      }
      for (int t = b * high; t < (b + 1) * high; t++) {
        const int *e = &w.tile_edges[4 * t];
        long held = t > b * high && e[2] < e[3] ? tile_start_work(net, e[0], e[1], e[2]) : 0;
        for (int k = e[2]; k < e[3]; k++) held += tile_row_work(net, e[0], e[1], k);
        rows_held += e[3] - e[2];
        EXPECT_LE(held, all / high + widest) << "tile " << t << ", rows " << e[2] << " to " << e[3];
      }
      EXPECT_EQ(rows_held, block_rows(net, band[0], band[1])) << "band " << b;
    }
  }
}

// Tiles split again, each sweep's by the time that sweep took in them: a
// tile that took three times its share in one sweep gives rows away in that
// sweep alone, tiles whose times follow the rows' work keep their rows,
// every node stays in one tile of each sweep with the outlet's last two
// rows together, and the times start again. Too few sub-steps timed, or
// several bands, keep the split.
TEST(node_tiles, tiles_follow_the_time_their_sweeps_took) {
  std::vector<int> paired(466);
  for (int i = 0; i < 466; i++) paired[i] = i % 2 == 0 ? 29 : 61;
  paired[465] = 80;  // the outlet, below every other row
  struct row {
    const char *what;
    int team;
    int slow_sweep;     // the sweep in which tile 0 is slow
    double first_tile;  // tile 0's time over what its work would take in it
    long timed;         // sub-steps timed
    bool moves;         // tile 0 of that sweep gives rows away
  };
  const row rows[] = {
      {"tile 0 three times slower in the scan", 8, tiles_scan, 3.0, retile_substeps, true},
      {"tile 0 three times slower in the corrector", 8, tiles_correct, 3.0, retile_substeps, true},
      {"times that follow the work", 8, tiles_scan, 1.0, retile_substeps, false},
      {"too few sub-steps timed", 8, tiles_predict, 3.0, retile_substeps - 1, false},
  };
  for (const row &r : rows) {
    SCOPED_TRACE(r.what);
    tile_network tn(paired);
    channel_network &net = tn.net;
    chan_route_state &w = tn.w;
    make_tiles(w, net, r.team, 1);
    const std::vector<int> before = w.tile_edges;
    const int tiles = r.team;
    for (int s = 0; s < tile_sweeps; s++)
      for (int t = 0; t < tiles; t++) {
        const int *e = &w.tile_edges[4 * (s * tiles + t)];
        long work = t > 0 && e[2] < e[3] ? tile_start_work(net, e[0], e[1], e[2]) : 0;
        for (int k = e[2]; k < e[3]; k++) work += tile_row_work(net, e[0], e[1], k);
        const double slow = t == 0 && s == r.slow_sweep ? r.first_tile : 1.0;
        w.tile_seconds[s * tiles + t] = 1e-6 * static_cast<double>(work) * slow;
      }
    w.substep_count = r.timed;
    retile_by_times(w, net);
    if (r.timed >= retile_substeps) {
      EXPECT_EQ(w.tiles_timed_from, r.timed);
      for (double took : w.tile_seconds) EXPECT_EQ(took, 0.0);
    }
    for (int s = 0; s < tile_sweeps; s++) {
      SCOPED_TRACE(s);
      const int *const edges = &w.tile_edges[4 * s * tiles];
      if (r.moves && s == r.slow_sweep) {
        EXPECT_LT(edges[3], before[3]) << "tile 0 keeps rows 1 to " << edges[3];
      } else if (r.timed >= retile_substeps) {
        // Rounding may move an edge by a row where two rows weigh the same.
        for (int t = 0; t < tiles; t++) EXPECT_NEAR(edges[4 * t + 3], before[4 * t + 3], 1);
      } else {
        for (int t = 0; t < 4 * tiles; t++) EXPECT_EQ(edges[t], before[4 * s * tiles + t]);
      }
      std::vector<int> seen(static_cast<std::size_t>(net.links + 1) * 100, 0);
      for (int t = 0; t < tiles; t++) {
        const int *e = edges + 4 * t;
        ASSERT_LE(e[2], e[3]);
        EXPECT_EQ(e[0], 1);
        EXPECT_EQ(e[1], net.links + 1);
        if (e[2] <= 80 && 80 < e[3]) {
          EXPECT_LE(e[2], 79) << "the outlet's last row alone";
        }
        for (int i = e[0]; i < e[1]; i++)
          for (int k = e[2]; k < e[3] && k <= tn.nx[i]; k++) seen[i * 100 + k]++;
      }
      for (int i = 1; i <= net.links; i++)
        for (int k = 1; k <= tn.nx[i]; k++) ASSERT_EQ(seen[i * 100 + k], 1) << i << " " << k;
    }
  }
  // Tiles in several bands keep their split, whatever the times.
  tile_network short_links(std::vector<int>(40, 3));
  make_tiles(short_links.w, short_links.net, 4, 1);
  const std::vector<int> before = short_links.w.tile_edges;
  ASSERT_NE(before[1], short_links.net.links + 1);
  for (double &took : short_links.w.tile_seconds) took = 1.0;
  short_links.w.tile_seconds[0] = 5.0;
  short_links.w.substep_count = retile_substeps;
  retile_by_times(short_links.w, short_links.net);
  EXPECT_EQ(short_links.w.tile_edges, before);
}

// Tiles per thread: as many, up to most_tile_parts, as keep one band over
// every link with tiles of least_tile_rows rows; one where the rows are too
// few even for that, and then the tiles lie in several bands as before.
TEST(node_tiles, parts_keep_one_band_where_the_rows_allow) {
  struct row {
    const char *what;
    std::vector<int> nodes;
    int team;
    int parts;  // expected
    bool one_band;
  };
  std::vector<int> varied(466);
  for (int i = 0; i < 466; i++) varied[i] = 5 + (i * 37) % 86;  // rows 90
  const row rows[] = {
      {"466 links of up to 90 nodes, 13 threads", varied, 13, 1, true},
      {"466 links of up to 90 nodes, 8 threads", varied, 8, 2, true},
      {"466 links of up to 90 nodes, 4 threads", varied, 4, 4, true},
      {"tree of 255 links of 392 nodes, 15 threads", std::vector<int>(255, 392), 15, 4, true},
      {"short links, 4 threads", std::vector<int>(40, 3), 4, 1, false},
      {"one thread", varied, 1, 1, true},
  };
  for (const row &r : rows) {
    SCOPED_TRACE(r.what);
    tile_network tn(r.nodes);
    const int links = tn.net.links;
    channel_network &net = tn.net;
    chan_route_state &w = tn.w;
    const int parts = tile_parts(net, r.team);
    EXPECT_EQ(parts, r.parts);
    make_tiles(w, net, r.team, parts);
    EXPECT_EQ(w.tiled_parts, parts);
    bool one_band = true;
    for (std::size_t t = 0; t < w.tile_edges.size() / 4; t++)
      one_band = one_band && w.tile_edges[4 * t] == 1 && w.tile_edges[4 * t + 1] == links + 1;
    EXPECT_EQ(one_band, r.one_band);
  }
}

// A chain 0.3 m deep with 3 m3/s into its head link, routed for 400 s on
// each thread count: the depths, discharges, sub-steps and outlet volume are
// those of one thread, and what entered at the head either left or is held.
class chain_route_test : public routing_test {
 protected:
  route_test::route_run run(const chain_shape &c, bool imposed_stage, int threads) {
    TearDown();
    SetUp();
    omp_set_num_threads(threads);
    EXPECT_TRUE(build_chain(c)) << setup_text;
    channel_network &net = state->chan;
    for (int l = 1; l <= net.links; l++)
      for (int k = 1; k <= net.nx[l]; k++) net.yp[k][l] = net.bel[k][l] + 0.3;
    ex_section(net, 2);
    net.chan_routing_active = 1;
    state->head_bound_on = imposed_stage;
    state->first_order_chan_q = 3.0;  // m3/s into the head link
    loop_grain_override = 1;          // every thread takes a share of the links
    EXPECT_TRUE(setup_chan_routing(*state));
    route_test::route_run r;
    r.start = storage();
    for (int i = 0; i < 40; i++) {
      route_outputs out;
      EXPECT_EQ(ex_flow_route(*state, 10.0, out), 0);
      r.outlet += out.outlet_volume;
    }
    keep_end(r);
    return r;
  }
  void expect_as_one_thread(const chain_shape &c, bool imposed_stage,
                            std::initializer_list<int> counts) {
    const route_test::route_run one = run(c, imposed_stage, 1);
    ASSERT_FALSE(failed());
    for (const int threads : counts) {
      const route_test::route_run many =
          run(c, imposed_stage, std::min(threads, omp_get_num_procs()));
      ASSERT_FALSE(failed()) << threads << " threads";
      route_test::expect_same_run(one, many, threads);
    }
    const double inflow = 3.0 * 400.0;
    EXPECT_NEAR(one.start + inflow, one.end + one.outlet, 1e-9 * inflow);
    EXPECT_GT(one.outlet, 0.0);
  }
};

// 50 links of 3 nodes (stride 52 padded to 56): on two threads the middle
// edge moves from link 26 to the line at link 24, where link 23 hands its
// last discharge to link 24 of the other thread.
TEST_F(chain_route_test, blocks_meeting_on_a_line_route_as_one_thread_does) {
  chain_shape c;
  c.links = 50;
  c.nodes = 3;
  run(c, false, 1);
  const int *work = state->chan_route.link_work;
  ASSERT_NE(work, nullptr);
  EXPECT_EQ(first_thread_link(work, 50, 1, 2), 24);
  EXPECT_EQ(even_thread_link(work, 50, 1, 2), 26);
  expect_as_one_thread(c, false, {2, 3, 4});
}

// Three links of 30 nodes, a nearly flat pool (the flat-surface rate sets
// the sub-steps) behind an outlet whose stage is imposed: its last discharge
// passes on what reaches the node above it, which the same sweep gives.
// Tiles split the rows of every link on two to eight threads.
TEST_F(chain_route_test, tiles_over_the_rows_route_as_one_thread_does) {
  chain_shape c;
  c.links = 3;
  c.nodes = 30;
  c.slope = 1e-5;
  expect_as_one_thread(c, true, {2, 3, 4, 8});
}

}  // namespace
