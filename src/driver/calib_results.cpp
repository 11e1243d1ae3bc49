// Calibration results record: alloc_calib_results sizes the record of a
// calibrating run during set-up, making one when the project file asked for
// calibration without a caller's record.
#include "driver/driver.h"

#include "model/model_state.h"

namespace {

constexpr double missing_value = -999.99;  // a value the run did not produce

void fill(double *values, int count, double value) {
  if (values == nullptr) return;
  for (int i = 0; i <= count; ++i) values[i] = value;
}

}  // namespace

void alloc_calib_results(model_state &s) {
  if (!s.calib_run) return;
  if (s.calib == nullptr) {
    s.calib = new calib_results{};
    s.calib_owned = 1;
  }
  calib_results &c = *s.calib;
  c.num_locations = (s.calib_sediment ? s.chan.num_sed_locations : s.chan.num_hyd_locations) + 1;
  // A uniform-rain run has its one event without an event table.
  c.num_values = s.num_events > 0 || !s.uniform_rain ? s.num_events : 1;

  free_vector(&c.location_peaks);
  free_vector(&c.location_volumes);
  alloc_vector_named(&c.location_peaks, c.num_locations, "location_peaks");
  alloc_vector_named(&c.location_volumes, c.num_locations, "location_volumes");

  // A record handed in again for the next trial still holds the last series.
  free_vector(&c.peak_series);
  free_vector(&c.volume_series);
  const int last = c.num_locations * c.num_values + 1;  // num_locations x num_values + 2 values
  alloc_vector_named(&c.peak_series, last, "peak_series");
  alloc_vector_named(&c.volume_series, last, "volume_series");
  // A run that ends early hands back missing values, never garbage.
  fill(c.peak_series, last, missing_value);
  fill(c.volume_series, last, missing_value);
}
