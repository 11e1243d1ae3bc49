// Aquatic environment file harness: the input is the nutrient module's
// aquatic environment file and, after a part mark, the overland ID map
// "ids.asc" its OV_MAP line names in the seeds (without one, the example's
// soil index map), read on the grid of examples/watershed.
#include <cstdint>
#include <cstdio>

#include "core/core.h"
#include "fuzz_support.h"
#include "fuzz_world.h"
#include "transport/transport.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  fuzz::begin_input();
  const auto parts = fuzz::split_parts(data, size, 2);
  fuzz::write_file("aq.env", parts[0]);
  fuzz::write_file("ids.asc", parts.size() > 1 ? parts[1] : fuzz::example_file("soils.idx"));
  auto s = fuzz::example_state();
  {
    vqt_aquatic_env env;
    std::snprintf(env.aq_env_file, sizeof env.aq_env_file, "aq.env");
    read_aquatic_env_file(env, *s);
  }
  s.reset();
  fuzz::reset_process_state();
  return 0;
}
