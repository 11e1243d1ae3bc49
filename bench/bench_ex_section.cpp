// Cross-section conversion over a network of 10^6 channel nodes (1000
// trapezoid links of 1000 nodes): area to depth and water surface to area, in
// node updates per second, with the threads OpenMP is given
// (OMP_NUM_THREADS).
#include <benchmark/benchmark.h>
#include <omp.h>

#include "bench_main.h"
#include "channel/channel.h"

namespace {

// A fixture builds the whole trapezoid network before timing starts and frees it when the
// benchmark function returns. Mode 1 of ex_section turns areas into depths and mode 2 turns water
// surfaces into areas, so the second benchmark needs one untimed pass of mode 1 before its loop.
constexpr int links = 1000;
constexpr int nodes = 1000;

struct network_fixture {
  channel_network net;
  network_fixture() {
    net.links = links;
    net.maxnodes = nodes + 1;
    // The strides, 1002 and 1001, equal the two extents given to alloc_matrix_named below; change
    // them together. Nodes and links count from 1, nodes first in the index.
    net.node_stride = net.maxnodes + 1;
    net.link_stride = links + 1;
    alloc_ivector_named(&net.ltype, links, "ltype");
    alloc_ivector_named(&net.ldex, links, "ldex");
    alloc_ivector_named(&net.nx, links, "nx");
    alloc_vector_named(&net.inv_n, links, "inv_n");
    for (double ***p : {&net.bel, &net.yp, &net.area, &net.chan_depth, &net.conv, &net.dconv,
                        &net.topw, &net.bottom, &net.sslope})
      alloc_matrix_named(net.maxnodes + 1, links + 1, p, "node");
    for (int l = 1; l <= links; l++) {
      net.ltype[l] = link_trapezoid;
      net.ldex[l] = l;
      net.nx[l] = nodes;
      // Manning n runs from 0.02 to 0.039 over the links; link 25 has n = 0.025 and so stores 40.
      net.inv_n[l] = 1.0 / (0.02 + 0.001 * (l % 20));
      for (int k = 1; k <= nodes; k++) {
        net.bel[k][l] = 1000.0 - 0.01 * k;
        net.bottom[k][l] = 2.0 + l % 7;
        net.sslope[k][l] = 1.5;
        // Areas lie between 0.5 and 3.49 and vary from node to node: node 100 of link 50 gives 750
        // % 300 = 150, an area of 2.0.
        net.area[k][l] = 0.5 + 0.01 * ((k * 7 + l) % 300);
      }
    }
  }
  ~network_fixture() { free_channel_network(net); }
};

void bm_area_to_depth(benchmark::State &b) {
  network_fixture f;
  for (auto _ : b) ex_section(f.net, 1);
  b.counters["node_updates/s"] = benchmark::Counter(static_cast<double>(links) * nodes,
                                                    benchmark::Counter::kIsIterationInvariantRate);
  b.counters["threads"] = omp_get_max_threads();
}

void bm_depth_to_area(benchmark::State &b) {
  network_fixture f;
  // The fixture leaves yp unset, so this pass derives the water surfaces from the areas first.
  ex_section(f.net, 1);
  for (auto _ : b) ex_section(f.net, 2);
  b.counters["node_updates/s"] = benchmark::Counter(static_cast<double>(links) * nodes,
                                                    benchmark::Counter::kIsIterationInvariantRate);
  b.counters["threads"] = omp_get_max_threads();
}

}  // namespace

BENCHMARK(bm_area_to_depth)->UseRealTime();
BENCHMARK(bm_depth_to_area)->UseRealTime();

int main(int argc, char **argv) {
  return bench_main(argc, argv);
}
