// Precipitation, hydrometeorology and snow: the time-loop steps that start
// precipitation events, spread rain to the cells, apply it, and run the
// hourly weather, evapotranspiration and snow processes; the event-file and
// radar-grid readers and the radar grid record they fill; the hourly weather
// reader with its memory, evapotranspiration and the frozen-ground index.
#pragma once

#include <string>
#include <vector>

#include "core/core.h"

struct model_state;

constexpr int max_radar_periods = 2000;  // radar file list: name slots 0..max_radar_periods
constexpr int radar_name_size = 151;     // one name slot, terminator included
constexpr int precip_title_size = 255;   // event title, terminator included

// One radar grid of a radar file list and its mapping onto the model cells.
struct radar_grid {
  int model_cols = 0;              // columns of the model grid
  int model_rows = 0;              // rows of the model grid
  double model_west = 0.0;         // west edge of the model grid, m
  double model_north = 0.0;        // north edge of the model grid, m
  double model_cell_size = 0.0;    // model cell edge, m
  double *cell_rain = nullptr;     // cell rain rate the grid is copied to (not owned), mm/h
  int cell_count = 0;              // active model cells
  int radar_cols = 0;              // radar grid columns
  int radar_rows = 0;              // radar grid rows
  double radar_xll = 0.0;          // lower-left corner easting, m
  double radar_yll = 0.0;          // lower-left corner northing, m
  double radar_cell_size = 0.0;    // radar cell edge, m
  double radar_no_data = 0.0;      // no-data value of the grid files
  double radar_west = 0.0;         // west edge of the radar grid, m
  double radar_top = 0.0;          // north edge of the radar grid, m
  int *tolva_to_precip = nullptr;  // radar cell (row x cols + col, 0-based) per model cell 1..
  double *precip_data = nullptr;   // grid values, mm/h, 0-based row-major from the top row
};

// Time-loop steps, in the order the driver calls them.
void begin_precip_event(model_state &state);
void update_precip(model_state &state);
void apply_rainfall(model_state &state);
void update_hydromet(model_state &state);

// Event-start hook, called by init_event: the event's initial and final snow
// volumes.
void init_event_snow(model_state &state);

// Precipitation event file: reads the next event block of `file` into the
// state's event members. 1 an event was read; 0 end of file before an EVENT
// card, or an error it reported; -1 the file ended inside the block. Radar
// file names go to radar_filenames (slots 0..max_radar_periods), which may be
// null while the table does not exist.
int read_precip_event(model_state &state, guarded_file &file, char **radar_filenames);

// Radar grids. Each failure is reported (code 4000 or 102) and gives -1.
int read_radar_header(radar_grid &radar, const char *path);
int map_radar_cells(const char *path, radar_grid &radar, int **mask);
int read_radar_grid(const char *path, radar_grid &radar);
int apply_radar_precip(radar_grid &radar);
void free_radar_grid(radar_grid &radar);

// Spreading gauge intensities (mm/h) of one period to the cells.
void interpolate_gauge_precip(double cell_size, int period, int **mask, int num_gauges,
                              const double *gauge_x, const double *gauge_y, double north,
                              double west, const guarded_array2d<double> &rates,
                              double *cell_rain_rate, int rows, int cols);
void nearest_gauge_precip(int period, int num_gauges, const int *nearest,
                          const guarded_array2d<double> &rates, double *cell_rain_rate,
                          int cell_count);
// Nearest gauge of every cell; -1 after a reported failure.
int find_neighbor(int num_gauges, int **mask, const double *gauge_x, const double *gauge_y,
                  double north, double west, int *nearest, double cell_size, int rows, int cols);

// Canopy interception of one rainfall application of dt seconds.
void rain_interception(int count, double dt, const double *icep_stor, const double *icep_coef,
                       const double *cell_rain_rate, double *ri_eff, double *icep_dep,
                       double &interception_volume, double cell_size, int cal_month,
                       int seasonal_rs_on, double latitude, int lakes_on,
                       const int *cell_lake_number);
// Seasonal divisor of the interception storage and coefficient.
double seasonal_interception_factor(int month, double latitude);

// --------------------------------------------------------------- snow ----

constexpr int snow_wave_slots = 51;    // wave records of a layered pack, slots 1..51
constexpr int snow_max_waves = 50;     // waves a pack holds at once
constexpr int snow_stat_size = 22;     // elements 0..22 of a layered pack's state row
constexpr int snow_history_hours = 6;  // completed hours of the precipitation history

// One kinematic wave of melt water in a layered pack; v[1]..v[5] as the
// pack's routing names them (v[0] unused).
struct snow_layer {
  double v[6] = {};
};

// Per-cell state and parameters of the snow models, cells 1..num_cells
// (null where the run's options do not need them). Lengths in mm unless said.
struct snow_cells {
  double *Wq = nullptr;                 // liquid water held in the pack, mm
  double *Wi = nullptr;                 // ice of the pack, mm
  double *snow_heat_deficit = nullptr;  // heat deficit, mm of water equivalent
  double *snow_ati = nullptr;           // antecedent temperature index, deg C, <= 0
  double *snow_precip_acc = nullptr;    // precipitation accumulated in the current hour, mm
  double *snow_precip_h[snow_history_hours + 1] = {};  // last completed hours 1..6, 1 newest
  double *snow_precip_total = nullptr;                 // precipitation of all completed hours
  double *snow_hour_elapsed = nullptr;                 // hours accumulated toward the current hour
  double *snow_hour_frac = nullptr;                    // fraction of an hour accumulated
  int *St_Event = nullptr;                             // rainfall calls of the current event
  double *MF_Max = nullptr;                            // largest melt factor, mm/(deg C 6 h)
  double *MF_Min = nullptr;                            // smallest melt factor, mm/(deg C 6 h)
  double *fr_use = nullptr;                            // fraction of precipitation taken as rain
  double *TIPM = nullptr;                              // weight of the antecedent temperature index
  double *NMF = nullptr;                               // negative melt factor
  double *fua = nullptr;                               // wind function factor
  double *PLWHC = nullptr;           // liquid-water holding capacity, fraction of the ice
  double **melt_vol = nullptr;       // melt-lag table [cell][slot 0..layers], m; 0 next
  int *melt_slots_used = nullptr;    // highest slot of the cell's row that may hold melt
  double *pending_melt = nullptr;    // melt still scheduled in the cell's row, m
  snow_layer **snow_wave = nullptr;  // layered-pack waves [cell][slot 1..51]
  double *cell_work = nullptr;       // further per-cell snow array (zeros)
  int day_offset = 0;                // days since 21 March of the last melt call
};
void free_snow_cells(snow_cells &cells);

// Snowpack: advances the packs over dt seconds; 1 while snow or scheduled melt remains.
// With overland constituents the melt that reaches a cell brings the
// constituents' rain concentrations with it.
int snow_melt(model_state &state, double dt_seconds, int hourly_call);
// True when the precipitation of `cell` goes to its snowpack: a long-term
// run with snow, the cell's air at or below the snow temperature.
bool precip_falls_as_snow(const model_state &state, int cell);

// Spreads `melt` (m) of one cell over its lag slots 1..n of `table` (a row
// per cell) with the shape (1 decreasing, 3 increasing, 4 uniform, others
// triangular); a, b, c: the pack depth, permeability and porosity of the lag.
// Earlier scheduled melt stays in its slots. Gives the highest slot filled.
int snow_melt_lag(int cell, int shape, double **table, double melt, int n, double a, double b,
                  double c);

// Caller-held values of a layered pack, per cell: wave exponent n, porosity
// phi, depth and water equivalent (cm), water-holding fraction, density and
// permeability.
struct snow_pack_values {
  double n = 3.0;
  double phi = 0.67;
  double depth = 0.0;
  double swe = 0.0;
  double theta = 0.0;
  double density = 0.0;
  double k = 0.0;
};
// Inputs of one layered-pack step: rain (cm), air temperature (deg C),
// wind (m/s; 10000 fixes the heat term at 10 T), an imposed depth (cm, used
// when above 0) and the step (whole seconds).
struct snow_step_input {
  double rain = 0.0;
  double temp = 0.0;
  double wind = 0.0;
  double imposed_depth = 0.0;
  double dt = 3600.0;
};
// One step of the layered pack of one cell: state row `stat` (elements
// 1..21) and waves `waves` (slots 1..51). Gives the count of numerical
// warnings ("error_code = 1"), which the caller prints.
int hybrid_snow_step(const snow_step_input &in, snow_pack_values &pack, double *stat,
                     snow_layer *waves);

// Water held by the snow model, m3: snow water equivalent, liquid water in
// the packs and melt still scheduled, over the cells (without the cells of
// lakes on links when `skip_lake_cells`).
double snow_water_volume(const model_state &state, bool skip_lake_cells);

// Snow set-up of the spatial inputs: the NWSRFS snow parameters (with the
// elevation-band file) and the per-cell snow arrays.
void init_nwsrfs_snow_params(model_state &state);
void alloc_snow_cell_array(model_state &state);

// ------------------------------------------------------- hourly weather ----

constexpr int hmet_history_hours = 24;  // columns of the hourly temperature history

// The fields of a station record, in the order of their last-valid memories.
namespace hmet_field {
constexpr int direct_rad = 0;
constexpr int global_rad = 1;
constexpr int pressure = 2;
constexpr int humidity = 3;
constexpr int cloud = 4;
constexpr int wind = 5;
constexpr int temperature = 6;
constexpr int count = 7;
}  // namespace hmet_field

// Last valid value of one station field, in the file's unit: per hour of day
// and the latest of any hour.
struct hmet_field_memory {
  double hour_value[24] = {};       // by hour of day 0..23
  unsigned char hour_set[24] = {};  // that hour has had a valid value
  double latest = 0.0;              // the latest valid value of any hour
  unsigned char latest_set = 0;     // some hour has had a valid value
};

// Surface Airways: the reports of one day, by element and report hour 0..24.
struct surfaways_day {
  int year = 0, month = 0, day = 0;                   // date of the day's lines
  double value[hmet_field::count][25] = {};           // report values, file units
  unsigned char present[hmet_field::count][25] = {};  // a valid report at that hour
  unsigned char has_line[hmet_field::count] = {};     // the element had a line that day
  int line_of[hmet_field::count] = {};                // its line number in the file
  int first_line = 0;                                 // line number of the day's first line
  int records_given = 24;                             // hours of the day delivered, 24 none left
};

// Memory of the station readers between hourly calls.
struct hmet_station_memory {
  hmet_field_memory field[hmet_field::count];  // last valid values by hmet_field
  int line_number = 0;                         // lines read from the hourly file
  int samson_header_pending = 0;               // SAMSON header lines still to skip
  int surfaways_hour_offset = 0;               // 1 when the reports run 0100..2400
  surfaways_day day;                           // Surface Airways day being delivered
  std::string pending_line;                    // Surface Airways line read ahead
  int pending_line_number = 0;                 // its line number, 0 none held
  char last_element[3] = {};                   // element of the last line read
  int ended = 0;                               // the data ended (end of file or end mark)
};

// Memory of the gridded reader between hourly calls.
struct hmet_grid_memory {
  unsigned char filled[8] = {};  // the quantity's grid has had an hour of values
  std::string line_rest;         // unread date tokens of the current line
  int line_number = 0;           // lines read from the date list
  std::vector<double> values;    // one raster's values, reused from file to file
};

// Memory of the orographic temperature file.
struct hmet_orog_memory {
  int line_number = 0;               // lines read after the three header lines
  int year = 0, month = 0, day = 0;  // date of the line read last
  int hour = 0;                      // its hour
  double temperature = 0.0;          // its temperature (last valid where missing), deg C
  double last_valid = 0.0;           // the last valid orographic temperature, deg C
  unsigned char valid_set = 0;       // a valid temperature has been read
};

// Everything the hourly weather reader remembers from call to call; a member
// of the model state, so every run starts from the same memory.
struct hmet_reader_state {
  hmet_station_memory station;
  hmet_grid_memory grids;
  hmet_orog_memory orog;
};

// The hourly weather reader. The first call (hmet_call_count 1) checks the
// whole selected file, stores the record count and the first and last dates
// and rewinds; every later call loads the next hour. -1 when no hour is left
// or after a reported error; otherwise 0 after the first call, and after an
// hourly call 11 (hmet_ZAN), 1 (gridded maps, SAMSON) or 0 (Surface Airways).
int read_hmet(model_state &state);

// Hour 24 of a day is hour 0 of the next one (Gregorian months).
void roll_hour_24(int &year, int &month, int &day, int &hour);
// Days of a month of a year, 0 for a month outside 1..12.
int month_length(int year, int month);

// Evapotranspiration of the hour: the ground temperature, the potential
// (pet_surface_rate) and actual (pet_soil_rate) rates of every cell, cm/s.
// Gives the air temperature of the hour: the cell mean with gridded data,
// else hmet_air_temp.
double evapo_trans(model_state &state);

// Frozen-ground index of every cell for the hour.
void update_frozen_ground_index(model_state &state);

// 1 when the event start (year, month, day, hour) lies inside the hourly
// weather data, else 0 after printing why.
int check_gage_hmet_dates(int hmet_year, int hmet_month, int hmet_day, int hmet_hour, int end_year,
                          int end_month, int end_day, int end_hour, int event_year, int event_month,
                          int event_day, int event_hour);
