// Precipitation and hourly weather set-up before the time loop:
// setup_precip_input makes the first read of the hourly weather file of
// long-term runs (which fixes the dates of the data), opens the optimisation
// output of calibrating runs, counts the events of the precipitation event
// file with their start times, prepares the radar grid record and serves the
// host framework (its event summary, or the check that the event it asks for
// exists).
#include "input/input.h"

#include <algorithm>
#include <cstdio>
#include <vector>

#include "input/spatial_readers.h"
#include "meteo/meteo.h"
#include "model/model_state.h"

namespace {

constexpr int optim_value_count = 100;  // optimisation vector slots 1..100 at the least
constexpr char default_optim_name[] = "tolva_optim.out";
constexpr char zvn_summary_name[] = "exchange/ZVN_PRECIP.SUM";

bool failed() {
  return global_error.error_flag != 0;
}

// Console notices of the counting pass: only without "quiet".
bool count_notices(const model_state &s) {
  return !s.quiet && !s.super_quiet && s.optimiser_mode != 1;
}

bool zvn_summary_asked(const model_state &s) {
  return s.zvn_on && s.zvn_event_mode && s.zvn_event_number == 0;
}

void summary_text(model_state &s, const char *text, const char *value) {
  if (s.summary_file.is_open()) std::fprintf(s.summary_file.file, text, value);
}

// Header of the orographic temperature file: the second of its three lines
// holds the base gauge and the orographic station elevations.
void read_orographic_header(model_state &s) {
  guarded_file &f = s.orog_temp_file;
  std::vector<char> line(line_buffer_size);
  char word[token_size];
  bool ok = f.is_open();
  for (int k = 1; ok && k <= 3; k++) {
    ok = read_line(line.data(), f, line_buffer_size) != 0;
    if (ok && k == 2)
      ok = next_token(line.data(), word) && next_real(line.data(), &s.hmet_gauge_elev) == 1 &&
           next_token(line.data(), word) && next_real(line.data(), &s.hmet_orog_elev) == 1;
  }
  if (!ok) {
    raise_explained("Error: the header of the orographic temperature file %s does not read.\n",
                    s.hmet_orog_gages_path);
  } else if (s.hmet_orog_elev == s.hmet_gauge_elev) {
    // The lapse rate is measured between the two stations.
    raise_explained(
        "Error: the orographic temperature file %s gives its station the elevation of the base\n"
        "station (%g m); the lapse rate needs two elevations.\n",
        s.hmet_orog_gages_path, s.hmet_gauge_elev);
  }
}

void setup_hourly_weather(model_state &s) {
  s.hmet_missing_count = 0;
  s.hmet_call_count = 1;
  if (s.hmet_orog_on) {
    read_orographic_header(s);
    if (failed()) return;
  }
  guarded_array2d<double> &h = s.hmet_hourly_history;
  if (!h.resize_keep(2, hmet_history_hours, 0.0)) {
    raise_explained("Error: no memory for the hourly weather history.\n");
    return;
  }
  for (int r = 1; r <= 2; r++)
    if (double *row = h.row(r); row != nullptr && h.width >= hmet_history_hours)
      for (int c = 1; c <= hmet_history_hours; c++) row[c] = 0.0;
  if (read_hmet(s) < 0 || failed()) return;
  if (s.hmet_record_count < 1) {
    raise_explained("Error: the hourly weather file %s holds no hour.\n", s.hmet_file_path);
    return;
  }
  s.start_hhmm = s.hmet_hour * 100;
  s.start_yyyymmdd = s.hmet_year * 10000 + s.hmet_month * 100 + s.hmet_day;
  roll_hour_24(s.hmet_year, s.hmet_month, s.hmet_day, s.hmet_hour);
  roll_hour_24(s.hmet_end_year, s.hmet_end_month, s.hmet_end_day, s.hmet_end_hour);
  s.hmet_first_date = date_record{s.hmet_year, s.hmet_month, s.hmet_day, s.hmet_hour, 0, 0};
  if (s.hmet_year != s.hmet_end_year) s.one_year_data = 0;
}

bool open_optim_output(model_state &s) {
  const char *name = s.optimize_path[0] != '\0' ? s.optimize_path : default_optim_name;
  if (!s.optim_output_file.open(name, "w")) {
    std::fprintf(stderr, "Problem opening optimization output file named:%s for writing\n", name);
    raise_error(error_explained);
    report_error(global_error);
    return false;
  }
  // The routing keeps a peak and a volume for every hydrograph (or sediment)
  // location, however many the channel set-up listed.
  const int count =
      std::max({optim_value_count, s.chan.num_hyd_locations, s.chan.num_sed_locations});
  free_vector(&s.optim_peaks);
  free_vector(&s.optim_volumes);
  alloc_vector_named(&s.optim_peaks, count, "optim_peaks");
  alloc_vector_named(&s.optim_volumes, count, "optim_volumes");
  if (s.optim_peaks == nullptr || s.optim_volumes == nullptr) {
    raise_explained("Error: no memory for the optimization output values.\n");
    return false;
  }
  if (!s.super_quiet && !s.optimiser_mode)
    std::fprintf(stderr, "writing output for optimization to file %s\n", name);
  summary_text(s, "writing output for optimization to file %s\n", name);
  return true;
}

// The notice naming the precipitation file: on the console unless the run is
// quiet, always in the summary.
void print_source_notice(model_state &s) {
  const bool console = spatial_console(s) && !s.quiet;
  if (console) std::printf("using precipitation data from file: %s\n", s.precip_path);
  summary_text(s, "using precipitation data from file: %s\n", s.precip_path);
  if (!zvn_summary_asked(s)) return;
  const char *zvn = "\n\nReading precip file to write ZVN summary in file: ZVN_PRECIP.SUM\n";
  if (console) std::fputs(zvn, stdout);
  summary_text(s, "%s", zvn);
}

bool alloc_radar_names(model_state &s) {
  if (s.radar_filenames != nullptr) return true;
  alloc_char_matrix_named(max_radar_periods, radar_name_size - 1, &s.radar_filenames,
                          "radar_filenames");
  if (s.radar_filenames != nullptr) return true;
  raise_error(error_explained);
  report_error(global_error);
  return false;
}

// Reads every event of the file; false after a reported error. `starts`
// gets the Julian start of each event read.
bool count_events(model_state &s, std::vector<double> &starts, bool &radar_data) {
  guarded_file &file = s.raingage_file;
  if (!file.is_open()) {
    raise_explained("Error: the precipitation file %s is not open.\n", s.precip_path);
    return false;
  }
  date_record last;
  int result = 0;
  while ((result = read_precip_event(s, file, s.radar_filenames)) == 1) {
    s.event_start_date = s.period_dates[1];
    last = s.event_start_date;
    const date_record &d = s.event_start_date;
    starts.push_back(julian_date(d.year, d.month, d.day, d.hour, d.minute, 0.0));
    if (s.precip_radar == 2) {
      radar_data = true;
      if (!alloc_radar_names(s)) return false;
    }
  }
  if (failed() || global_error.code != 0) return false;
  if (result == -1) {
    raise_explained(
        "Unexpected end of file in rain gage data file.\n"
        "Check the format of the data file.\nProgram terminated."
        "Check rain event %d, event after %d %d %d \n",
        static_cast<int>(starts.size()) + 1, last.year, last.month, last.day);
    return false;
  }
  const int n = static_cast<int>(starts.size());
  if (count_notices(s)) {
    std::printf("End of precipitation input file reached.\n");
    if (s.zvn_on) {
      std::printf("Precip. file contains %d events.\n", n);
    } else if (s.long_term) {
      std::printf("Precip. file contains %d events\n", n);
    } else {
      std::printf("Precip. file contains %d events, simulating first event only\n", n);
      std::printf("because LONG_TERM project file card not set in project file.\n");
    }
  }
  // A file without events would start the run at no date at all.
  if (n == 0) {
    raise_explained("Error: the precipitation file %s holds no event.\n", s.precip_path);
    return false;
  }
  return true;
}

bool store_event_table(model_state &s, const std::vector<double> &starts) {
  const int n = static_cast<int>(starts.size());
  free_vector(&s.event_time_table);
  alloc_vector_named(&s.event_time_table, n, "event_time_table");
  if (s.event_time_table == nullptr) {
    raise_explained("Error: no memory for the start times of %d events.\n", n);
    return false;
  }
  for (int k = 0; k < n; k++) s.event_time_table[k] = starts[static_cast<std::size_t>(k)];
  s.num_events = s.long_term || s.zvn_on ? n : 1;
  return true;
}

bool setup_radar_record(model_state &s) {
  radar_grid &r = s.radar;
  r.model_cols = s.map_cols;
  r.model_rows = s.map_rows;
  r.model_west = s.map_west;
  r.model_north = s.map_north;
  r.model_cell_size = s.cell_size;
  r.cell_rain = s.cell_rain_rate;
  r.cell_count = s.num_cells;
  if (r.tolva_to_precip == nullptr)
    alloc_ivector_named(&r.tolva_to_precip, s.num_cells, "tolva_to_precip");
  if (r.tolva_to_precip != nullptr) return true;
  raise_error(error_explained);
  report_error(global_error);
  return false;
}

// The host's event summary: written, then the run stops with nothing simulated.
void write_zvn_summary(model_state &s) {
  std::FILE *f = s.zvn_precip_summary_file.file;
  std::fprintf(f, "%d\n", s.num_events);
  for (int k = 0; k < s.num_events; k++) {
    int year = 0, month = 0, day = 0, hour = 0, minute = 0;
    double seconds = 0.0;
    calendar_date(s.event_time_table[k], &year, &month, &day, &hour, &minute, &seconds);
    std::fprintf(f, "%4d %2d %2d %2d %2d\n", year, month, day, hour, minute);
  }
  s.zvn_precip_summary_file.close();
  raise_explained(
      "TOLVA wrote precipitation data event summary to file: exchange/ZVN_PRECIP.SUM\n"
      "No simulations performed.  TOLVA terminated.\n\n");
}

}  // namespace

void setup_precip_input(model_state &s) {
  if (s.precip_path[0] == '\0') copy_text(s.precip_path, s.precip_params.precip_file);
  if (s.long_term) {
    setup_hourly_weather(s);
    if (failed()) return;
  } else {
    s.hmet_record_count = 1;
  }
  s.hmet_call_count += 1;
  s.event_number = 0;
  s.events_finished = 0;
  if (s.calib_run && !open_optim_output(s)) return;
  if (s.uniform_rain) {
    if (s.zvn_on) s.long_term = 0;
    return;
  }
  print_source_notice(s);
  if (zvn_summary_asked(s) && !s.zvn_precip_summary_file.open(zvn_summary_name, "w")) {
    raise_explained("Unable to open file ZVN_PRECIP.SUM for writing. Program terminated\n");
    return;
  }

  std::vector<double> starts;
  bool radar_data = false;
  if (!count_events(s, starts, radar_data) || !store_event_table(s, starts)) return;
  if (radar_data && !setup_radar_record(s)) return;
  std::rewind(s.raingage_file.file);

  if (zvn_summary_asked(s)) {
    write_zvn_summary(s);
    return;
  }
  if (s.zvn_on && s.zvn_event_mode && s.zvn_event_number > s.num_events) {
    raise_explained(
        "\n\nZVN has requested that TOLVA run event %d.\n"
        "The precip file specified in the project file: %s\n"
        "contains only %d events.  PROGRAM TERMINATED.\n\n",
        s.zvn_event_number, s.precip_path, s.num_events);
    return;
  }
  // Host-driven runs are event runs.
  if (s.zvn_on) s.long_term = 0;
}
