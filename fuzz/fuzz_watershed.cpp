// Whole-project harness: examples/watershed with one of its files replaced by
// the input runs through run_model in the process for a few time steps, so
// the set-up and the first steps see every mutation. The first input byte
// chooses the file; the rest is its new content.
#include <cstdint>
#include <string>
#include <vector>

#include "core/core.h"
#include "driver/driver.h"
#include "fuzz_support.h"
#include "fuzz_world.h"

namespace {

constexpr int steps_per_input = 3;
// A mutated time step can make those steps long: the model time is bounded
// too (the seeds' steps are 10 to 120 s).
constexpr double time_per_input = 360.0;  // s

const char *const project_files[] = {"watershed.prj", "mask.asc",    "elev.asc",
                                     "tables.cmt",    "soils.idx",   "landuse.idx",
                                     "storm.gag",     "streams.chn", "streams.gst"};
constexpr size_t file_count = sizeof(project_files) / sizeof(project_files[0]);

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  if (size < 1) return 0;
  const size_t chosen = data[0] % file_count;
  fuzz::begin_input();
  for (size_t i = 0; i < file_count; ++i)
    fuzz::write_file(project_files[i],
                     i == chosen ? std::string(reinterpret_cast<const char *>(data) + 1, size - 1)
                                 : fuzz::example_file(project_files[i]));
  global_run_control.step_limit = steps_per_input;
  global_run_control.time_limit = time_per_input;
  run_model("watershed.prj", nullptr, nullptr);
  global_run_control.step_limit = 0;
  global_run_control.time_limit = 0.0;
  fuzz::reset_process_state();
  return 0;
}
