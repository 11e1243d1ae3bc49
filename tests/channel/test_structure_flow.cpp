// Structure-link discharge: the element sum, series elements, the volume
// limits and the culvert failure path.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

#include "channel/chan_routing.h"
#include "channel/structure.h"
#include "core/core.h"
#include "model/model_state.h"

namespace {

// Link 1 (5 nodes) drains through structure link 2 into link 3 (5 nodes).
struct structure_net {
  std::unique_ptr<model_state> state = std::make_unique<model_state>();
  std::vector<int> ltype{0, link_trapezoid, link_structure, link_trapezoid};
  std::vector<int> nx{0, 5, 2, 5}, ndep{0, 0, 1, 1}, dslink{0, 2, 3, 0}, lake2link{0, 0, 0, 0};
  std::vector<double> dx{0, 10.0, 1.0, 10.0}, lake_elev{0, 0.0};
  std::vector<std::vector<int>> us{{0, 0}, {0, 0}, {0, 1}, {0, 2}};
  std::vector<int *> us_rows;
  std::vector<std::vector<double>> bel_v, yp_v, area_v, q_v;
  std::vector<double *> bel, yp, area, q;
  std::vector<structure_link> links{{}, {}, {}, {}};
  std::vector<structure_element> elements;

  explicit structure_net(std::vector<structure_element> els) : elements(std::move(els)) {
    elements.insert(elements.begin(), structure_element{});
    for (auto &r : us) us_rows.push_back(r.data());
    auto matrix = [](std::vector<std::vector<double>> &v, std::vector<double *> &rows, double x) {
      v.assign(7, std::vector<double>(4, x));
      for (auto &r : v) rows.push_back(r.data());
    };
    matrix(bel_v, bel, 9.0);
    matrix(yp_v, yp, 9.0);
    matrix(area_v, area, 1.0);
    matrix(q_v, q, 0.0);
    links[2] = {static_cast<int>(elements.size()) - 1, 1, static_cast<int>(elements.size()) - 1};
    channel_network &n = state->chan;
    n.links = 3;
    n.ltype = ltype.data();
    n.nx = nx.data();
    n.ndep = ndep.data();
    n.dslink = dslink.data();
    n.lake2link = lake2link.data();
    n.lake_elev = lake_elev.data();
    n.dx = dx.data();
    n.uslinks = us_rows.data();
    n.bel = bel.data();
    n.yp = yp.data();
    n.area = area.data();
    n.structure_link = links.data();
    n.structure_element = elements.data();
  }
  // The arrays belong to this fixture, not to the network.
  ~structure_net() { state->chan = channel_network{}; }
  double run(double head, double tail, double dt = 1.0) {
    yp[5][1] = head;
    yp[1][3] = tail;
    structure_flow(*state, q.data(), 2, dt);
    EXPECT_EQ(q[1][2], q[2][2]);
    return q[1][2];
  }
};

structure_element weir_element() {
  structure_element e;
  e.type = 1;
  e.upinvert = 10.0;
  e.length = 2.0;
  e.coeff_forward = 0.6;
  e.coeff_reverse = 0.5;
  return e;
}

TEST(structure_flow, series_elements_and_sum) {
  double ex[] = {10.0, 11.0}, ey[] = {0.0, 4.0};
  elev_series rating{ex, ey, nullptr, "rating", 2};
  double tt[] = {0.0, 10.0}, tv[] = {2.0, 2.0};
  time_series release{tt, tv, 0, nullptr, "release", 2, 0};
  structure_element r, s, u;
  r.type = 6;
  r.elev_series = &rating;
  s.type = 7;
  s.time_series = &release;
  u.type = 8;
  u.elev_series = &rating;
  structure_net net({r, s, u, weir_element()});
  net.state->sim_time = 5.0;
  const double q = net.run(10.5, 9.0, 1.0);
  const double weir = weir_flow(weir_element(), 10.5, 9.0);
  EXPECT_NEAR(q, 2.0 + 2.0 + 0.0 + weir, 1e-12);  // rule curve: step value of the lower row
}

TEST(structure_flow, never_takes_more_than_the_node_holds) {
  structure_net net({weir_element()});
  const double full = net.run(10.5, 9.0, 1.0);
  ASSERT_GT(full * 100.0, 10.0);
  // Upstream node holds 1 m2 x 10 m = 10 m3; over 100 s the weir would pass more.
  EXPECT_NEAR(net.run(10.5, 9.0, 100.0), 10.0 / 100.0, 1e-12);
  // Reverse flow is limited by the downstream node in the same way.
  EXPECT_NEAR(net.run(9.0, 10.5, 100.0), -10.0 / 100.0, 1e-12);
  // Both sides dry: nothing passes, whatever the nodes had before.
  net.q[1][2] = net.q[2][2] = 7.0;
  EXPECT_EQ(net.run(9.0, 9.0), 0.0);
}

TEST(structure_flow, lake_headwater_is_limited_by_the_lake_volume) {
  structure_net net({weir_element()});
  net.ltype[1] = link_lake;
  net.lake2link[1] = 1;
  net.lake_elev[1] = 10.5;
  net.yp[5][1] = 9.0;
  net.yp[1][3] = 9.0;
  std::vector<double> volume{0.0, 1e6};
  net.state->chan.lake_volume = volume.data();
  structure_flow(*net.state, net.q.data(), 2, 100.0);
  EXPECT_NEAR(net.q[1][2], weir_flow(weir_element(), 10.5, 9.0), 1e-12);
  // A nearly empty reservoir releases what it holds, never more.
  volume[1] = 5.0;
  structure_flow(*net.state, net.q.data(), 2, 100.0);
  EXPECT_NEAR(net.q[1][2], 5.0 / 100.0, 1e-12);
  volume[1] = -1.0;
  structure_flow(*net.state, net.q.data(), 2, 100.0);
  EXPECT_EQ(net.q[1][2], 0.0);
  // Reverse flow into it is limited by the downstream node (10 m3).
  net.lake_elev[1] = 9.0;
  net.yp[1][3] = 10.5;
  structure_flow(*net.state, net.q.data(), 2, 100.0);
  EXPECT_NEAR(net.q[1][2], -10.0 / 100.0, 1e-12);
}

TEST(structure_flow, culvert_failure_stays_out_of_the_sum) {
  structure_element c;
  c.type = 3;
  c.upinvert = 10.0;
  c.width = 1.0;
  c.length = 0.0;  // a barrel without length cannot be evaluated
  structure_net net({c, weir_element()});
  global_error = {};
  testing::internal::CaptureStdout();
  const double q = net.run(10.5, 9.0);
  const std::string out = testing::internal::GetCapturedStdout();
  EXPECT_NEAR(q, weir_flow(weir_element(), 10.5, 9.0), 1e-12);
  EXPECT_NE(out.find("Error in link number: 2 "), std::string::npos);
  EXPECT_EQ(global_error.error_flag, 1);
  global_error = {};
}

TEST(structure_flow, culvert_calibrates_its_inlet_factor) {
  structure_element c;
  c.type = 3;
  c.upinvert = 10.0;
  c.downinvert = 9.5;
  c.length = 20.0;
  c.width = 1.0;
  c.coeff_forward = c.coeff_reverse = 0.6;
  c.rough_coeff = 0.013;
  structure_net net({c});
  EXPECT_GT(net.run(10.8, 9.0, 1e-3), 0.0);
  const double ci = net.elements[1].culvert_factor;
  EXPECT_GT(ci, 0.0);
  EXPECT_LE(ci, 1.0);
}

}  // namespace
