// Radar grid harness: the input is a radar grid file, mapped onto the cells of
// examples/watershed and read as a period's precipitation.
#include <cstdint>
#include <string>

#include "core/core.h"
#include "fuzz_support.h"
#include "fuzz_world.h"
#include "meteo/meteo.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  fuzz::begin_input();
  auto s = fuzz::example_state();
  radar_grid &r = s->radar;
  r.model_rows = s->grid_rows;
  r.model_cols = s->grid_cols;
  r.model_west = s->map_west;
  r.model_north = s->map_north;
  r.model_cell_size = s->cell_size;
  r.cell_rain = s->cell_rain_rate;
  r.cell_count = s->num_cells;
  fuzz::write_file("radar.asc", std::string(reinterpret_cast<const char *>(data), size));
  if (map_radar_cells("radar.asc", r, s->mask) == 0 && read_radar_grid("radar.asc", r) == 0)
    apply_radar_precip(r);
  s.reset();
  fuzz::reset_process_state();
  return 0;
}
