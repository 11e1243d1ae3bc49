// The event line of a calibration run on sediment: write_sediment_calibration_line
// writes the event's peak rate (m3/s) and volume (m3) of fine sediment
// through the outlet, and those of every sediment location, to the
// optimisation output file and keeps them in the calibration record.
#include "output/output.h"

#include <cstdio>

#include "model/model_state.h"

void write_sediment_calibration_line(model_state &s) {
  std::FILE *out = s.optim_output_file.file;
  if (out == nullptr) return;
  const chan_sed_arrays &a = s.chan_sed;
  const double peak = a.event_wash_rate_max;
  const double volume = a.event_wash_outlet != nullptr ? a.event_wash_outlet[0] : 0.0;
  std::fprintf(out, "%d %9.6lf %13.3lf", s.event_number, peak, volume);
  const bool locations =
      s.run_params.in_sed_loc_given && s.optim_peaks != nullptr && s.optim_volumes != nullptr;
  const int count = locations ? s.chan.num_sed_locations : 0;
  for (int j = 1; j <= count; ++j)
    std::fprintf(out, "%9.6lf %13.3lf", s.optim_peaks[j], s.optim_volumes[j]);
  std::fprintf(out, "\n");
  std::fflush(out);
  calib_results *c = s.calib;
  if (c == nullptr || s.event_number < 1 || s.event_number > c->num_values) return;
  const int index = (s.event_number - 1) * c->num_locations + 1;
  if (c->peak_series != nullptr) c->peak_series[index] = peak;
  if (c->volume_series != nullptr) c->volume_series[index] = volume;
  for (int j = 1; j <= count && j < c->num_locations; ++j) {
    if (c->peak_series != nullptr) c->peak_series[index + j] = s.optim_peaks[j];
    if (c->volume_series != nullptr) c->volume_series[index + j] = s.optim_volumes[j];
    if (c->location_peaks != nullptr) c->location_peaks[j] = s.optim_peaks[j];
    if (c->location_volumes != nullptr) c->location_volumes[j] = s.optim_volumes[j];
  }
}
