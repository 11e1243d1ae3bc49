// Grid-stream harness: the input is the grid-stream file of the example's
// channel network, set up on the grid of examples/watershed.
#include <cstdint>
#include <string>

#include "fuzz_support.h"
#include "fuzz_world.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  fuzz::begin_input();
  auto s = fuzz::example_state();
  fuzz::setup_example_channels(*s, fuzz::example_file("streams.chn"),
                               std::string(reinterpret_cast<const char *>(data), size));
  s.reset();
  fuzz::reset_process_state();
  return 0;
}
