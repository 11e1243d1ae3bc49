// The entry of every benchmark: the wait policy of the program, the thread
// count that OpenMP is given (OMP_NUM_THREADS; the run frame sets one thread
// per processor before main) and the benchmark library's own arguments.
#pragma once

#include <benchmark/benchmark.h>
#include <omp.h>

#include <cstdlib>

#include "core/core.h"

inline int bench_main(int argc, char **argv) {
  adopt_wait_policy(argv);
  if (const char *threads = std::getenv("OMP_NUM_THREADS")) {
    const int count = std::atoi(threads);
    if (count > 0) omp_set_num_threads(count);
  }
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
