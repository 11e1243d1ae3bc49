// Overland flow and lakes: the records of overland lakes, wetland classes, dike
// low spots, rating-curve and XY inset boundary cells, point sources and
// overland pumps with the readers of their files; the time-loop steps of the
// per-cell sources, the overland routing and the overland lakes with their
// extent update; and the effective-roughness and maximum-depth helpers shared
// with other steps.
#pragma once

struct elev_series;
struct model_state;
struct time_series;

// One overland lake; olake_records holds them by lake number 1..num_olakes.
struct olake_record {
  double wse = 0.0;              // water-surface elevation, m
  double init_wse = 0.0;         // water-surface elevation at the run start, m
  double volume = 0.0;           // water held by the lake cells, m3
  int cell_count = 0;            // cells of the lake
  double exchange_volume = 0.0;  // net inflow since the last extent update, m3
};

// One wetland class of the WETLAND_PROPERTIES table, in the table's value order.
struct wetland_record {
  double init_depth = 0.0;       // water depth of a wetland cell at an event start, m
  double threshold_depth = 0.0;  // h0: depth up to which only the base flow runs, m
  double base_coef = 0.0;        // K1: linear flow coefficient, 1/s
  double blend_depth = 0.0;      // hb: depth above h0 over which laminar flow gives way, m
  double laminar_coef = 0.0;     // K2: laminar flow coefficient, 1/s
  double spare = 0.0;            // not read
  double wetland_n = 0.0;        // Manning n of the turbulent part, s m^-1/3
  double elev_offset = 0.0;      // lowering of the cell's ground at an event start, m
};

// One low spot of a dike (low-spot file).
struct low_spot_record {
  int row = 0;             // grid row of the cell
  int col = 0;             // grid column of the cell
  int direction = 0;       // dike side the water crosses: 1, 2, 4 or 8
  double fraction = 0.0;   // share of the cell edge that acts as a weir, 0 to 1.5
  double elevation = 0.0;  // weir crest elevation, m
  double flow = 0.0;       // discharge of the last step, m3/s
};

// Rating curve of a boundary cell of type 6 or 7 (RATINGCURVES table).
struct ov_boundary_record {
  elev_series *rating_curve = nullptr;  // discharge (m3/s) against head (m); not owned
};

// One interpolated overland cell of an XY inset input: its depth is the
// weighted mean of up to five point series.
constexpr int xy_interp_max_points = 5;
struct xy_ov_interp_cell {
  int cell = 0;                                        // cell number
  int point_count = 0;                                 // points used, 0..5
  time_series *series[xy_interp_max_points + 1] = {};  // 1..point_count; not owned
  double weight[xy_interp_max_points + 1] = {};        // 1 / d^2 of each point
};

// One overland pump; the run's pumps form a list in file order (ov_pumps).
struct overland_pump {
  int cell = 0;                   // cell the pump takes water from
  overland_pump *next = nullptr;  // next pump, null at the end
  int rate_kind = 0;              // 1: rate from `series`; other: from `rating` of the depth
  time_series *series = nullptr;  // rate (m3/s) against time; not owned
  elev_series *rating = nullptr;  // rate (m3/s) against the cell's depth (m); not owned
};

// One overland point source of the "ov_point_source" file; ov_point_sources
// holds them in file order.
struct ov_point_source {
  int cell = 0;                   // cell the water is put on
  time_series *series = nullptr;  // discharge (m3/s, positive adds water) against time; not owned
};

// Reads the point-source file into state.ov_point_sources; false after an
// error. setup_ov_point_sources reads the file the card names.
bool read_ov_point_source_file(model_state &state, const char *path);
void setup_ov_point_sources(model_state &state);

// Reads the overland pump file of the "ov_pump" card into state.ov_pumps
// (code 83 when it cannot be opened); false after an error.
bool read_ov_pump_file(model_state &state, const char *path);
// Set-up of the pumps: with the "ov_pump" card, reads the file it names.
void setup_ov_pumps(model_state &state);
// Deletes every pump of the list and leaves it empty.
void free_ov_pumps(overland_pump *&list);

// Time-loop steps, in the order the driver calls them.
void apply_cell_sources(model_state &state);
// Water reached the cells between events: the overland, infiltration and
// channel steps that wait for the next event run again from the next time
// step.
void wake_surface_steps(model_state &state);
void overland_step(model_state &state);
void olake_step(model_state &state);

// Event-start hook, called by init_event: zeroes the event volumes of the
// overland boundaries, point sources and overland lakes and takes the
// event-start copies of their running totals.
void init_event_ov_boundaries(model_state &state);

// out[i] = n[i] exp(-k[i] h[i]) for i = first..last (nothing when last < first).
void apply_rough_exp(int first, int last, const double *n, const double *k, const double *h,
                     double *out);
// hmax[i] = h[i] where h[i] is larger, i = 1..count.
void track_max_depth(const double *h, double *hmax, int count);

// Updates every overland lake once from its exchange volume (called by
// olake_step); stops the run with code 4000 on a flat candidate set or an
// unmet drainage demand.
void olake_extent(model_state &state);
// Sorts keys[1..n] ascending and applies the same permutation to with[1..n].
void sort2(int n, double *keys, int *with);

// Lakes of the channel network on the grid. lake_rating_value interpolates
// row `lake` of a rating table pair (rows 0..n); a value outside the rows
// gives the nearer end of the table with the message, printed once when
// `warned` points to a flag.
double lake_rating_value(int lake, double x, int n, double **tx, double **ty,
                         int *warned = nullptr);
// Brings every lake's cells, level, area and volume into agreement with its volume.
void update_lake_extent(model_state &state);
// ov_depth of cells 1..num_cells into out, lake cells showing their lake depth.
void lake_depth_map(const model_state &state, double *out);
// Evaporates one hour from every lake (wind m/s, air temperature C, relative
// humidity %) and updates the lake extents.
void lake_evaporation(model_state &state, double wind, double air_temp, double rel_humidity);
