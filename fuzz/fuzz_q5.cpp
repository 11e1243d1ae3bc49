// Q5 coupling harness: the input is the segment map and, after a part mark,
// the link/node-to-segment file, set up as the segment fluxes of a run on
// the grid and channel network of examples/watershed.
#include <cstdint>

#include "core/core.h"
#include "fuzz_support.h"
#include "fuzz_world.h"
#include "input/input.h"
#include "output/output.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  fuzz::begin_input();
  const auto parts = fuzz::split_parts(data, size, 2);
  auto s = fuzz::example_state();
  if (fuzz::setup_example_channels(*s, fuzz::example_file("streams.chn"),
                                   fuzz::example_file("streams.gst"))) {
    const int n = s->num_cells;
    for (int **p : {&s->rightcon, &s->belowcon, &s->abovecon, &s->leftcon})
      alloc_ivector_named(p, n, "neighbours");
    build_active_cell_neighbors(s->grid_rows, s->grid_cols, s->rightcon, s->belowcon, s->abovecon,
                                s->leftcon, s->mask);
    run_params &p = s->run_params;
    fuzz::write_file("seg.asc", parts[0]);
    copy_text(p.q5_segment_map, "seg.asc");
    if (parts.size() > 1) {
      fuzz::write_file("pairs.txt", parts[1]);
      copy_text(p.q5_nodes_to_segs, "pairs.txt");
    }
    copy_text(p.q5_segment_fluxes, "fluxes.txt");
    q5_setup_segment_fluxes(*s);
  }
  s.reset();
  fuzz::reset_process_state();
  return 0;
}
