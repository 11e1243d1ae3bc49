// Project-file harness: the input is a project file (and, after a part mark,
// the time-series file "series.ts" that its cards may name), read by
// read_project_file and find_project_path into fresh card records.
#include <cstdint>
#include <memory>

#include "core/core.h"
#include "fuzz_support.h"
#include "input/input.h"

namespace {

struct card_records {
  run_params params;
  grid_time_params grid_time;
  precip_params precip;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  fuzz::begin_input();
  const auto parts = fuzz::split_parts(data, size, 2);
  const std::string path = fuzz::write_file("run.prj", parts[0]);
  if (parts.size() > 1) fuzz::write_file("series.ts", parts[1]);
  auto records = std::make_unique<card_records>();
  read_project_file("run.prj", records->params, records->grid_time, records->precip, 0);
  global_error = error_record{};
  find_project_path(path.c_str());
  fuzz::reset_process_state();
  return 0;
}
