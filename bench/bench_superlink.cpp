// The storm-sewer solver on a network of 10^4 superjunctions: a tree of
// inlets, each in its own cell of a 100 x 100 grid, draining through
// superlinks of one to three pipes to one outlet. One solver call of 10 s per
// iteration, in junction-steps (superjunctions x sub-steps) per second, on
// the threads OpenMP is given (OMP_NUM_THREADS).
#include <benchmark/benchmark.h>
#include <omp.h>
#include <unistd.h>

#include <cstdio>
#include <memory>
#include <random>
#include <string>

#include "bench_main.h"
#include "channel/channel.h"
#include "model/model_state.h"

namespace {

constexpr int side = 100;
constexpr int junctions = side * side;

// The generator has a fixed seed, so every run builds the same network text.
std::string network_text() {
  std::mt19937 rng(1);
  char buf[160];
  std::string t;
  for (int s = 1; s < junctions; s++) {
    // Junction s sits in row (s - 1) / side + 1 and column (s - 1) % side + 1, both counted from
    // 1: junction 101 goes to row 2, column 1, which the mask in make_network also numbers 101.
    std::snprintf(buf, sizeof buf, "SJUNC %d 103 %.4f 1.0 %d %d %d 0.4 0.4\n", s, 100.0 - 1e-4 * s,
                  1 + s % 3, (s - 1) / side + 1, (s - 1) % side + 1);
    t += buf;
  }
  std::snprintf(buf, sizeof buf, "SJUNC %d 99 96 1.0 11 %d %d 0 0\n", junctions, side, side);
  t += buf;
  for (int l = 1; l < junctions; l++) {
    // The downstream junction is one to three numbers higher, so no loop can form and every path
    // ends at the last junction. The min keeps the draw in range: for l = 9999 it is 1, which
    // leaves only 10000.
    const int ds = l + 1 + static_cast<int>(rng() % std::min(3, junctions - l));
    const int pipes = 1 + l % 3;
    std::snprintf(buf, sizeof buf, "CONNECT %d %d %d\nSLINK %d %d\n", l, l, ds, l, pipes);
    t += buf;
    // A superlink has one node more than it has pipes.
    for (int k = 1; k <= pipes + 1; k++) {
      std::snprintf(buf, sizeof buf, "NODE %d 103 %.4f %.1f 0 0 0 0 0\n", k, 100.0 - 0.01 * k,
                    k > 1 ? 0.3 : 0.0);
      t += buf;
    }
    for (int k = 1; k <= pipes; k++) {
      std::snprintf(buf, sizeof buf, "PIPE %d 1 %.2f 0 0.01 0.013 8 0 0\n", k, 0.3 + 0.1 * (l % 4));
      t += buf;
    }
  }
  return t;
}

std::unique_ptr<model_state> make_network(const std::string &dir) {
  auto s = std::make_unique<model_state>();
  s->quiet = 1;
  s->superlink_on = 1;
  // Rows and columns count from 1, hence the extra element in each dimension.
  alloc_int_matrix_named(&s->mask, side + 1, side + 1, "mask");
  for (int i = 1; i <= side; i++)
    for (int j = 1; j <= side; j++) s->mask[i][j] = (i - 1) * side + j;
  s->mask_rows = s->mask_cols = side;
  s->num_cells = junctions;
  s->cell_size = 10.0;
  alloc_vector_named(&s->ov_depth, junctions, "ov_depth");
  const std::string path = dir + "/net.sl";
  std::FILE *f = std::fopen(path.c_str(), "w");
  if (f == nullptr) return nullptr;
  std::fputs(network_text().c_str(), f);
  // Closing flushes the text, which must be on disk before the set-up reads it.
  std::fclose(f);
  copy_text(s->storm_sewer_path, path.c_str());
  setup_superlink_pipes(*s);
  return s;
}

void bm_superlink_solve(benchmark::State &b) {
  // mkdtemp writes the final name over the X characters, so this must be a writable array.
  char dir[] = "/tmp/bench_superlink_XXXXXX";
  if (mkdtemp(dir) == nullptr) {
    b.SkipWithError("no temporary folder");
    return;
  }
  std::unique_ptr<model_state> s = make_network(dir);
  if (s == nullptr || s->superlink.work == nullptr) {
    b.SkipWithError("network not set up");
    return;
  }
  superlink_network &net = s->superlink;
  const auto call = [&] {
    // The depth is put back before each solve, so every call starts from the same water on the
    // cells.
    for (int c = 1; c <= junctions; c++) s->ov_depth[c] = 0.02;
    superlink_solve(net, net.superlink_call_count++, s->cell_size, s->ov_depth, 10.0);
  };
  for (int i = 0; i < 5; i++) call();  // fill the pipes
  double updates = 0.0;
  for (auto _ : b) {
    call();
    // The sub-step count is read after each call because it may differ between calls; 4 sub-steps
    // would add 40000 junction-steps.
    updates += static_cast<double>(junctions) * net.call_substeps;
  }
  b.counters["junction_steps/s"] = benchmark::Counter(updates, benchmark::Counter::kIsRate);
  b.counters["threads"] = omp_get_max_threads();
  s.reset();
  for (const char *name : {"/net.sl", "/superlink_flows.out"})
    std::remove((std::string(dir) + name).c_str());
  std::remove("superlink_flows.out");
  // rmdir removes only an empty folder, so the files in it go first.
  rmdir(dir);
}

}  // namespace

BENCHMARK(bm_superlink_solve)->UseRealTime()->Unit(benchmark::kMillisecond);

int main(int argc, char **argv) {
  return bench_main(argc, argv);
}
