// The hourly table hmet_ZAN: one line per hour of eleven whitespace-separated
// fields (date, pressure in inches of mercury, relative humidity, sky cover
// in percent, wind in knots, temperature in deg F, direct and global
// radiation). next_zan_hour checks and converts one line.
#include "meteo/hmet_internal.h"

#include <cmath>
#include <cstdio>

namespace {

constexpr int zan_fields = 11;
constexpr int zan_missing = 999;            // missing pressure, humidity, sky, wind, temperature
constexpr double zan_rad_missing = 9999.9;  // radiation above it is missing
constexpr double inhg_to_mb = 1013.25 / 29.92;
constexpr double knots_to_ms = 0.514444;
constexpr double f_to_c = 0.5555555555555556;
constexpr double max_inhg = 40.0;  // pressures above it are no station pressures
constexpr int max_knots = 200;
constexpr int min_temp_f = -100, max_temp_f = 150;

void format_error(const char *file, int line, int parameter) {
  raise_explained(
      "Error: Problem encountered in hmet_ZAN file, line %d, near parameter %d\n\n"
      "Make sure your file is in the correct format, including making sure\n"
      "all input data are listed as floats or ints as specified in the following\n"
      "format table:\n"
      " Format:\n"
      "1   2   3   4    5     6           7        8         9    10        11  \n"
      "Yr  Mo  Day Hr  Press. RelHumidity SkyCover WindSpeed Temp DirectRad GlobalRad\n"
      "int int int int float  int         int      int       int  float     float\n\n"
      "(hmet_ZAN file %s)\n",
      line, parameter, file);
}

struct zan_line {
  int date[4] = {};
  double real[3] = {};  // pressure, direct and global radiation
  int whole[4] = {};    // humidity, sky cover, wind, temperature
  char text[zan_fields][64] = {};
};

// Cuts the eleven fields; false after the format message.
bool cut_fields(char *line, const char *file, int line_number, zan_line &z) {
  // Field types in file order: 0 int, 1 real.
  static constexpr int real_field[zan_fields] = {0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 1};
  char token[token_size];
  int reals = 0, wholes = 0;
  for (int k = 0; k < zan_fields; k++) {
    if (!next_token(line, token)) {
      format_error(file, line_number, k + 1);
      return false;
    }
    copy_text(z.text[k], token);
    const bool ok = real_field[k] ? parse_double(token, &z.real[reals++])
                                  : parse_int(token, k < 4 ? &z.date[k] : &z.whole[wholes++]);
    if (!ok) {
      format_error(file, line_number, k + 1);
      return false;
    }
  }
  if (next_token(line, token)) {
    format_error(file, line_number, zan_fields + 1);
    return false;
  }
  return true;
}

struct zan_value {
  const char *name;
  int field;      // hmet_field
  int position;   // field of the line, 0-based
  bool per_hour;  // last valid value of the same hour of day
};

// Replacement order of the missing values.
constexpr zan_value zan_values[] = {
    {"direct radiation", hmet_field::direct_rad, 9, true},
    {"global radiation", hmet_field::global_rad, 10, true},
    {"pressure", hmet_field::pressure, 4, false},
    {"relative humidity", hmet_field::humidity, 5, true},
    {"sky cover", hmet_field::cloud, 6, false},
    {"wind speed", hmet_field::wind, 7, false},
    {"temperature", hmet_field::temperature, 8, true},
};

// The file value of one field, whether it is missing, and whether it is in range.
double file_value(const zan_line &z, int field, bool &missing, bool &in_range) {
  double v = 0.0;
  switch (field) {
    case hmet_field::direct_rad:
    case hmet_field::global_rad:
      v = z.real[field == hmet_field::direct_rad ? 1 : 2];
      missing = v > zan_rad_missing;
      in_range = v >= 0.0;
      break;
    case hmet_field::pressure:
      v = z.real[0];
      missing = v == zan_missing;
      in_range = v > 0.0 && v <= max_inhg;
      break;
    case hmet_field::humidity:
    case hmet_field::cloud:
      v = z.whole[field == hmet_field::humidity ? 0 : 1];
      missing = v == zan_missing;
      in_range = v >= 0 && v <= 100;
      break;
    case hmet_field::wind:
      v = z.whole[2];
      missing = v == zan_missing;
      in_range = v >= 0 && v <= max_knots;
      break;
    default:
      v = z.whole[3];
      missing = v == zan_missing;
      in_range = v >= min_temp_f && v <= max_temp_f;
      break;
  }
  return v;
}

}  // namespace

int next_zan_hour(guarded_file &file, hmet_station_memory &m, hmet_hour &h) {
  std::vector<char> buffer;
  int r = 0;
  while ((r = read_hmet_line(file, buffer, m.line_number)) == 1 && blank_line(buffer.data())) {
  }
  if (r <= 0) return r;
  zan_line z;
  if (!cut_fields(buffer.data(), file.name, m.line_number, z)) return -1;
  if (!hmet_check_date(file.name, m.line_number, z.date[0], z.date[1], z.date[2], z.date[3]))
    return -1;
  h = hmet_hour{};
  h.year = z.date[0];
  h.month = z.date[1];
  h.day = z.date[2];
  h.hour = z.date[3];
  double v[hmet_field::count] = {};
  for (const zan_value &f : zan_values) {
    bool missing = false, in_range = true;
    v[f.field] = file_value(z, f.field, missing, in_range);
    if (!missing && !in_range) {
      hmet_value_error(file.name, m.line_number, f.name, z.text[f.position]);
      return -1;
    }
    // A pressure is remembered to three decimals.
    double kept = f.field == hmet_field::pressure && !missing
                      ? std::trunc(v[f.field] * 1000.0) / 1000.0
                      : v[f.field];
    if (!hmet_last_valid(m.field[f.field], f.per_hour, h.hour, missing, kept, h.replaced)) {
      hmet_never_valid_error(file.name, m.line_number, f.name);
      return -1;
    }
    if (missing) v[f.field] = kept;
  }
  h.value[hmet_field::pressure] = v[hmet_field::pressure] * inhg_to_mb;
  h.value[hmet_field::humidity] = v[hmet_field::humidity];
  h.value[hmet_field::cloud] = v[hmet_field::cloud] / 10.0;
  h.value[hmet_field::wind] = v[hmet_field::wind] * knots_to_ms;
  h.value[hmet_field::temperature] = (v[hmet_field::temperature] - 32.0) * f_to_c;
  h.value[hmet_field::direct_rad] = v[hmet_field::direct_rad];
  h.value[hmet_field::global_rad] = v[hmet_field::global_rad];
  return 1;
}
