// Precipitation event file harness: every event block of the input is read
// into a state on the grid of examples/watershed, with the radar name table
// of a run.
#include <cstdint>
#include <string>

#include "core/core.h"
#include "fuzz_support.h"
#include "fuzz_world.h"
#include "meteo/meteo.h"

namespace {
constexpr int max_events_read = 64;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  fuzz::begin_input();
  auto s = fuzz::example_state();
  alloc_char_matrix_named(max_radar_periods, radar_name_size - 1, &s->radar_filenames,
                          "radar_filenames");
  guarded_file file;
  fuzz::open_input(file, "storm.gag", std::string(reinterpret_cast<const char *>(data), size));
  for (int e = 0; e < max_events_read && global_error.error_flag == 0; e++)
    if (read_precip_event(*s, file, s->radar_filenames) != 1) break;
  s.reset();
  fuzz::reset_process_state();
  return 0;
}
