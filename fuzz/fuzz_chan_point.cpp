// Channel point-source harness: the input is a channel point-source file, set
// up on the example's channel network and read over its timed changes.
#include <cstdint>
#include <string>

#include "channel/channel.h"
#include "core/core.h"
#include "fuzz_support.h"
#include "fuzz_world.h"

namespace {
constexpr int max_changes_read = 200;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  fuzz::begin_input();
  auto s = fuzz::example_state();
  if (fuzz::setup_example_channels(*s, fuzz::example_file("streams.chn"),
                                   fuzz::example_file("streams.gst"))) {
    s->sim_time = julian_date(2024, 6, 14, 12, 0, 0.0);
    fuzz::write_file("points.txt", std::string(reinterpret_cast<const char *>(data), size));
    setup_chan_point_input(*s, "points.txt");
    for (int k = 0; k < max_changes_read && s->chan_point_on && global_error.error_flag == 0; k++) {
      if (!(s->next_point_time > s->sim_time)) break;
      s->sim_time = s->next_point_time;
      read_chan_point_step(*s);
    }
  }
  s.reset();
  fuzz::reset_process_state();
  return 0;
}
