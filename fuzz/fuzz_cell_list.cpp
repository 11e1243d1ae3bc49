// Overland pump and point-source file harness: the first input byte chooses
// the file kind, the rest is the file (and, after a part mark, a time-series
// file whose series the entries may name), read on the grid of
// examples/watershed.
#include <cstdint>

#include "core/core.h"
#include "fuzz_support.h"
#include "fuzz_world.h"
#include "overland/overland.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  if (size < 1) return 0;
  fuzz::begin_input();
  const auto parts = fuzz::split_parts(data + 1, size - 1, 2);
  if (parts.size() > 1) {
    fuzz::write_file("series.ts", parts[1]);
    read_time_series_file("series.ts");
    global_error = error_record{};
  }
  fuzz::write_file("cells.txt", parts[0]);
  auto s = fuzz::example_state();
  if (data[0] % 2 == 0)
    read_ov_pump_file(*s, "cells.txt");
  else
    read_ov_point_source_file(*s, "cells.txt");
  s.reset();
  fuzz::reset_process_state();
  return 0;
}
