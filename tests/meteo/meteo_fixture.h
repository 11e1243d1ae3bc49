// Small model states for the precipitation tests: a grid of rows x cols
// cells (all active unless a mask says otherwise), numbered row by row from
// the north-west, with the per-cell arrays the rain steps use.
#pragma once

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "model/model_state.h"
#include "test_support.h"

namespace meteo_test {

constexpr double day_seconds = 86400.0;

// Clears the one error record, so every test starts without a pending error.
inline void clear_errors() {
  global_error = error_record{};
  error_log = nullptr;
}

// True when the last failure printed its own explanation and stopped the run
// (code 4000 reported: flag set, code cleared by the report).
inline bool explained_stop() {
  return global_error.error_flag == 1 && global_error.code == 0;
}

// A grid whose west edge is 0 and north edge rows x size; `active` lists the
// active positions row by row (empty: all active).
inline std::unique_ptr<model_state> make_grid(int rows, int cols, double size,
                                              const std::vector<int> &active = {}) {
  auto s = std::make_unique<model_state>();
  s->mask_rows = s->map_rows = rows;
  s->mask_cols = s->map_cols = cols;
  s->cell_size = size;
  s->map_west = 0.0;
  s->map_north = rows * size;
  alloc_int_matrix_named(&s->mask, rows + 1, cols + 1, "mask");
  int n = 0;
  for (int r = 1; r <= rows; r++)
    for (int c = 1; c <= cols; c++)
      if (active.empty() || active[(r - 1) * cols + (c - 1)]) s->mask[r][c] = ++n;
  s->num_cells = n;
  alloc_vector_named(&s->ov_depth, n, "ov_depth");
  alloc_vector_named(&s->cell_rain_rate, n, "cell_rain_rate");
  alloc_vector_named(&s->ov_work, n, "ov_work");
  s->time_eps = 1.1574074074074074e-7;
  return s;
}

// Julian date of a whole minute.
inline double jd(int year, int month, int day, int hour, int minute) {
  return julian_date(year, month, day, hour, minute, 0.0);
}

// Writes the event file and makes it the state's open event file, with one
// event due at `start`.
inline void use_event_file(model_state &s, const std::string &text, double start, int events = 1) {
  s.raingage_file.close();
  tolva_test::write_file("rain.gag", text);
  ASSERT_TRUE(s.raingage_file.open("rain.gag", "r"));
  copy_text(s.precip_path, "rain.gag");
  s.precip_from_file = 1;
  free_vector(&s.event_time_table);
  alloc_vector_named(&s.event_time_table, events, "event_time_table");
  s.event_time_table[0] = start;
  s.num_events = events;
  s.sim_time = start;
}

// The name table of radar file lists, as the precipitation set-up makes it.
inline void make_radar_name_table(model_state &s) {
  alloc_char_matrix_named(max_radar_periods, radar_name_size - 1, &s.radar_filenames,
                          "radar_filenames");
}

// Runs the rain steps over the time loop in the driver's order, from `start`
// for `steps` steps of dt seconds. The event start restarts the overland
// clock (first routing one step after the start), as the event start step does.
inline void run_rain_steps(model_state &s, double start, double dt, int steps) {
  s.dt_seconds = dt;
  s.dt_days = dt / day_seconds;
  s.ov_last_time = start - s.dt_days;
  s.ov_next_time = start;
  for (int k = 0; k <= steps && !global_error.error_flag; k++) {
    s.step_count = k;
    s.sim_time = start + k * s.dt_days;
    const int begun = s.precip_events_begun;
    begin_precip_event(s);
    if (s.precip_events_begun != begun) {
      s.ov_last_time = s.sim_time;
      s.ov_next_time = s.sim_time + s.dt_days;
    }
    update_precip(s);
    apply_rainfall(s);
    if (std::fabs(s.ov_next_time - s.sim_time) < s.time_eps) {
      s.ov_last_time = s.sim_time;
      s.ov_next_time = s.sim_time + s.dt_days;
    }
  }
}

}  // namespace meteo_test
