// Threads of the parallel loops: adopt_wait_policy, which makes waiting
// threads sleep instead of spin unless the environment chose otherwise, and
// loop_threads, the team size that fits a loop's work.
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
