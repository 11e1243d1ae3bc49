// Temperatures of the station records: the orographic temperature file (one
// line per hour of a second, higher station), the 24-hour temperature history
// and the cell temperatures by a fixed or an orographic lapse rate.
// Exports (folder): fixed_lapse, orographic_lapse, read_orographic_line,
// hmet_temperature_step.
#include "meteo/hmet_internal.h"

#include <cstdio>

#include "model/model_state.h"

namespace {

// Keeps the second station's temperature current and spreads the station temperature over the grid
// cells. read_orographic_line leaves its reading, or the last valid one in its place, in the
// orographic memory, and hmet_temperature_step uses that memory without reading the file itself.
// The line for an hour must therefore be read before the step for that hour. The step updates the
// history first, then picks a lapse setting and applies it to the cells.
constexpr double orog_missing = -998.0;  // orographic temperatures below it are missing
// Lies below orog_missing, so at the end of the file, where no line replaces it, the hour is
// treated like a missing reading.
constexpr double orog_preset = -9999.0;  // temperature of a line that could not be read

// Entry j of the row takes entry j - 1, and entry 1 takes t.
void push_history(guarded_array2d<double> &history, int row, double t) {
  double *r = history.row(row);
  if (r == nullptr || history.width < hmet_history_hours) return;
  // Runs from the oldest entry down; going upward would copy entry 1 into every place. Pushing 6
  // onto 5, 4, 3 gives 6, 5, 4.
  for (int j = hmet_history_hours; j >= 2; j--) r[j] = r[j - 1];
  r[1] = t;
}

// Accepts exactly five tokens; a sixth makes the line invalid. The date goes straight into o, so a
// failed line can leave it partly changed.
bool parse_orographic_line(char *line, hmet_orog_memory &o, double &t) {
  char token[token_size];
  int *date[4] = {&o.year, &o.month, &o.day, &o.hour};
  for (int *field : date)
    if (!next_token(line, token) || !parse_int(token, field)) return false;
  return next_token(line, token) && parse_double(token, &t) && !next_token(line, token);
}

}  // namespace

// The sign is turned because the setting holds the change per rise, as in orographic_lapse: a
// positive lapse_rate means cooling with height.
lapse_setting fixed_lapse(const model_state &s) {
  return {s.lapse_base_elev, -s.lapse_rate};
}

// Elevations of 1000 and 2500 with temperatures 10 and 1 give a rise of 1.5 and a gradient of -6.
// Equal elevations give 0 instead of a division by zero.
lapse_setting orographic_lapse(const model_state &s, double t_base, double t_orog) {
  const double rise_km = (s.hmet_orog_elev - s.hmet_gauge_elev) / 1000.0;
  return {s.hmet_gauge_elev, rise_km != 0.0 ? (t_orog - t_base) / rise_km : 0.0};
}

bool read_orographic_line(model_state &s) {
  guarded_file &file = s.orog_temp_file;
  hmet_orog_memory &o = s.hmet_reader.orog;
  if (!file.is_open()) {
    raise_explained("Error: the orographic temperature file %s is not open.\n",
                    s.hmet_orog_gages_path);
    return false;
  }
  std::vector<char> line;
  int r = 0;
  while ((r = read_hmet_line(file, line, o.line_number)) == 1 && blank_line(line.data())) {
  }
  if (r < 0) return false;
  double t = orog_preset;
  if (r == 1 && !parse_orographic_line(line.data(), o, t)) {
    raise_explained(
        "Error: line %d of the orographic temperature file %s does not hold year, month, day,\n"
        "hour and a temperature.\n",
        o.line_number, file.name);
    return false;
  }
  if (r == 1 && !hmet_check_date(file.name, o.line_number, o.year, o.month, o.day, o.hour))
    return false;
  // Brings hour 24 to hour 0 of the next day, the form the step compares with the model's hour.
  roll_hour_24(o.year, o.month, o.day, o.hour);
  // The limit itself is valid: -998 is kept, -999 is replaced.
  if (t >= orog_missing) {
    o.temperature = o.last_valid = t;
    o.valid_set = 1;
    return true;
  }
  echo_printf("\nHave an Issue with the Orographic Temperature!!!");
  if (!o.valid_set) {
    hmet_never_valid_error(file.name, o.line_number, "orographic temperature");
    return false;
  }
  o.temperature = o.last_valid;
  s.hmet_missing_count++;
  return true;
}

bool hmet_temperature_step(model_state &s) {
  const double t = s.hmet_air_temp;
  guarded_array2d<double> &history = s.hmet_hourly_history;
  if (!history.resize_keep(2, hmet_history_hours, 0.0)) {
    raise_explained("Error: no memory for the hourly weather history.\n");
    return false;
  }
  // Done before the lapse option is looked at, so the station's history grows even when no cell
  // temperatures are wanted.
  push_history(history, 1, t);
  if (!s.hmet_lapse_option) return true;
  lapse_setting lapse = fixed_lapse(s);
  if (s.hmet_orog_on) {
    const hmet_orog_memory &o = s.hmet_reader.orog;
    // A differing date only prints a notice; the reading is still used below.
    if (o.year != s.hmet_year || o.month != s.hmet_month || o.day != s.hmet_day ||
        o.hour != s.hmet_hour)
      echo_printf("\nHave an Issue with the correct time using the Orographic Temperature File");
    lapse = orographic_lapse(s, t, o.temperature);
    push_history(history, 2, o.temperature);
  }
  const int n = s.num_cells;
  // With no cells the arrays may be absent, because the loop below then does not run.
  if (n > 0 && (s.ground_elev == nullptr || s.grid_air_temperature.count < n)) {
    raise_explained("Error: the cell temperatures of the lapse rate have no cells to go to.\n");
    return false;
  }
  double *cell_t = s.grid_air_temperature.data;
  for (int c = 1; c <= n; c++) cell_t[c] = lapse_temperature(lapse, t, s.ground_elev[c]);
  return true;
}
