// Explicit channel routing over two networks of 10^5 nodes carrying a steady
// flow: a chain of 100 trapezoid links of 1000 nodes, and a branching tree of
// 255 links of 392 nodes. One channel step of 10 s per iteration, in node
// updates (nodes x sub-steps) per second. The thread count is the one OpenMP
// is given (OMP_NUM_THREADS).
#include <benchmark/benchmark.h>
#include <omp.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "bench_main.h"
#include "channel/chan_routing.h"
#include "channel/channel.h"
#include "model/model_state.h"

namespace {

constexpr double dx = 50.0;  // m between nodes
constexpr double bed_fall = 0.002;

// One network shape: its links, their downstream and upstream links, the
// nodes of each link and the bed fall from the outlet to each link's head.
struct network_shape {
  int links = 0;
  int nodes = 0;                     // per link
  std::vector<int> down;             // per link, 0 at the outlet
  std::vector<std::vector<int>> up;  // per link
  std::vector<int> depth;            // links between the link and the outlet
};

// A chain of 100 links of 1000 nodes.
network_shape chain() {
  network_shape n;
  n.links = 100;
  n.nodes = 1000;
  n.down.assign(n.links + 1, 0);
  n.up.assign(n.links + 1, {});
  n.depth.assign(n.links + 1, 0);
  for (int l = 1; l <= n.links; l++) {
    n.down[l] = l == n.links ? 0 : l + 1;
    if (l > 1) n.up[l] = {l - 1};
    n.depth[l] = n.links - l;
  }
  return n;
}

// A binary tree of 255 links of 392 nodes (10^5 nodes): 128 head links join
// pairwise down to the outlet link, numbered from the heads so that every
// link drains into a higher one.
network_shape tree() {
  network_shape n;
  const int levels = 8;
  n.links = (1 << levels) - 1;
  n.nodes = 392;
  n.down.assign(n.links + 1, 0);
  n.up.assign(n.links + 1, {});
  n.depth.assign(n.links + 1, 0);
  // Position p = 1 is the outlet link, p's children are 2p and 2p + 1.
  const auto link_of = [&](int p) { return n.links + 1 - p; };
  for (int p = 1; p <= n.links; p++) {
    const int l = link_of(p);
    n.depth[l] = static_cast<int>(std::log2(p));
    if (p > 1) n.down[l] = link_of(p / 2);
    if (2 * p + 1 <= n.links) n.up[l] = {link_of(2 * p), link_of(2 * p + 1)};
  }
  return n;
}

std::string network_text(const network_shape &n) {
  char buf[128];
  std::snprintf(buf, sizeof buf,
                "TOLVA_CHAN\nALPHA 0.5\nBETA 0.5\nTHETA 0.5\nLINKS %d\nMAXNODES %d\n", n.links,
                n.nodes + 1);
  std::string t = buf;
  for (int l = 1; l <= n.links; l++) {
    std::snprintf(buf, sizeof buf, "CONNECT %d %d %zu", l, n.down[l], n.up[l].size());
    t += buf;
    for (const int u : n.up[l]) {
      std::snprintf(buf, sizeof buf, " %d", u);
      t += buf;
    }
    t += "\n";
  }
  const double link_fall = bed_fall * dx * n.nodes;
  for (int l = 1; l <= n.links; l++) {
    std::snprintf(buf, sizeof buf, "LINK %d\nDX %g\nNODES %d\nMANNINGS_N 0.035\nTRAPEZOID\n", l, dx,
                  n.nodes + 1);
    t += buf;
    const double head = 1000.0 + link_fall * (n.depth[l] + 1);
    for (int p = 1; p <= n.nodes + 1; p++) {
      std::snprintf(buf, sizeof buf, "NODE %d\nELEV %.6f\n", p, head - bed_fall * dx * (p - 1));
      t += buf;
      if (p == 1) t += "XSEC\nBOTTOM_WIDTH 2\nBANKFULL_DEPTH 5\nSIDE_SLOPE 1\n";
    }
  }
  return t;
}

void write(const std::string &name, const std::string &text) {
  std::FILE *f = std::fopen(name.c_str(), "w");
  if (f == nullptr) return;
  std::fputs(text.c_str(), f);
  std::fclose(f);
}

// A model state whose network carries 1 m3/s from the first node of every
// head link.
std::unique_ptr<model_state> make_network(const std::string &dir, const network_shape &shape) {
  auto s = std::make_unique<model_state>();
  s->quiet = 1;
  s->optimiser_mode = 1;
  s->chan_routing_on = 1;
  alloc_int_matrix_named(&s->mask, 2, 2, "mask");
  s->mask[1][1] = 1;
  s->mask_rows = s->mask_cols = s->num_cells = 1;
  s->cell_size = 10.0;
  for (double **p : {&s->ground_elev, &s->ov_depth, &s->dist_rough, &s->roughness_exp})
    alloc_vector_named(p, 1, "cells");
  s->ground_elev[1] = 30000.0;
  write(dir + "/chan.txt", network_text(shape));
  write(dir + "/chan.gst",
        "GRIDSTREAMFILE\nSTREAMCELLS 1\nCELLIJ 1 1\nNUMNODES 1\nLINKNODE 1 1 1.0\n");
  s->chan_input_file.open((dir + "/chan.txt").c_str(), "r");
  s->grid_stream_file.open((dir + "/chan.gst").c_str(), "r");
  setup_channels(*s);
  channel_network &net = s->chan;
  for (int l = 1; l <= net.links; l++)
    for (int k = 1; k <= net.nx[l]; k++) net.yp[k][l] = net.bel[k][l] + 0.4;
  ex_section(net, 2);
  s->first_order_chan_q = 1.0;
  net.chan_routing_active = 1;
  setup_chan_routing(*s);
  return s;
}

void route(benchmark::State &b, const network_shape &shape) {
  char dir[] = "/tmp/bench_channel_XXXXXX";
  if (mkdtemp(dir) == nullptr) {
    b.SkipWithError("no temporary folder");
    return;
  }
  std::unique_ptr<model_state> s = make_network(dir, shape);
  route_outputs out;
  for (int i = 0; i < 20; i++) ex_flow_route(*s, 10.0, out);  // settle the flow
  double updates = 0.0;
  for (auto _ : b) {
    ex_flow_route(*s, 10.0, out);
    updates += static_cast<double>(shape.links) * shape.nodes * s->chan_route.last_substeps;
  }
  b.counters["node_updates/s"] = benchmark::Counter(updates, benchmark::Counter::kIsRate);
  b.counters["threads"] = omp_get_max_threads();
  s.reset();
  std::remove((std::string(dir) + "/chan.txt").c_str());
  std::remove((std::string(dir) + "/chan.gst").c_str());
  for (const char *f : {"short_links.out", "bad_thalweg.out"}) std::remove(f);
  rmdir(dir);
}

void ex_flow_route_chain(benchmark::State &b) {
  route(b, chain());
}

void ex_flow_route_tree(benchmark::State &b) {
  route(b, tree());
}

}  // namespace

BENCHMARK(ex_flow_route_chain)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(ex_flow_route_tree)->UseRealTime()->Unit(benchmark::kMillisecond);

int main(int argc, char **argv) {
  return bench_main(argc, argv);
}
