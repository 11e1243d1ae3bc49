// Threads and instructions of the parallel loops: adopt_wait_policy, which
// makes waiting threads sleep instead of spin unless the environment chose
// otherwise, loop_threads, the team size that fits a loop's work, and
// wide_instructions, the widest instruction set the processor gives them.
#include "core/core.h"

#include <omp.h>
#include <sched.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <vector>

namespace {

constexpr const char *policy_variables[] = {"OMP_WAIT_POLICY", "GOMP_SPINCOUNT", "KMP_BLOCKTIME"};

// Where the environment asks for bound threads, the runtime has bound this
// thread to the first place before the program began, and a new start
// would inherit that one place and put every thread on it. The places
// together are the processors the program was started on: this thread gets
// them back. Left as it is when a place cannot be read.
void unbind_for_new_start() {
#if defined(__linux__)
  if (omp_get_proc_bind() == omp_proc_bind_false) return;
  const int places = omp_get_num_places();
  if (places <= 0) return;
  cpu_set_t all;
  CPU_ZERO(&all);
  std::vector<int> ids;
  for (int p = 0; p < places; p++) {
    const int n = omp_get_place_num_procs(p);
    if (n <= 0) return;
    ids.assign(static_cast<std::size_t>(n), -1);
    omp_get_place_proc_ids(p, ids.data());
    for (const int id : ids) {
      if (id < 0 || id >= CPU_SETSIZE) return;
      CPU_SET(id, &all);
    }
  }
  sched_setaffinity(0, sizeof(all), &all);
#endif
}

}  // namespace

long loop_grain_override = 0;

void adopt_wait_policy(char **argv) {
  if (argv == nullptr || argv[0] == nullptr) return;
  for (const char *name : policy_variables)
    if (std::getenv(name) != nullptr) return;
  // Set before the new start, so a failed start cannot repeat itself.
  if (setenv("OMP_WAIT_POLICY", "PASSIVE", 1) != 0) return;
  unbind_for_new_start();
  execv("/proc/self/exe", argv);
  // No new start: this process goes on with the runtime's own policy.
}

int loop_threads(long items, long min_per_thread) {
  const long most = std::max(1, omp_get_max_threads());
  if (loop_grain_override > 0) min_per_thread = loop_grain_override;
  if (min_per_thread < 1) return static_cast<int>(most);
  return static_cast<int>(std::clamp(items / min_per_thread, 1L, most));
}

instruction_set wide_instructions() {
#if defined(__x86_64__)
  static const instruction_set widest = [] {
    __builtin_cpu_init();
#if !defined(__AVX512F__)
    if (__builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512dq") &&
        __builtin_cpu_supports("avx512vl"))
      return instruction_set::avx512;
#endif
#if !defined(__AVX2__)
    if (__builtin_cpu_supports("avx2")) return instruction_set::avx2;
#endif
    return instruction_set::base;
  }();
  if (base_instructions_only) return instruction_set::base;
  if (avx2_instructions_only && widest == instruction_set::avx512) return instruction_set::avx2;
  return widest;
#else
  return instruction_set::base;
#endif
}
