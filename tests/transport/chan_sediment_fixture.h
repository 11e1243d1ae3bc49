// Channel networks for the sediment tests: a chain of erodible trapezoid
// links (or a text of one's own) read and set up with channel sediment on,
// with clay, silt and sand, the node water set by hand, and sums of the
// sand and fine sediment held in the routed links.
#pragma once

#include <string>

#include "channel/routing_fixture.h"
#include "sediment_fixture.h"

namespace sed_test {

// `text` with MAX_EROSION `depth` added to every link's XSEC card.
inline std::string with_erosion_depth(std::string text, double depth) {
  const std::string card = "MAX_EROSION " + std::to_string(depth) + "\n";
  for (std::size_t at = 0; (at = text.find("BOTTOM_WIDTH", at)) != std::string::npos;
       at += card.size() + 12)
    text.insert(at, card);
  return text;
}

class chan_sediment_test : public route_test::routing_test {
 protected:
  void SetUp() override {
    routing_test::SetUp();
    global_error = error_record{};
  }
  // Reads `text` on a one-cell grid with channel sediment on.
  bool build_network(const std::string &text, const std::string &gst = "") {
    make_grid(1, 1, 10.0, 1000.0);
    model_state &s = *state;
    add_sediment(s, {0.002, 0.03, 0.5}, {0.3, 0.5, 0.2});
    s.run_params.sed_porosity = 0.4;
    s.chan_sediment_on = 1;
    s.chan_in.sediment_on = 1;
    return build(text, gst.empty() ? "GRIDSTREAMFILE\nSTREAMCELLS 1\nCELLIJ 1 1\nNUMNODES 1\n"
                                     "LINKNODE 1 1 1.0\n"
                                   : gst);
  }
  bool build_erodible_chain(route_test::chain_shape c, double max_eros = 0.5) {
    c.link_cards = "ERODE\n" + c.link_cards;
    return build_network(with_erosion_depth(route_test::chain_text(c), max_eros));
  }
  // A chain of `links` erodible links of `nodes` nodes each.
  bool build_short_chain(int nodes = 3, int links = 1) {
    route_test::chain_shape c;
    c.links = links;
    c.nodes = nodes;
    return build_erodible_chain(c);
  }
  // Every node of link l at depth h (m) carrying q (m3/s), its water
  // surface following the bed; the flow areas of a trapezoid.
  void set_flow(int l, double h, double q) {
    channel_network &net = state->chan;
    for (int k = 1; k <= net.nx[l]; ++k) {
      net.chan_depth[k][l] = h;
      net.yp[k][l] = net.bel[k][l] + h;
      net.qp[k][l] = q;
      net.area[k][l] = (net.bottom[k][l] + net.sslope[k][l] * h) * h;
      net.qp_vol_sed[k][l] = 0.0;
    }
  }
  double sand_held(int position) const {
    const channel_network &net = state->chan;
    double v = 0.0;
    for (int l = 1; l <= net.links; ++l) {
      if (!is_routed_link(net.ltype[l])) continue;
      for (int k = 1; k <= net.nx[l]; ++k) v += state->chan_sed.ch_sand_vol[k][l][position];
    }
    return v;
  }
  double wash_held(int position) const {
    const channel_network &net = state->chan;
    double v = 0.0;
    for (int l = 1; l <= net.links; ++l) {
      if (!is_routed_link(net.ltype[l])) continue;
      for (int k = 1; k <= net.nx[l]; ++k) v += state->chan_sed.ch_wash_vol[k][l][position];
    }
    return v;
  }
};

}  // namespace sed_test
