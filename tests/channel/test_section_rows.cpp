// convert_section_row: every instruction form the processor offers, with the
// side slopes' roots taken in the row or read from a kept table, gives the
// node tables, failure key, message and table overrun of the node-by-node
// conversion, on a row of trapezoid and break-point links of several lengths.
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "channel/channel.h"
#include "channel/section_forms.h"
#include "channel_fixture.h"
#include "every_form.h"

namespace {

using chan_test::channel_test;
using tolva_test::on_every_form;
using tolva_test::same_bits;

constexpr int links = 300;  // more than one block of lanes
constexpr int most_points = 10;

// Node points of link l: short and long links side by side.
int points_of(int l) {
  return 2 + (l * 7) % (most_points - 1);
}

// Every fifth link a break-point V section of 2 d^2 at depth d; the others
// trapezoids whose widths and side slopes change from node to node.
bool breakpoint_link(int l) {
  return l % 5 == 3;
}

std::string network_text() {
  char buf[256];
  std::string t = "TOLVA_CHAN\nALPHA 1\nBETA 1\nTHETA 1\nLINKS " + std::to_string(links) +
                  "\nMAXNODES " + std::to_string(most_points) + "\n";
  for (int l = 1; l <= links; l++)
    t += "CONNECT " + std::to_string(l) + " " + std::to_string(l == links ? 0 : l + 1) +
         (l == 1 ? " 0\n" : " 1 " + std::to_string(l - 1) + "\n");
  for (int l = 1; l <= links; l++) {
    const int points = points_of(l);
    std::snprintf(buf, sizeof buf, "LINK %d\nDX 20\nNODES %d\nMANNINGS_N %.3f\n%s\n", l, points,
                  0.02 + 0.0001 * l, breakpoint_link(l) ? "BREAKPOINT" : "TRAPEZOID");
    t += buf;
    for (int p = 1; p <= points; p++) {
      std::snprintf(buf, sizeof buf, "NODE %d\nELEV %.3f\n", p, 500.0 - 0.01 * (l * 10 + p));
      t += buf;
      if (breakpoint_link(l)) {
        if (p == 1) t += "NPAIRS 3\nNUM_INTERP 5\nX1 10 5\nX1 20 0\nX1 30 5\n";
      } else if (p == 1 || p == points) {
        // Side slope 0 on some links: the rectangle's a / b.
        std::snprintf(buf, sizeof buf,
                      "XSEC\nBOTTOM_WIDTH %.3f\nSIDE_SLOPE %.3f\nBANKFULL_DEPTH 4\n",
                      1.0 + 0.03 * l + 0.5 * (p > 1), l % 7 == 0 ? 0.0 : 0.5 + 0.01 * l * p);
        t += buf;
      }
    }
  }
  return t;
}

// Area of node k of link l: dry, a hair below zero (taken as 0), tiny
// enough for pow (A / P below the cube-root floor), not a number, past the
// top of a break-point table, and plain wet areas.
double start_area(int l, int k) {
  switch ((l * 3 + k) % 11) {
    case 0:
      return 0.0;
    case 1:
      return breakpoint_link(l) ? 0.2 : -5e-5;  // a break-point section takes no negative area
    case 2:
      return 1e-310;
    case 3:
      return std::nan("");
    case 4:
      return breakpoint_link(l) ? 400.0 : 0.3;
    default:
      return 0.05 * ((l * 13 + k * 5) % 97) + 0.01;
  }
}

struct row_case {
  const char *name;
  int fail_link[2];  // links whose node 2 gets an area below -tolerance, 0 for none
};

// The node tables and findings of one conversion of every row.
struct tables {
  std::vector<double> values;  // area, depth, yp, conv of every node slot
  long first = LONG_MAX;
  int exceeded = 0;
};

class section_rows_test : public channel_test {
 protected:
  void SetUp() override {
    channel_test::SetUp();
    in.console = 0;
    read(network_text());
    ASSERT_FALSE(failed());
    alloc_state_arrays();
  }
  void TearDown() override {
    base_instructions_only = false;
    avx2_instructions_only = false;
    channel_test::TearDown();
  }

  // The start state: areas of the case, and the outputs (also past the last
  // node of each link, which nothing may touch) marked.
  void start(const row_case &c) {
    for (int k = 0; k <= net.maxnodes; k++)
      for (int l = 0; l <= links; l++) {
        net.area[k][l] = l >= 1 && k >= 1 && k <= net.nx[l] ? start_area(l, k) : -3.0;
        net.chan_depth[k][l] = -7.0;
        net.yp[k][l] = -8.0;
        net.conv[k][l] = -9.0;
      }
    for (int l : c.fail_link)
      if (l > 0) net.area[2][l] = -0.01;
  }

  tables collect(long first, int exceeded) const {
    tables t;
    for (double **m : {net.area, net.chan_depth, net.yp, net.conv})
      for (int k = 0; k <= net.maxnodes; k++)
        t.values.insert(t.values.end(), m[k], m[k] + links + 1);
    t.first = first;
    t.exceeded = exceeded;
    return t;
  }

  // The conversion node by node, in link order within each row.
  tables node_by_node(const row_case &c) {
    start(c);
    long first = LONG_MAX;
    int exceeded = 0;
    for (int k = 1; k <= net.maxnodes; k++)
      for (int l = 1; l <= links; l++)
        if (k <= net.nx[l]) first = std::min(first, area_to_section(net, net.area, l, k, exceeded));
    return collect(first, exceeded);
  }

  // The conversion of every row in the blocks of links a thread would take;
  // with kept_roots, from a table of each node's sqrt(1 + z^2), as the
  // routing keeps it.
  tables by_rows(const row_case &c, bool kept_roots = false) {
    start(c);
    std::vector<double> roots;
    std::vector<double *> root_rows;
    for (int k = 0; k <= net.maxnodes; k++)
      for (int l = 0; l <= links; l++)
        roots.push_back(std::sqrt(1.0 + net.sslope[k][l] * net.sslope[k][l]));
    for (int k = 0; k <= net.maxnodes; k++) root_rows.push_back(roots.data() + k * (links + 1));
    long first = LONG_MAX;
    int exceeded = 0;
    const int cuts[] = {1, 2, 97, 260, links + 1};
    for (int b = 0; b + 1 < 5; b++)
      for (int k = 1; k <= net.maxnodes; k++)
        first =
            std::min(first, convert_section_row(net, net.area, k, cuts[b], cuts[b + 1], exceeded,
                                                kept_roots ? root_rows.data() : nullptr));
    return collect(first, exceeded);
  }

  std::string message(long key) {
    global_error = error_record{};
    testing::internal::CaptureStdout();
    ex_section_report(key, net.node_stride);
    const std::string text = testing::internal::GetCapturedStdout();
    global_error = error_record{};
    return text;
  }
};

TEST_F(section_rows_test, every_form_gives_the_node_by_node_tables_and_failure) {
  const row_case cases[] = {
      {"no failure", {0, 0}},
      {"a trapezoid below -tolerance", {212, 0}},
      {"two failures: the first link's counts", {141, 43}},
      {"a break-point link below -tolerance", {258, 0}},
  };
  for (const row_case &c : cases) {
    SCOPED_TRACE(c.name);
    const tables want = node_by_node(c);
    const bool fails = c.fail_link[0] > 0;
    EXPECT_EQ(want.first != LONG_MAX, fails);
    EXPECT_EQ(want.exceeded, 1);  // the break-point areas past the table
    const std::string want_text = message(want.first);
    if (fails) {
      const int first_link = c.fail_link[1] > 0 ? c.fail_link[1] : c.fail_link[0];
      EXPECT_NE(want_text.find("link " + std::to_string(first_link)), std::string::npos)
          << want_text;
    }
    on_every_form([&] {
      for (const bool kept_roots : {false, true}) {
        SCOPED_TRACE(kept_roots ? "kept side roots" : "roots taken in the row");
        const tables got = by_rows(c, kept_roots);
        EXPECT_TRUE(same_bits(got.values, want.values));
        EXPECT_EQ(got.first, want.first);
        EXPECT_EQ(got.exceeded, want.exceeded);
        EXPECT_EQ(message(got.first), want_text);
      }
    });
  }
}

// The trapezoid nodes hold their areas: (b + z y) y = A, and the surface and
// Manning conveyance follow the depth.
TEST_F(section_rows_test, trapezoid_depths_hold_their_areas) {
  const tables t = by_rows({"no failure", {0, 0}});
  ASSERT_EQ(t.first, LONG_MAX);
  int wet = 0;
  for (int l = 1; l <= links; l++) {
    if (breakpoint_link(l)) continue;
    for (int k = 1; k <= net.nx[l]; k++) {
      const double a = net.area[k][l], y = net.chan_depth[k][l];
      if (!(a > 1e-3)) continue;
      const double b = net.bottom[k][l], z = net.sslope[k][l];
      const double p = b + 2.0 * y * std::sqrt(1.0 + z * z);
      EXPECT_NEAR((b + z * y) * y, a, 1e-12 * a);
      EXPECT_DOUBLE_EQ(net.yp[k][l], net.bel[k][l] + y);
      EXPECT_NEAR(net.conv[k][l], net.inv_n[l] * a * std::pow(a / p, 2.0 / 3.0),
                  1e-13 * net.conv[k][l]);
      wet++;
    }
  }
  EXPECT_GT(wet, 500);
  // A hair below zero is taken as dry; an area that is not a number stays,
  // with the node dry.
  int odd = 0;
  for (int l = 1; l <= links; l++)
    for (int k = 1; k <= net.nx[l]; k++) {
      const double a0 = start_area(l, k);
      if (breakpoint_link(l) || !(a0 < 0.0 || std::isnan(a0))) continue;
      EXPECT_EQ(std::isnan(net.area[k][l]), std::isnan(a0));
      if (a0 < 0.0) {
        EXPECT_EQ(net.area[k][l], 0.0);
      }
      EXPECT_EQ(net.chan_depth[k][l], 0.0);
      EXPECT_EQ(net.yp[k][l], net.bel[k][l]);
      EXPECT_EQ(net.conv[k][l], 0.0);
      odd++;
    }
  EXPECT_GT(odd, 50);
}

}  // namespace
