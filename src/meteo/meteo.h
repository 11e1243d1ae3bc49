// Precipitation, hydrometeorology and snow: the time-loop steps that start
// precipitation events, spread rain to the cells, apply it, and run the
// hourly weather, evapotranspiration and snow processes; the event-file and
// radar-grid readers and the radar grid record they fill.
#pragma once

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

// Snowpack: advances the packs over dt seconds; 1 while snow or scheduled melt remains.
int snow_melt(model_state &state, double dt_seconds, int hourly_call);

// Snow set-up of the spatial inputs: the NWSRFS snow parameters and the
// per-cell snow array.
void init_nwsrfs_snow_params(model_state &state);
void alloc_snow_cell_array(model_state &state);

// 1 when the event start (year, month, day, hour) lies inside the hourly
// weather data, else 0 after printing why.
int check_gage_hmet_dates(int hmet_year, int hmet_month, int hmet_day, int hmet_hour, int end_year,
                          int end_month, int end_day, int end_hour, int event_year, int event_month,
                          int event_day, int event_hour);
