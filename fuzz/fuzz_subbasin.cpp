// Sub-basin parameter file harness: the first input byte chooses the reader
// (Sacramento or conceptual groundwater), the rest is the file, read into a
// state of the example grid.
#include <cstdint>
#include <string>

#include "core/core.h"
#include "fuzz_support.h"
#include "fuzz_world.h"
#include "soil/soil.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  if (size < 1) return 0;
  fuzz::begin_input();
  auto s = fuzz::example_state();
  s->watershed_area = s->num_cells * s->cell_size * s->cell_size;
  guarded_file file;
  fuzz::open_input(file, "sub.dat",
                   std::string(reinterpret_cast<const char *>(data) + 1, size - 1));
  if (data[0] % 2 == 0)
    read_sacramento_input(file, *s);
  else
    read_conceptual_gw_input(file, *s);
  s.reset();
  fuzz::reset_process_state();
  return 0;
}
