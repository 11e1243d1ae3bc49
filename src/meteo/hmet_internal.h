// Pieces the hourly weather readers share inside the meteo folder: strict
// number parsing, the six-line raster header of the radar and weather grids,
// the hour record of a station file, the last-valid memory, line reading with
// its messages, the lapse-rate temperatures and the reader entry points.
#pragma once

#include <vector>

#include "meteo/meteo.h"

struct model_state;

// ------------------------------------------------------- numbers and text ----

// The whole token is an int / a real (int_token and real_token of core).
bool parse_int(const char *token, int *value);
bool parse_double(const char *token, double *value);

// Six header lines of a raster, each a keyword and a value, read by position.
struct grid_file_header {
  int cols = 0;
  int rows = 0;
  double xll = 0.0;        // lower-left corner easting
  double yll = 0.0;        // lower-left corner northing
  double cell_size = 0.0;  // cell edge
  double no_data = 0.0;    // no-data value
};
constexpr long max_grid_values = 100000000L;  // largest raster accepted (rows x columns)
// Reads and checks the header of an open raster.
bool read_grid_header(guarded_file &file, grid_file_header &h);

// ------------------------------------------------------------ station hours ----

enum class hmet_form { zan, surfaways, samson };

// One hour of a station file, values in the record's units.
struct hmet_hour {
  int year = 0, month = 0, day = 0, hour = 0;
  double value[hmet_field::count] = {};  // by hmet_field
  int replaced = 0;                      // missing values replaced by last valid ones
};

// Reads one line of the hourly file into `line` (line_buffer_size): 1 a line,
// 0 end of file, -1 a line too long (reported, naming the file and line).
int read_hmet_line(guarded_file &file, std::vector<char> &line, int &line_number);
// True for a line of blanks only.
bool blank_line(const char *line);

// Missing: takes the last valid value of the field (of the same hour of day
// when `per_hour`, else, or when that hour never had one, the latest of any
// hour); false when the field has had no valid value yet. Valid: remembers it.
bool hmet_last_valid(hmet_field_memory &m, bool per_hour, int hour, bool missing, double &value,
                     int &replaced);

// The messages of a bad station line; each sets code 4000 after printing.
void hmet_value_error(const char *file, int line, const char *field, const char *text);
void hmet_never_valid_error(const char *file, int line, const char *field);
// Checks a record date; false after its message.
bool hmet_check_date(const char *file, int line, int year, int month, int day, int hour);

// The next hour of a station file: 1 an hour, 0 no hour left, -1 after a
// reported error.
int next_zan_hour(guarded_file &file, hmet_station_memory &m, hmet_hour &h);
int next_samson_hour(guarded_file &file, hmet_station_memory &m, hmet_hour &h);
int next_surfaways_hour(guarded_file &file, hmet_station_memory &m, hmet_hour &h);

constexpr int samson_header_lines = 2;  // header lines before the SAMSON data

// First-call parts of their own: the SAMSON header, the Surface Airways line
// counts and checks (false after a reported error).
bool read_samson_header(model_state &s);
bool scan_surfaways_lines(model_state &s, hmet_station_memory &m);

// --------------------------------------------------------- temperatures ----

// Cell temperature from the base-station temperature: t_base + rate x
// (elevation - base elevation) / 1000, with the rate in deg C per km gained.
struct lapse_setting {
  double base_elev = 0.0;  // m
  double rate = 0.0;       // deg C per 1000 m of elevation gain
};
inline double lapse_temperature(const lapse_setting &l, double t_base, double elev) {
  return t_base + l.rate * (elev - l.base_elev) / 1000.0;
}
// The fixed rate of the cards cools with height; the orographic rate is
// measured between the two stations (t_orog at hmet_orog_elev).
lapse_setting fixed_lapse(const model_state &s);
lapse_setting orographic_lapse(const model_state &s, double t_base, double t_orog);

// Reads the next line of the orographic file (with every station hour); false after
// a reported error.
bool read_orographic_line(model_state &s);
// After a station hour: the temperature history and, with the lapse option,
// the cell temperatures; false after a reported error.
bool hmet_temperature_step(model_state &s);

// ------------------------------------------------------------ gridded maps ----

// First call on the date list / the next hour's maps (read_hmet results).
int scan_grid_dates(model_state &s);
int read_grid_hour(model_state &s);
