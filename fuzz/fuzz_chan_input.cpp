// Channel input harness: the input is a channel input file (and, after a part
// mark, a grid-stream file; without one the example's), set up as a run with
// explicit routing sets it up, on the grid of examples/watershed.
#include <cstdint>

#include "fuzz_support.h"
#include "fuzz_world.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  fuzz::begin_input();
  const auto parts = fuzz::split_parts(data, size, 2);
  auto s = fuzz::example_state();
  fuzz::setup_example_channels(*s, parts[0],
                               parts.size() > 1 ? parts[1] : fuzz::example_file("streams.gst"));
  s.reset();
  fuzz::reset_process_state();
  return 0;
}
