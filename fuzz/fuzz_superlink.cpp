// Superlink harness: the input is a superlink (storm-sewer) file and, after
// a part mark, a grid-pipe file, set up as a run with pipes sets them up on
// the grid of examples/watershed.
#include <cstdint>

#include "channel/channel.h"
#include "core/core.h"
#include "fuzz_support.h"
#include "fuzz_world.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  fuzz::begin_input();
  const auto parts = fuzz::split_parts(data, size, 2);
  auto s = fuzz::example_state();
  fuzz::write_file("net.sl", parts[0]);
  copy_text(s->storm_sewer_path, "net.sl");
  if (parts.size() > 1) {
    fuzz::write_file("net.gpi", parts[1]);
    copy_text(s->grid_pipe_path, "net.gpi");
  }
  s->superlink_on = 1;
  alloc_vector_named(&s->ov_qx, s->num_cells, "ov_qx");
  alloc_vector_named(&s->ov_qy, s->num_cells, "ov_qy");
  setup_superlink_pipes(*s);
  s.reset();
  fuzz::reset_process_state();
  return 0;
}
