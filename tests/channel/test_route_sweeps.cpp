// The split of the links between the threads of the routing sweeps: blocks
// that follow one another over every link, even by node count, with their
// edges on the cache lines of the node tables where that keeps them even;
// and a chain whose blocks meet on those edges routes alike on any thread
// count.
#include <gtest/gtest.h>

#include <omp.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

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

// A chain of 50 links of 3 nodes (stride 52 padded to 56): on two threads
// the middle edge moves from link 26 to the line at link 24, where link 23
// hands its last discharge to link 24 of the other thread. The depths,
// discharges, sub-steps and outlet volume are those of one thread, and the
// water balances.
class line_edge_route_test : public routing_test {
 protected:
  route_test::route_run run(int threads) {
    TearDown();
    SetUp();
    omp_set_num_threads(threads);
    chain_shape c;
    c.links = 50;
    c.nodes = 3;
    EXPECT_TRUE(build_chain(c)) << setup_text;
    channel_network &net = state->chan;
    for (int l = 1; l <= net.links; l++)
      for (int k = 1; k <= net.nx[l]; k++) net.yp[k][l] = net.bel[k][l] + 0.3;
    ex_section(net, 2);
    net.chan_routing_active = 1;
    state->first_order_chan_q = 3.0;  // m3/s into the head link
    loop_grain_override = 1;          // every thread takes a share of the 50 links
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
};

TEST_F(line_edge_route_test, blocks_meeting_on_a_line_route_as_one_thread_does) {
  const route_test::route_run one = run(1);
  ASSERT_FALSE(failed());
  const int *work = state->chan_route.link_work;
  ASSERT_NE(work, nullptr);
  EXPECT_EQ(first_thread_link(work, 50, 1, 2), 24);
  EXPECT_EQ(even_thread_link(work, 50, 1, 2), 26);
  for (const int threads : {2, 3, 4}) {
    const route_test::route_run many = run(std::min(threads, omp_get_num_procs()));
    ASSERT_FALSE(failed()) << threads << " threads";
    route_test::expect_same_run(one, many, threads);
  }
  // What entered at the head in the 400 s either left or is held.
  const double inflow = 3.0 * 400.0;
  EXPECT_NEAR(one.start + inflow, one.end + one.outlet, 1e-9 * inflow);
  EXPECT_GT(one.outlet, 0.0);
}

}  // namespace
