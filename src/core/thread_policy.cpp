// Threads and instructions of the parallel loops: adopt_wait_policy, which
// makes waiting threads poll briefly before they sleep on an idle machine
// and sleep at once on a busy one, unless the environment chose otherwise
// (running_processes, wait_setting_for), loop_threads, the team size that
// fits a loop's work, and wide_instructions, the widest instruction set the
// processor gives them.
#include "core/core.h"

#include <omp.h>
#include <sched.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <vector>

namespace {

constexpr const char *policy_variables[] = {"OMP_WAIT_POLICY", "GOMP_SPINCOUNT", "KMP_BLOCKTIME"};

// Polls of a waiting thread of the GNU runtime before it sleeps on an idle
// machine: about a third of a millisecond on current processors. Waking a
// sleeping team costs more than the serial work between most loops of a time
// step, so threads that slept at once made a 10^6-cell run a fifth slower
// there. With other processes running, polling threads hold the cores the
// working ones need (a 15-thread overland sweep beside four busy processes
// fell below its 8-thread rate), so there they sleep at once.
constexpr const char *idle_spins = "10000";
constexpr int most_others_idle = 1;  // other running processes of an idle machine

// Looks at the running processes this many times, a millisecond apart: a
// process that keeps a core busy is running at each look, a short one not.
constexpr int running_looks = 3;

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

namespace {

// The fewest processes running besides this one over the looks; -1 when the
// system does not tell.
int others_running() {
  int fewest = -1;
  for (int look = 0; look < running_looks; look++) {
    if (look > 0) usleep(1000);
    const int running = running_processes("/proc/stat");
    if (running < 1) return -1;
    fewest = look == 0 ? running - 1 : std::min(fewest, running - 1);
  }
  return fewest;
}

}  // namespace

int running_processes(const char *stat_path) {
  guarded_file f;
  if (!f.open(stat_path, "r")) return -1;
  char line[256];
  while (read_line(line, f, static_cast<int>(sizeof line))) {
    int n = -1;
    if (std::sscanf(line, "procs_running %d", &n) == 1) return n >= 1 ? n : -1;
  }
  return -1;
}

wait_setting wait_setting_for(int others) {
  if (others >= 0 && others <= most_others_idle) return {"GOMP_SPINCOUNT", idle_spins};
  return {"OMP_WAIT_POLICY", "PASSIVE"};
}

void adopt_wait_policy(char **argv) {
  if (argv == nullptr || argv[0] == nullptr) return;
  for (const char *name : policy_variables)
    if (std::getenv(name) != nullptr) return;
  const wait_setting chosen = wait_setting_for(others_running());
  // Set before the new start, so a failed start cannot repeat itself. The
  // LLVM runtime's threads sleep at once either way.
  if (setenv(chosen.name, chosen.value, 1) != 0 || setenv("KMP_BLOCKTIME", "0", 1) != 0) return;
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
