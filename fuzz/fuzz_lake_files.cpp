// Lake, low-spot and layered-soil file harness: the first input byte chooses
// the reader, the rest is the file.
#include <cstdint>
#include <string>
#include <vector>

#include "core/core.h"
#include "fuzz_support.h"
#include "fuzz_world.h"
#include "input/input.h"
#include "overland/overland.h"
#include "soil/soil.h"

namespace {
constexpr int expected_lakes = 3;
}

// The first byte modulo 3 picks the reader, so 7 picks the low-spot one. A one-byte input is still
// run, as an empty file.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  if (size < 1) return 0;
  fuzz::begin_input();
  guarded_file file;
  fuzz::open_input(file, "in.txt", std::string(reinterpret_cast<const char *>(data) + 1, size - 1));
  switch (data[0] % 3) {
    case 0: {
      // One element more than the lakes, so that indices 1 to expected_lakes are all valid.
      std::vector<olake_record> lakes(expected_lakes + 1);
      read_lake_file(file, 1, expected_lakes, lakes.data());
      break;
    }
    case 1: {
      int count = 0;
      guarded_array<low_spot_record> spots;
      read_lowspot_file(file, "in.txt", count, spots, 50, 60);
      break;
    }
    default: {
      // The state lives only in this block, so it is destroyed before the process-wide state is
      // reset.
      auto s = fuzz::example_state();
      read_soil_layer_file(file, s->soil_layer_table);
      break;
    }
  }
  fuzz::reset_process_state();
  return 0;
}
