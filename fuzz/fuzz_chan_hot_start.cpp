// Channel hot-start and location-list harness: the first input byte chooses
// the file (hot start, hydrograph, groundwater flux, cell, sediment,
// superjunction or superlink node locations), the rest is the file, read by
// the channel set-up of the example's network.
#include <cstdint>
#include <string>

#include "fuzz_support.h"
#include "fuzz_world.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  if (size < 1) return 0;
  fuzz::begin_input();
  auto s = fuzz::example_state();
  guarded_file *files[] = {&s->chan_hotstart_file,  &s->hyd_location_file, &s->gwflux_location_file,
                           &s->cell_location_file,  &s->sed_location_file, &s->sjunc_location_file,
                           &s->slnode_location_file};
  const size_t chosen = data[0] % (sizeof(files) / sizeof(files[0]));
  if (files[chosen] == &s->sed_location_file) {
    s->chan_in.sediment_on = 1;
    s->sed_location_out_file.open("sed_out.txt", "w");
  }
  fuzz::open_input(*files[chosen], "list.txt",
                   std::string(reinterpret_cast<const char *>(data) + 1, size - 1));
  fuzz::setup_example_channels(*s, fuzz::example_file("streams.chn"),
                               fuzz::example_file("streams.gst"));
  s.reset();
  fuzz::reset_process_state();
  return 0;
}
