// Stream mapping-table harness: the input is a stream mapping-table file and,
// after a part mark, the STREAM_MAP file "streams.map" it declares; every
// stream table is checked and read over a network of three links, and the
// map is read in both of its forms.
#include <cstdint>
#include <vector>

#include "core/core.h"
#include "fuzz_support.h"
#include "input/input.h"

namespace {

constexpr int links = 3;
constexpr int max_nodes = 4;
const int nodes_per_link[links + 1] = {0, 2, 4, 3};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  fuzz::begin_input();
  const auto parts = fuzz::split_parts(data, size, 2);
  fuzz::write_file("stream.cmt", parts[0]);
  if (parts.size() > 1) fuzz::write_file("streams.map", parts[1]);
  int present[num_stream_tables + 1] = {};
  check_stream_mapping_table_file("stream.cmt", present, 1);
  std::vector<std::vector<double>> columns(max_stream_columns,
                                           std::vector<double>((links + 1) * (max_nodes + 1), 0.0));
  stream_destinations dest{};
  for (int i = 0; i < max_stream_columns; i++) dest[i] = columns[i].data();
  for (int code = 1; code <= num_stream_tables; code++) {
    global_error = error_record{};
    read_stream_mapping_table("stream.cmt", code, dest, links, max_nodes, nodes_per_link);
  }
  int **grid = nullptr;
  alloc_int_matrix_named(&grid, max_nodes + 1, links + 1, "grid");
  read_stream_map_file("streams.map", links, max_nodes, nodes_per_link, grid, nullptr, 0);
  read_stream_map_file("streams.map", links, max_nodes, nodes_per_link, nullptr, columns[0].data(),
                       2);
  free_matrix(&grid);
  fuzz::reset_process_state();
  return 0;
}
