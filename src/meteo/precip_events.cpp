// Precipitation event start: the time-loop step that reads the next event of
// the event file when it is due and turns its values into intensities, mm/h,
// per gauge and period.
// Exports: begin_precip_event.
#include "meteo/meteo.h"

#include <cmath>

#include "model/model_state.h"

namespace {

constexpr double rate_eps = 1e-16;               // mm/h; smaller intensities are negative
constexpr double long_period_seconds = 86400.0;  // a longer period draws a warning
constexpr double seconds_per_day = 86400.0;
constexpr int end_of_file_year = 1000;  // event year once the file has ended

bool console_on(const model_state &s) {
  return !s.super_quiet && s.optimiser_mode == 0;
}

double period_julian(const date_record &d) {
  return julian_date(d.year, d.month, d.day, d.hour, d.minute, 0.0);
}

void print_reading_notice(model_state &s) {
  std::FILE *summary = s.summary_file.file;
  if (s.zvn_event_mode) {
    if (console_on(s))
      std::printf("Searching through precip input file for ZVN event %d\n", s.zvn_event_number);
    return;
  }
  if (s.long_term) {
    if (console_on(s))
      std::printf("reading precip. data for event %3d from file: %s\n\n\n", s.event_number + 1,
                  s.precip_path);
    if (summary != nullptr)
      std::fprintf(summary, "---reading precip. data for event %3d from file: %s\n\n\n",
                   s.event_number + 1, s.precip_path);
  } else {
    if (console_on(s)) std::printf("reading precip data from file: %s\n\n\n", s.precip_path);
    if (summary != nullptr)
      std::fprintf(summary, "reading precip data from file: %s\n\n\n", s.precip_path);
  }
  if (summary != nullptr) std::fflush(summary);
}

// Reads the event block asked for; RATES events get one period more, whose
// start is the end of their last line.
int read_due_event(model_state &s) {
  int blocks = 1;
  if (s.zvn_event_mode)
    blocks = s.zvn_event_number;
  else if (s.hmet_start_mode && s.precip_events_begun == 0)
    blocks = s.event_number + 1;  // the run starts inside the event list
  int result = 0;
  for (int b = 0; b < blocks; b++) {
    result = read_precip_event(s, s.raingage_file, s.radar_filenames);
    if (result != 1) break;
    if (s.precip_rates) s.num_periods += 1;
  }
  return result;
}

void end_of_file_reached(model_state &s) {
  s.precip_event_state = 2;
  s.event_start_date.year = end_of_file_year;
  if (s.precip_events_begun == 0)
    echo_printf(
        "\n**********************************\n"
        "Data was not correctly read from the rainfall input file.\n"
        "Verify the file format.\n"
        "***********************************\n");
  if (s.long_term && !s.quiet)
    echo_printf(
        "Precip data for event %d was not found in file: %s\n"
        "TOLVA assumes this means all events have been simulated.\n"
        "Program terminating normally.\n",
        s.event_number + 1, s.precip_path);
}

// Intensity of one gauge over period p from the depths of lines p and p + 1;
// false after a reported failure.
bool depth_rate(model_state &s, int g, int p, double seconds, double *rate) {
  const double *row = s.gauge_period_rates.row(g);
  const double depth = s.precip_accum ? row[p + 1] - row[p] : row[p + 1];
  if (seconds > 0.0) {
    *rate = depth / (seconds / 3600.0);
    return true;
  }
  *rate = 0.0;
  if (depth == 0.0) return true;
  // Two lines with the same date leave the depth no time to fall in.
  raise_explained(
      "You have precipitation for gage %d in rain period %d, which has no length\n"
      "Check your rainfall inputs for event %d \n",
      g, p, s.event_number);
  return false;
}

// Gauge values to intensities, mm/h, in place; RATES values already are.
bool convert_to_intensities(model_state &s) {
  if (s.precip_radar != 1 && !s.precip_gages && !s.precip_accum) return true;
  for (int p = 1; p <= s.num_periods - 1; p++) {
    const double seconds =
        std::round((period_julian(s.period_dates[p + 1]) - period_julian(s.period_dates[p])) *
                   seconds_per_day);
    for (int g = 1; g <= s.num_gauges; g++) {
      double *row = s.gauge_period_rates.row(g);
      double rate = row[p + 1];  // RADAR lines hold the rate of the period ending at their date
      if (s.precip_radar != 1) {
        if (seconds > long_period_seconds)
          warn_printf("WARNING: you have a long delta t in your precip file\n");
        if (!depth_rate(s, g, p, seconds, &rate)) return false;
      }
      if (rate < -rate_eps) {
        raise_explained(
            "You have a negative precip value for gage %d, rain period %d\n"
            "Check your rainfall inputs for event %d \n",
            g, p, s.event_number);
        return false;
      }
      row[p] = rate;
    }
  }
  return true;
}

// The model grid the radar cells are mapped onto, when the set-up left it unset.
void set_radar_model_grid(model_state &s) {
  radar_grid &r = s.radar;
  r.model_cols = s.mask_cols;
  r.model_rows = s.mask_rows;
  r.model_west = s.map_west;
  r.model_north = s.map_north;
  r.model_cell_size = s.cell_size;
  r.cell_rain = s.cell_rain_rate;
  r.cell_count = s.num_cells;
}

// Event just read: its clocks, radar mapping and intensities.
void start_read_event(model_state &s) {
  s.event_start_date = s.period_dates[1];
  s.event_read_time = s.sim_time;
  const double start = period_julian(s.period_dates[1]);
  s.precip_next_period_time = start;
  // An event found late starts now, so the event start step still acts on it.
  s.event_due_time = s.sim_time - start > s.time_eps ? s.sim_time : start;
  s.event_number = s.zvn_event_mode ? s.zvn_event_number : s.event_number + 1;
  s.precip_event_state = 1;
  s.precip_period_index = 1;
  s.precip_line_count = s.precip_rates ? s.num_periods - 1 : s.num_periods;
  s.precip_events_begun += 1;
  if (s.precip_radar == 2) {
    if (s.radar_filenames == nullptr) {
      raise_explained("Error: no table of radar file names for the event entitled:\n   %s\n",
                      s.precip_event_title);
      return;
    }
    if (s.radar.cell_rain == nullptr) set_radar_model_grid(s);
    if (map_radar_cells(s.radar_filenames[0], s.radar, s.mask) < 0) return;
  }
  s.precip_convert = 1;
}

}  // namespace

void begin_precip_event(model_state &s) {
  if (s.precip_event_state != 0 || s.event_number >= s.num_events) return;
  const bool due =
      s.event_time_table != nullptr && s.sim_time > s.event_time_table[s.event_number] - s.time_eps;
  if (!due && !s.zvn_event_mode) return;

  run_analyzers(s, 2);
  if (s.long_term && s.events_finished < s.event_number && !s.hmet_start_mode) {
    s.event_finished = 1;
    finish_event(s);
  }
  s.raining = 1;
  s.event_active = 1;
  if (!s.precip_from_file) return;

  print_reading_notice(s);
  const int result = read_due_event(s);
  if (global_error.error_flag || global_error.code != 0) return;  // reported by the reader
  if (result < 0) {
    raise_explained(
        "Unexpected end of file in rain gauge data file.\n"
        "Check the format of the data file.\nProgram terminated.");
    return;
  }
  if (result == 0) {
    end_of_file_reached(s);
    return;
  }
  start_read_event(s);
  if (global_error.error_flag || global_error.code != 0) return;

  if (s.long_term) {
    const date_record &e = s.event_start_date;
    if (!check_gage_hmet_dates(s.hmet_year, s.hmet_month, s.hmet_day, s.hmet_hour, s.hmet_end_year,
                               s.hmet_end_month, s.hmet_end_day, s.hmet_end_hour, e.year, e.month,
                               e.day, e.hour)) {
      raise_explained("Error: TOLVA failed on date check for precip event %d\n", s.event_number);
      return;
    }
  }
  if (!s.precip_convert) return;
  if (!convert_to_intensities(s)) return;
  if (s.num_gauges > 1 && s.precip_thiessen) {
    if (s.nearest == nullptr) alloc_ivector_named(&s.nearest, s.num_cells, "nearest");
    if (s.nearest == nullptr) {
      raise_explained("Error: no nearest-gage table for %d cells\n", s.num_cells);
      return;
    }
    if (find_neighbor(s.num_gauges, s.mask, s.gauge_x, s.gauge_y, s.map_north, s.map_west,
                      s.nearest, s.cell_size, s.mask_rows, s.mask_cols) < 0)
      return;
  }
  s.precip_convert = 0;
}
