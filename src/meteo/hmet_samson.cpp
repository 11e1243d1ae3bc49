// SAMSON hourly files: two header lines (station text and position on the
// first), then one line per hour with its fields in fixed columns.
// read_samson_header reads the header; next_samson_hour checks one line.
#include "meteo/hmet_internal.h"

#include <cmath>
#include <cstring>

#include "model/model_state.h"

namespace {

// Turns fixed-column text into one hourly weather record per call. The header reader stores
// station text and position in the model state and works apart from the hourly reader, which first
// skips any header lines still pending. An hour line passes through its date and then the field
// table: cut the columns, parse, test for the missing code, test the range, and settle the value
// with hmet_last_valid. Line number and remembered values live in the station memory, so lines
// must be taken in file order.
constexpr int station_first = 8, station_last = 29;  // station text columns

// A fixed-column field of a data line, with its missing test and range.
struct samson_field {
  const char *name;
  int field;  // hmet_field
  int first, last;
  bool real;      // read as a real, else an int
  bool per_hour;  // last valid value of the same hour of day
};

// The wind row must stay last at index 6: the short-line messages take their column count, 85,
// from samson_fields[6].last. Row order also decides which bad field of a line is reported first.
constexpr samson_field samson_fields[] = {
    {"direct radiation", hmet_field::direct_rad, 34, 37, false, true},
    {"global radiation", hmet_field::global_rad, 42, 45, false, true},
    {"total sky cover", hmet_field::cloud, 50, 51, false, false},
    {"dry-bulb temperature", hmet_field::temperature, 56, 60, true, true},
    {"relative humidity", hmet_field::humidity, 68, 70, false, true},
    {"station pressure", hmet_field::pressure, 72, 75, false, false},
    {"wind speed", hmet_field::wind, 80, 85, true, false},
};

// Columns first..last (1-based) of `line`, blanks trimmed; false when the
// line is too short to hold them.
bool column_text(const char *line, int first, int last, char *out, std::size_t size) {
  const std::size_t length = std::strlen(line);
  // Must come before any indexing, since the columns are read straight from the line.
  if (length < static_cast<std::size_t>(last)) return false;
  int a = first - 1, b = last - 1;
  while (a <= b && line[a] == ' ') a++;
  while (b >= a && line[b] == ' ') b--;
  // All-blank columns leave a one past b, so n is 0 and the result is an empty text with a true
  // return; rejecting it is left to the caller.
  const std::size_t n = static_cast<std::size_t>(b - a + 1);
  if (n + 1 > size) return false;
  std::memcpy(out, line + a, n);
  out[n] = '\0';
  return true;
}

// text needs room for 32 bytes and keeps the trimmed columns for the caller's message. It is not
// written when the line is too short.
bool column_int(const char *line, int first, int last, int *value, char *text) {
  return column_text(line, first, last, text, 32) && parse_int(text, value);
}

void short_line_error(const char *file, int line, int columns) {
  raise_explained(
      "Error: line %d of the SAMSON file %s is shorter than the %d columns of an hour's "
      "fields.\n",
      line, file, columns);
}

// Missing codes and ranges of the SAMSON fields, in the file's units.
bool missing_value(int field, double v) {
  // Codes are compared after parsing. Truncation lets a real field match despite its decimals:
  // 999.9 degrees gives 9999, and any wind from 99.0 up to but not including 100 counts as
  // missing.
  switch (field) {
    case hmet_field::direct_rad:
    case hmet_field::global_rad:
      return v == 9999.0;
    case hmet_field::cloud:
      return v == 99.0;
    case hmet_field::temperature:
      return std::trunc(v * 10.0) == 9999.0;
    case hmet_field::humidity:
      return v == 999.0;
    case hmet_field::pressure:
      return v == 9999.0;
    default:
      return std::trunc(v) == 99.0 || std::trunc(v) == 9999.0;
  }
}

// Asked only about values that are not missing codes. The order matters for radiation, where 9999
// would pass as in range.
bool in_range(int field, double v) {
  switch (field) {
    case hmet_field::direct_rad:
    case hmet_field::global_rad:
      return v >= 0.0;
    case hmet_field::cloud:
      return v >= 0.0 && v <= 10.0;
    case hmet_field::temperature:
      return v >= -90.0 && v <= 70.0;
    case hmet_field::humidity:
      return v >= 0.0 && v <= 100.0;
    case hmet_field::pressure:
      return v > 0.0 && v < 1200.0;
    default:
      return v >= 0.0 && v < 99.0;
  }
}

// The value a valid reading is remembered as: temperatures to tenths, wind
// to hundredths.
double remembered(int field, double v) {
  // Truncation is toward zero: 12.37 degrees is remembered as 12.3, and -5.67 as -5.6.
  if (field == hmet_field::temperature) return std::trunc(v * 10.0) / 10.0;
  if (field == hmet_field::wind) return std::trunc(v * 100.0) / 100.0;
  return v;
}

bool read_date(const char *file, int line_number, const char *line, hmet_hour &h) {
  static constexpr int first[4] = {2, 5, 8, 11};
  int *date[4] = {&h.year, &h.month, &h.day, &h.hour};
  static constexpr const char *names[4] = {"year", "month", "day", "hour"};
  char text[32];
  for (int k = 0; k < 4; k++) {
    if (column_int(line, first[k], first[k] + 1, date[k], text)) continue;
    // The length is tested first because text holds nothing from this field when the line ends
    // before it.
    if (std::strlen(line) < static_cast<std::size_t>(first[k] + 1))
      short_line_error(file, line_number, samson_fields[6].last);
    else
      hmet_value_error(file, line_number, names[k], text);
    return false;
  }
  // The century is added before the date check, since the length of February depends on the full
  // year; 95 becomes 1995.
  if (h.year < 100) h.year += 1900;
  if (!hmet_check_date(file, line_number, h.year, h.month, h.day, h.hour)) return false;
  // Hour 24 passes the check and only then rolls over, so 31 December 1995 hour 24 becomes 1
  // January 1996 hour 0.
  roll_hour_24(h.year, h.month, h.day, h.hour);
  return true;
}

}  // namespace

bool read_samson_header(model_state &s) {
  guarded_file &file = s.hmet_input_file;
  std::vector<char> line;
  int number = 0;
  if (read_hmet_line(file, line, number) != 1) {
    // read_hmet_line may already have raised its own message, so this one is for a file that
    // simply ended.
    if (!global_error.error_flag)
      raise_explained("Error: the SAMSON file %s has no header line.\n", file.name);
    return false;
  }
  char text[32];
  int lat_deg = 0, lat_min = 0, long_deg = 0, long_min = 0;
  const char *l = line.data();
  char station[station_last - station_first + 2] = {};
  const bool ok = column_text(l, station_first, station_last, station, sizeof station) &&
                  column_int(l, 40, 41, &lat_deg, text) && column_int(l, 43, 44, &lat_min, text) &&
                  column_int(l, 48, 50, &long_deg, text) &&
                  column_int(l, 52, 53, &long_min, text) && lat_deg >= 0 && lat_deg <= 90 &&
                  long_deg >= 0 && long_deg <= 180 && lat_min >= 0 && lat_min < 60 &&
                  long_min >= 0 && long_min < 60;
  if (!ok) {
    raise_explained(
        "Error: the first header line of the SAMSON file %s does not hold the station text in\n"
        "columns 8-29 and its latitude and longitude in columns 40-44 and 48-53.\n",
        file.name);
    return false;
  }
  // Copies the 22 columns untrimmed, unlike station, which serves only the check. The successful
  // column reads above prove the line is long enough; the destination needs 23 bytes.
  std::memcpy(s.samson_station_header, l + station_first - 1, station_last - station_first + 1);
  s.samson_station_header[station_last - station_first + 1] = '\0';
  // Minutes are sixtieths of a degree: 40 degrees 30 minutes gives 40.5.
  s.hmet_station_lat = lat_deg + lat_min / 60.0;
  s.hmet_station_long = long_deg + long_min / 60.0;
  if (read_hmet_line(file, line, number) != 1) {
    if (!global_error.error_flag)
      raise_explained("Error: the SAMSON file %s has no second header line.\n", file.name);
    return false;
  }
  return true;
}

int next_samson_hour(guarded_file &file, hmet_station_memory &m, hmet_hour &h) {
  std::vector<char> buffer;
  // Skipped header lines still advance m.line_number, so later messages give the line's true place
  // in the file.
  for (; m.samson_header_pending > 0; m.samson_header_pending--)
    if (read_hmet_line(file, buffer, m.line_number) != 1) return global_error.error_flag ? -1 : 0;
  int r = 0;
  while ((r = read_hmet_line(file, buffer, m.line_number)) == 1 && blank_line(buffer.data())) {
  }
  if (r <= 0) return r;
  const char *line = buffer.data();
  h = hmet_hour{};
  if (!read_date(file.name, m.line_number, line, h)) return -1;
  for (const samson_field &f : samson_fields) {
    char text[32] = {};
    double v = 0.0;
    int whole = 0;
    if (!column_text(line, f.first, f.last, text, sizeof text)) {
      short_line_error(file.name, m.line_number, samson_fields[6].last);
      return -1;
    }
    const bool parsed = f.real ? parse_double(text, &v) : parse_int(text, &whole);
    if (!f.real) v = whole;
    const bool missing = parsed && missing_value(f.field, v);
    if (!parsed || (!missing && !in_range(f.field, v))) {
      hmet_value_error(file.name, m.line_number, f.name, text);
      return -1;
    }
    double kept = missing ? v : remembered(f.field, v);
    if (!hmet_last_valid(m.field[f.field], f.per_hour, h.hour, missing, kept, h.replaced)) {
      hmet_never_valid_error(file.name, m.line_number, f.name);
      return -1;
    }
    // A valid hour is delivered at full precision; only a later replacement sees the truncated
    // copy. A reading of 12.37 is delivered as 12.37, but a missing hour filled from it gets 12.3.
    h.value[f.field] = missing ? kept : v;
  }
  return 1;
}
