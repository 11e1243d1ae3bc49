// Explicit channel routing over a network of 10^5 nodes (a chain of 100
// trapezoid links of 1000 nodes) carrying a steady flow: one channel step of
// 10 s per iteration, in node updates (nodes x sub-steps) per second. The
// thread count is OMP_NUM_THREADS.
#include <benchmark/benchmark.h>
#include <omp.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

#include "bench_main.h"
#include "channel/chan_routing.h"
#include "channel/channel.h"
#include "model/model_state.h"

namespace {

constexpr int links = 100;
constexpr int nodes = 1000;
constexpr double dx = 50.0;

std::string network_text() {
  std::string t = "TOLVA_CHAN\nALPHA 0.5\nBETA 0.5\nTHETA 0.5\nLINKS " + std::to_string(links) +
                  "\nMAXNODES " + std::to_string(nodes + 1) + "\n";
  for (int l = 1; l <= links; l++)
    t += "CONNECT " + std::to_string(l) + " " + std::to_string(l == links ? 0 : l + 1) +
         (l == 1 ? " 0\n" : " 1 " + std::to_string(l - 1) + "\n");
  char buf[128];
  for (int l = 1; l <= links; l++) {
    std::snprintf(buf, sizeof buf, "LINK %d\nDX %g\nNODES %d\nMANNINGS_N 0.035\nTRAPEZOID\n", l, dx,
                  nodes + 1);
    t += buf;
    for (int p = 1; p <= nodes + 1; p++) {
      std::snprintf(buf, sizeof buf, "NODE %d\nELEV %.6f\n", p,
                    20000.0 - 0.002 * dx * ((l - 1) * nodes + p - 1));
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

// A model state whose network carries 1 m3/s from its first node.
std::unique_ptr<model_state> make_network(const std::string &dir) {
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
  write(dir + "/chan.txt", network_text());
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

void bm_ex_flow_route(benchmark::State &b) {
  char dir[] = "/tmp/bench_channel_XXXXXX";
  if (mkdtemp(dir) == nullptr) {
    b.SkipWithError("no temporary folder");
    return;
  }
  std::unique_ptr<model_state> s = make_network(dir);
  route_outputs out;
  for (int i = 0; i < 20; i++) ex_flow_route(*s, 10.0, out);  // settle the flow
  double updates = 0.0;
  for (auto _ : b) {
    ex_flow_route(*s, 10.0, out);
    updates += static_cast<double>(links) * nodes * s->chan_route.last_substeps;
  }
  b.counters["node_updates/s"] = benchmark::Counter(updates, benchmark::Counter::kIsRate);
  b.counters["threads"] = omp_get_max_threads();
  s.reset();
  std::remove((std::string(dir) + "/chan.txt").c_str());
  std::remove((std::string(dir) + "/chan.gst").c_str());
  for (const char *f : {"short_links.out", "bad_thalweg.out"}) std::remove(f);
  rmdir(dir);
}

}  // namespace

BENCHMARK(bm_ex_flow_route)->UseRealTime()->Unit(benchmark::kMillisecond);

int main(int argc, char **argv) {
  return bench_main(argc, argv);
}
