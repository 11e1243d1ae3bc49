// Threads and instructions of the parallel loops: adopt_wait_policy, which
// makes waiting threads sleep instead of spin unless the environment chose
// otherwise, loop_threads, the team size that fits a loop's work, and
// wide_instructions, the widest instruction set the processor gives them.
#include "core/core.h"

#include <omp.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>

namespace {

constexpr const char *policy_variables[] = {"OMP_WAIT_POLICY", "GOMP_SPINCOUNT", "KMP_BLOCKTIME"};

}  // namespace

long loop_grain_override = 0;

void adopt_wait_policy(char **argv) {
  if (argv == nullptr || argv[0] == nullptr) return;
  for (const char *name : policy_variables)
    if (std::getenv(name) != nullptr) return;
  // Set before the new start, so a failed start cannot repeat itself.
  if (setenv("OMP_WAIT_POLICY", "PASSIVE", 1) != 0) return;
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
