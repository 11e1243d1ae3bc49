// Mapping-table harness: the input is a mapping-table file and, after part
// marks, its two index maps "soils.idx" and "landuse.idx" (the names the
// example's table declares); every plain table is checked, read and spread
// over the cells of examples/watershed, with the series index table.
#include <array>
#include <cstdint>
#include <vector>

#include "core/core.h"
#include "fuzz_support.h"
#include "fuzz_world.h"
#include "input/input.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  fuzz::begin_input();
  const auto parts = fuzz::split_parts(data, size, 3);
  fuzz::write_file("tables.cmt", parts[0]);
  fuzz::write_file("soils.idx", parts.size() > 1 ? parts[1] : fuzz::example_file("soils.idx"));
  fuzz::write_file("landuse.idx", parts.size() > 2 ? parts[2] : fuzz::example_file("landuse.idx"));
  auto s = fuzz::example_state();
  const index_map_context ctx = make_index_map_context(*s);
  check_mapping_tables("tables.cmt", s->table_present, 1);
  global_error = error_record{};
  read_time_series_index("tables.cmt");
  std::vector<std::vector<double>> columns(max_table_columns,
                                           std::vector<double>(s->num_cells + 1, 0.0));
  table_destinations dest{};
  for (int i = 0; i < max_table_columns; i++) dest[i] = columns[i].data();
  for (int code = 1; code <= table_type_count; code++) {
    if (value_columns_per_type[code] <= 0) continue;
    global_error = error_record{};
    read_mapping_table(1, "tables.cmt", code, dest, ctx);
  }
  s.reset();
  fuzz::reset_process_state();
  return 0;
}
