// What a parallel loop costs and what the machine gives: the fork and join of
// an empty parallel region, a barrier inside one (the runtime's, and the
// channel routing region's own route_barrier), and a compute-only loop
// (10^6 square roots per thread and pass) whose rate over the one-thread rate
// is the number of cores the threads actually get. The per-thread work that
// the loops of the program ask for before they take another thread is set
// from the first two against the cost of their cells. The thread count is the
// one OpenMP is given (OMP_NUM_THREADS).
#include <benchmark/benchmark.h>
#include <omp.h>

#include <cmath>

#include "bench_main.h"
#include "channel/chan_routing.h"

namespace {

constexpr int work_per_thread = 1000000;

void fork_join(benchmark::State &bench) {
  int sink = 0;
  for (auto _ : bench) {
#pragma omp parallel default(none) shared(sink)
    {
      if (omp_get_thread_num() == 0) sink += 1;
    }
  }
  benchmark::DoNotOptimize(sink);
  bench.counters["threads"] = omp_get_max_threads();
}

void barrier(benchmark::State &bench) {
  const long rounds = 1000;
  for (auto _ : bench) {
#pragma omp parallel default(none) firstprivate(rounds)
    for (long r = 0; r < rounds; ++r) {
#pragma omp barrier
    }
  }
  bench.counters["per_barrier_ns"] =
      benchmark::Counter(static_cast<double>(bench.iterations()) * rounds,
                         benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
  bench.counters["threads"] = omp_get_max_threads();
}

// The routing region's barrier, with every thread arriving at once: its own
// cost, what a sub-step pays at each meeting besides the wait for the last.
void region_barrier(benchmark::State &bench) {
  const long rounds = 1000;
  route_barrier meet;
  for (auto _ : bench) {
#pragma omp parallel default(none) shared(meet) firstprivate(rounds)
    for (long r = 0; r < rounds; ++r) meet.wait();
  }
  bench.counters["per_barrier_ns"] =
      benchmark::Counter(static_cast<double>(bench.iterations()) * rounds,
                         benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
  bench.counters["threads"] = omp_get_max_threads();
}

void compute_only(benchmark::State &bench) {
  const int threads = omp_get_max_threads();
  const long n = static_cast<long>(work_per_thread) * threads;
  double sum = 0.0;
  for (auto _ : bench) {
#pragma omp parallel for schedule(static) default(none) firstprivate(n) reduction(+ : sum)
    for (long i = 0; i < n; ++i) sum += std::sqrt(static_cast<double>(i) + 0.5);
  }
  benchmark::DoNotOptimize(sum);
  bench.counters["roots"] =
      benchmark::Counter(static_cast<double>(bench.iterations()) * n, benchmark::Counter::kIsRate);
  bench.counters["threads"] = threads;
}

}  // namespace

BENCHMARK(fork_join)->UseRealTime();
BENCHMARK(barrier)->UseRealTime();
BENCHMARK(region_barrier)->UseRealTime();
BENCHMARK(compute_only)->UseRealTime()->Unit(benchmark::kMillisecond);

int main(int argc, char **argv) {
  return bench_main(argc, argv);
}
