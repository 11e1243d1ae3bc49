// The event start marks every calibration location missing, however many
// hydrograph or sediment locations the channel set-up listed.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "driver/driver.h"
#include "model/model_state.h"

namespace {

constexpr double start_jd = 2451605.0;

// The clock stands exactly on the due time, so one init_event call passes the due test; time_eps
// is 0.01 s expressed in days.
std::unique_ptr<model_state> due_state() {
  auto s = std::make_unique<model_state>();
  s->time_eps = 1.1574074074074074e-7;
  s->sim_time = s->event_due_time = s->start_date_time = start_jd;
  s->ov_dt_seconds = 30.0;
  s->ov_dt_days = 30.0 / 86400.0;
  s->inf_next_time = start_jd + 1.0;
  s->total_minutes = 120;
  s->loop_iteration = 1;
  s->super_quiet = 1;
  return s;
}

TEST(event_start_locations_test, every_location_beyond_the_first_hundred_starts_missing) {
  struct row {
    const char *name;
    bool sediment;  // calibration on sediment locations
    int hyd, sed;   // location counts of the channel set-up
  };
  // Both counts lie above 100. The sediment row keeps just 3 hydrograph locations, so a reset that
  // used the hydrograph count would leave entries from 4 on at their old values and fail.
  const row rows[] = {{"150 hydrograph locations", false, 150, 0},
                      {"130 sediment locations", true, 3, 130}};
  for (const row &r : rows) {
    SCOPED_TRACE(r.name);
    auto s = due_state();
    s->calib_run = 1;
    s->in_hyd_location_out = 1;
    s->calib_sediment = r.sediment ? 1 : 0;
    s->chan_sediment_on = r.sediment ? 1 : 0;
    s->run_params.in_sed_loc_given = r.sediment ? 1 : 0;
    s->chan.num_hyd_locations = r.hyd;
    s->chan.num_sed_locations = r.sed;
    // The count that the chosen kind of calibration uses: 150 in the first row, 130 rather than 3
    // in the second.
    const int n = r.sediment ? r.sed : r.hyd;
    calib_results record{};
    // One entry more than the listed locations, 151 or 131, which gives the reset a slot past its
    // last index to leave untouched.
    record.num_locations = n + 1;
    alloc_vector_named(&record.location_peaks, n + 1, "location_peaks");
    alloc_vector_named(&record.location_volumes, n + 1, "location_volumes");
    // Sized as the calibration output sizes them: the largest of 100 and the counts.
    alloc_vector_named(&s->optim_peaks, n, "optim_peaks");
    alloc_vector_named(&s->optim_volumes, n, "optim_volumes");
    // Neither 4.0 nor 8.0 is a value the reset writes, so an entry it skips cannot pass the checks
    // below.
    for (int j = 1; j <= n + 1; ++j) record.location_peaks[j] = record.location_volumes[j] = 4.0;
    for (int j = 1; j <= n; ++j) s->optim_peaks[j] = s->optim_volumes[j] = 8.0;
    s->calib = &record;
    testing::internal::CaptureStdout();
    init_event(*s);
    testing::internal::GetCapturedStdout();
    for (int j = 1; j <= n; ++j) {
      ASSERT_EQ(s->optim_peaks[j], 0.0) << j;
      ASSERT_EQ(s->optim_volumes[j], 0.0) << j;
      ASSERT_EQ(record.location_peaks[j], -999.99) << j;
      ASSERT_EQ(record.location_volumes[j], -999.99) << j;
    }
    EXPECT_EQ(record.location_peaks[n + 1], 4.0) << "the spare slot is left alone";
    // The record is declared after the state and so is destroyed first; clearing the pointer keeps
    // the state's own clean-up away from it, and the two vectors are freed here instead.
    s->calib = nullptr;
    free_vector(&record.location_peaks);
    free_vector(&record.location_volumes);
  }
}

}  // namespace
