// Memory bandwidth by a STREAM-like triad, a[i] = b[i] + s c[i], over arrays
// of 2^24 doubles (128 MiB each, far beyond the caches): bytes_per_second
// counts the 24 bytes per element that STREAM counts (two reads, one write).
// The bound that the memory puts on a streaming loop is its bytes per cell
// over this figure. The thread count is the one OpenMP is given
// (OMP_NUM_THREADS).
#include <benchmark/benchmark.h>
#include <omp.h>

#include <cstdlib>

#include "bench_main.h"
#include "core/core.h"

namespace {

constexpr long triad_size = 1L << 24;

void stream_triad(benchmark::State &bench) {
  const long n = triad_size;
  // The program's own allocator, so the triad streams pages like those the
  // sweeps stream.
  double *pa = nullptr;
  double *pb = nullptr;
  double *pc = nullptr;
  alloc_vector_named(&pa, static_cast<int>(n), "triad a");
  alloc_vector_named(&pb, static_cast<int>(n), "triad b");
  alloc_vector_named(&pc, static_cast<int>(n), "triad c");
  if (pa == nullptr || pb == nullptr || pc == nullptr) {
    bench.SkipWithError("no memory for the triad");
    free_vector(&pa);
    free_vector(&pb);
    free_vector(&pc);
    return;
  }
  // First touch by the threads that use the pages.
#pragma omp parallel for schedule(static) default(none) shared(pa, pb, pc) firstprivate(n)
  for (long i = 0; i < n; ++i) {
    pa[i] = 0.0;
    pb[i] = 1.0;
    pc[i] = 2.0;
  }
  const double s = 3.0;
  for (auto _ : bench) {
#pragma omp parallel for schedule(static) default(none) shared(pa, pb, pc) firstprivate(n, s)
    for (long i = 0; i < n; ++i) pa[i] = pb[i] + s * pc[i];
    benchmark::ClobberMemory();
  }
  bench.SetBytesProcessed(static_cast<long>(bench.iterations()) * n * 24);
  bench.counters["threads"] = omp_get_max_threads();
  free_vector(&pa);
  free_vector(&pb);
  free_vector(&pc);
}

}  // namespace

BENCHMARK(stream_triad)->Unit(benchmark::kMillisecond)->UseRealTime();

int main(int argc, char **argv) {
  return bench_main(argc, argv);
}
