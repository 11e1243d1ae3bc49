// Hourly weather harness: the first input byte chooses the form (the ZAN
// table, SAMSON, Surface Airways, or gridded maps), the rest is the file
// (for gridded maps the list of map stems, and after a part mark the one
// raster every map of every stem is given); for the station forms a further
// part is the orographic temperature file. Hours are read as the set-up and
// the hourly step read them, on a state of the example grid.
#include <cstdint>
#include <string>

#include "core/core.h"
#include "fuzz_support.h"
#include "fuzz_world.h"
#include "meteo/meteo.h"

namespace {

constexpr int max_hours = 3000;
const char *const grid_suffixes[] = {"_Clod.asc", "_Prcp.asc", "_Pres.asc", "_RlHm.asc",
                                     "_Temp.asc", "_Drad.asc", "_Grad.asc", "_WndS.asc"};

// The orographic file, its three header lines read as the set-up reads them.
void use_orographic(model_state &s, const std::string &text) {
  if (!fuzz::open_input(s.orog_temp_file, "orog.txt", text)) return;
  char skip[line_buffer_size];
  for (int k = 0; k < 3; k++) read_line(skip, s.orog_temp_file, line_buffer_size);
  copy_text(s.hmet_orog_gages_path, "orog.txt");
  s.hmet_orog_on = 1;
  s.hmet_lapse_option = 1;
  s.grid_air_temperature.grow_fill(s.num_cells + 1, 0.0);
  s.hmet_gauge_elev = 250.0;
  s.hmet_orog_elev = 1250.0;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  if (size < 1) return 0;
  fuzz::begin_input();
  const int form = data[0] % 4;
  const auto parts = fuzz::split_parts(data + 1, size - 1, 3);
  auto s = fuzz::example_state();
  int model_state::*const flags[] = {&model_state::hmet_zan_on, &model_state::hmet_samson_on,
                                     &model_state::hmet_surfaways_on, &model_state::hmet_ascii_on};
  (*s).*flags[form] = 1;
  fuzz::open_input(s->hmet_input_file, "hmet.txt", parts[0]);
  copy_text(s->hmet_file_path, "hmet.txt");
  if (form == 3 && parts.size() > 1) {
    // Every stem of the list names the maps of one hour.
    size_t at = 0;
    for (int stems = 0; stems < 4 && at < parts[0].size(); stems++) {
      const size_t end = parts[0].find('\n', at);
      const std::string stem = parts[0].substr(at, end == std::string::npos ? end : end - at);
      at = end == std::string::npos ? parts[0].size() : end + 1;
      if (stem.empty() || stem.find('/') != std::string::npos || stem.size() > 64) continue;
      for (const char *suffix : grid_suffixes) fuzz::write_file(stem + suffix, parts[1]);
    }
  } else if (form < 3 && parts.size() > 1) {
    use_orographic(*s, parts[1]);
  }
  s->hmet_call_count = 1;
  if (read_hmet(*s) >= 0 && global_error.error_flag == 0)
    for (int h = 0; h < max_hours && global_error.error_flag == 0; h++) {
      s->hmet_call_count++;
      if (read_hmet(*s) < 0) break;
    }
  s.reset();
  fuzz::reset_process_state();
  return 0;
}
