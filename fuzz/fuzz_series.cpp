// Series and replacement file harness: the first input byte chooses the
// reader (time series, elevation series, replacement list, or a list and,
// after a part mark, its value file), the rest is the file.
#include <cstdint>
#include <string>

#include "core/core.h"
#include "fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  if (size < 1) return 0;
  fuzz::begin_input();
  const auto parts = fuzz::split_parts(data + 1, size - 1, 2);
  fuzz::write_file("in.txt", parts[0]);
  switch (data[0] % 4) {
    case 0:
      read_time_series_file("in.txt");
      if (time_series_list != nullptr) ts_value(2460476.0, time_series_list);
      break;
    case 1:
      read_elev_series_file("in.txt");
      if (elev_series_list != nullptr) es_value(100.0, elev_series_list);
      break;
    case 2:
      read_replace_params("in.txt");
      break;
    default:
      if (read_replace_params("in.txt") >= 0 && parts.size() > 1) {
        fuzz::write_file("values.txt", parts[1]);
        read_replace_values("values.txt");
      }
      break;
  }
  fuzz::reset_process_state();
  return 0;
}
