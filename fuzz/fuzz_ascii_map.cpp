// ASCII raster map harness: the first input byte chooses the mode (real,
// mask, second real, index, header only, or the size check that comes before
// the watershed grid is allocated), the rest is the map, read against the
// grid of examples/watershed.
#include <cstdint>
#include <string>
#include <vector>

#include "core/core.h"
#include "fuzz_support.h"
#include "fuzz_world.h"
#include "input/input.h"
#include "input/map_reading.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  if (size < 1) return 0;
  fuzz::begin_input();
  const int mode = data[0] % 6;
  auto s = fuzz::example_state();
  guarded_file file;
  fuzz::open_input(file, "map.asc",
                   std::string(reinterpret_cast<const char *>(data) + 1, size - 1));
  std::vector<double> a(static_cast<size_t>(s->num_cells) + 1), b(a.size());
  std::vector<int> ids(a.size());
  int **dest = nullptr;
  alloc_int_matrix_named(&dest, s->grid_rows + 1, s->grid_cols + 1, "dest");
  double n, so, e, w;
  int rows, cols;
  if (mode == 5) {
    map_size_fits(file, "map.asc", s->grid_rows, s->grid_cols);
  } else {
    static const int modes[] = {map_real, map_mask, map_real_b, map_index, 0};
    read_ascii_map(file, "map.asc", modes[mode], n, so, e, w, rows, cols,
                   modes[mode] == map_mask ? dest : s->mask, a.data(), b.data(), ids.data(),
                   s->grid_rows, s->grid_cols, data[0] & 0x80 ? 1 : 0);
  }
  free_matrix(&dest);
  fuzz::reset_process_state();
  return 0;
}
