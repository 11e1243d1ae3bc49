// Checked values of the weather files: strict number parsing, the raster
// header of the radar and weather grids, line reading of the hourly files,
// the last-valid memory of station fields, the messages of bad lines and the
// calendar helpers roll_hour_24 and month_length.
#include "meteo/hmet_internal.h"

#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <cstring>

// The program's one strict number rule (no hexadecimal, nan, inf or values
// beyond any quantity's range).
bool parse_int(const char *token, int *value) {
  return int_token(token, value);
}

bool parse_double(const char *token, double *value) {
  return real_token(token, value);
}

namespace {

// One header line: any keyword, then its value.
bool header_value(guarded_file &file, std::vector<char> &line, bool integer, int *ivalue,
                  double *dvalue) {
  // Only the pointer chosen by integer is used, so the caller may pass null for the other.
  if (!read_line(line.data(), file, line_buffer_size)) return false;
  char word[token_size], value[token_size];
  if (!next_token(line.data(), word) || !next_token(line.data(), value)) return false;
  return integer ? parse_int(value, ivalue) : parse_double(value, dvalue);
}

}  // namespace

bool read_grid_header(guarded_file &file, grid_file_header &h) {
  std::vector<char> line(line_buffer_size);
  // Keywords are not compared, so the order of the six lines alone decides what a value means. The
  // chain stops at the first bad line and leaves the later members of h unset.
  const bool read = header_value(file, line, true, &h.cols, nullptr) &&
                    header_value(file, line, true, &h.rows, nullptr) &&
                    header_value(file, line, false, nullptr, &h.xll) &&
                    header_value(file, line, false, nullptr, &h.yll) &&
                    header_value(file, line, false, nullptr, &h.cell_size) &&
                    header_value(file, line, false, nullptr, &h.no_data);
  // The signs are tested before the product, otherwise -5 columns by -4 rows would pass as 20
  // values.
  return read && h.cols > 0 && h.rows > 0 && h.cell_size > 0.0 &&
         static_cast<long>(h.cols) * h.rows <= max_grid_values;
}

int read_hmet_line(guarded_file &file, std::vector<char> &line, int &line_number) {
  if (line.size() < static_cast<std::size_t>(line_buffer_size)) line.resize(line_buffer_size);
  // 0 says only that no line came; a caller that must tell the end of the file from a failed read
  // looks at global_error.error_flag.
  if (!read_line(line.data(), file, line_buffer_size)) return 0;
  line_number++;
  // A line that fills the buffer may have been cut, so it is refused. The longest accepted line
  // has line_buffer_size - 2 characters.
  if (std::strlen(line.data()) >= static_cast<std::size_t>(line_buffer_size - 1)) {
    raise_explained("Error: line %d of the hourly weather file %s is longer than %d characters.\n",
                    line_number, file.name, line_buffer_size - 2);
    return -1;
  }
  return global_error.error_flag ? -1 : 1;
}

// An empty line counts as blank; any character other than a space or tab makes it a data line.
bool blank_line(const char *line) {
  for (; *line != '\0'; line++)
    if (*line != ' ' && *line != '\t') return false;
  return true;
}

bool hmet_last_valid(hmet_field_memory &m, bool per_hour, int hour, bool missing, double &value,
                     int &replaced) {
  // Wraps the hour into 0 to 23, so report hour 24 shares the slot of hour 0.
  const int h = ((hour % 24) + 24) % 24;
  if (!missing) {
    // Both memories are updated whatever per_hour says, because latest is also the fallback for an
    // hour slot not yet set.
    m.hour_value[h] = value;
    m.hour_set[h] = 1;
    m.latest = value;
    m.latest_set = 1;
    return true;
  }
  // If 14:00 is missing, 14:00 yesterday gave 21 and 13:00 today gave 25, a per-hour field takes
  // 21 and another field takes 25.
  if (per_hour && m.hour_set[h]) {
    value = m.hour_value[h];
  } else if (m.latest_set) {
    value = m.latest;
  } else {
    return false;
  }
  // The substitute is counted but not stored, so a run of missing hours keeps drawing on real
  // readings.
  replaced++;
  return true;
}

void hmet_value_error(const char *file, int line, const char *field, const char *text) {
  raise_explained("Error: the %s \"%s\" on line %d of the hourly weather file %s is not valid.\n",
                  field, text, line, file);
}

void hmet_never_valid_error(const char *file, int line, const char *field) {
  raise_explained(
      "Error: the %s is missing on line %d of the hourly weather file %s, and no earlier line\n"
      "gives a valid value to take its place.\n",
      field, line, file);
}

bool hmet_check_date(const char *file, int line, int year, int month, int day, int hour) {
  // A bad month fails through month_length, which returns 0 for it, so no day fits. Hour 24 is
  // accepted here, and callers roll it over afterwards.
  if (year >= 1 && year <= 9999 && day >= 1 && day <= month_length(year, month) && hour >= 0 &&
      hour <= 24)
    return true;
  raise_explained(
      "Error: the date %d %d %d hour %d on line %d of the hourly weather file %s is not a "
      "calendar date.\n",
      year, month, day, hour, line, file);
  return false;
}

int month_length(int year, int month) {
  static constexpr int days[13] = {0, 31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  // Guards the table index below; entry 0 is a filler that lets months count from 1.
  if (month < 1 || month > 12) return 0;
  // Century years are leap only when divisible by 400: 2000 has 29 February days, 1900 has 28.
  const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
  return month == 2 && leap ? 29 : days[month];
}

void roll_hour_24(int &year, int &month, int &day, int &hour) {
  if (hour != 24) return;
  hour = 0;
  day += 1;
  // 28 February hour 24 becomes 29 February in 1996 but 1 March in 1995. December gives month 13
  // here, which the next test turns into January of the following year.
  if (day > month_length(year, month)) {
    day = 1;
    month += 1;
  }
  if (month > 12) {
    month = 1;
    year += 1;
  }
}
