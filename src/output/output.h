// Output, summaries and coupling: the writer records and XY boundary objects
// that other records embed, and the set-up, time-loop and run-end steps of
// the run files, writers, summaries and co-run exchange.
#pragma once

#include <vector>

#include "core/core.h"

struct model_state;

// ----------------------------------------------------------- grid files ----

// One ESRI ASCII grid of the active-cell values (k-th active cell met row by
// row takes values[k]; a null vector gives 0 at the active cells).
void write_esri_grid(std::FILE *out, int *const *mask, double north, double south, double east,
                     double west, int rows, int cols, const double *values, double cell_size);
// One grid in the north/south/east/west/rows/cols form the raster reader reads.
void write_grass_grid(std::FILE *out, int *const *mask, double north, double south, double east,
                      double west, int rows, int cols, const double *values);
// The run-end hydrograph file for KTZ; `locations` may be closed. An
// allocation failure stops the run (code 4000).
void write_ktz_hydrograph_file(guarded_file &outlet, guarded_file &out, guarded_file &locations,
                               const char *output_name, int start_date, int start_time,
                               int interval_steps, int value_count);

// --------------------------------------------------------- map datasets ----

// The map datasets of a run; object id = 1010 + kind.
namespace map_dataset_kind {
constexpr int depth = 0;
constexpr int discharge = 1;
constexpr int rain = 2;
constexpr int infiltrated_depth = 3;
constexpr int infiltration_rate = 4;
constexpr int surface_moisture = 5;
constexpr int groundwater_head = 6;
constexpr int sediment_flux = 7;
constexpr int sediment_volume = 8;
constexpr int suspended_sediment_conc = 9;
constexpr int contaminant_conc = 10;
constexpr int flood_grid = 11;
constexpr int gw_recharge_cum = 12;
constexpr int gw_recharge_inc = 13;
constexpr int snow_water_equivalent = 14;
constexpr int count = 15;
}  // namespace map_dataset_kind

// Forms of map output (map_writer_kind).
constexpr int map_form_grid_files = 1;  // one ESRI ASCII grid per output time
constexpr int map_form_ascii = 2;       // ASCII map dataset
constexpr int map_form_binary = 3;      // binary map dataset
constexpr int map_form_none = 4;        // no output

// The writer form the run's map_type card asks for.
int map_writer_kind(const model_state &state);

void open_map_dataset_by_type(int kind, model_state &state);
// Opens the dataset file of `object_id` in the run's form (nothing with grid files).
void open_dataset_file(int object_id, const char *file_name, const char *dataset_name,
                       guarded_file &file, model_state &state);
// Open the file and write the header; code 59 with the name on failure.
void write_ascii_dataset_header(const char *file_name, guarded_file &file, int object_id,
                                const char *dataset_name, int cell_count);
void write_binary_dataset_header(const char *file_name, guarded_file &file, int object_id,
                                 const char *dataset_name, int cell_count);
// Appends one time step: the activity flags row by row, then the values.
void write_dataset_timestep(guarded_file &file, double time, int rows, int cols, int *const *mask,
                            const double *values, int binary);
// The end line ("ENDDS") or end card (210) of an open dataset.
void write_dataset_end(guarded_file &file, int binary);
// Run end: the end records of every open dataset of the state and its writers.
void write_dataset_end_records(model_state &state);

// Writer of one gridded quantity over a run, in any of the map output forms.
struct map_writer {
  guarded_file file;  // dataset file, or the grid file while a step is written
  char directory[file_name_size] =
      {};                          // folder of the grid files, or first part of the dataset name
  const double *values = nullptr;  // quantity at the active cells 1..num_cells, not owned
  int *const *mask = nullptr;      // watershed mask [row][col], non-zero active, not owned
  double north = 0.0;              // grid edges, map units
  double south = 0.0;
  double east = 0.0;
  double west = 0.0;
  int rows = 0;            // grid rows
  int cols = 0;            // grid columns
  int form = 0;            // map_form_...; 0 until opened
  int step_counter = 1;    // number of the next grid file
  double cell_size = 0.0;  // cell edge, m
  char prefix[31] = {};    // text after the name in file names
  char suffix[31] = {};    // text after the step number of grid files
  char name[64] = {};      // dataset name
  int ended = 0;           // the dataset's end record has been written

  map_writer() = default;
  map_writer(const map_writer &) = delete;
  map_writer &operator=(const map_writer &) = delete;
  ~map_writer();

  // Binds the quantity and the grid geometry.
  void bind(int *const *mask_rows, const double *cell_values, int grid_rows, int grid_cols,
            double n, double s, double e, double w, double size);
  // Stores the form and the name parts and opens the dataset file
  // (directory + prefix); code 59 when it will not open.
  void open_dataset(int writer_form, const char *dir, const char *name_prefix,
                    const char *name_suffix, int object_id, const char *dataset_name,
                    model_state &state);
  // One output time; a grid file that will not open is reported (code 4000).
  void write_step(double time);
  // The dataset's end record, once.
  void write_end();
};

// ------------------------------------------------------ link/node files ----

// Kinds of link/node dataset; the header card is "TOLVA_LINKNODE_" + suffix.
namespace linknode_kind {
constexpr int stream_depth = 0;
constexpr int stream_flow = 1;
constexpr int stream_stage = 2;
constexpr int stream_velocity = 3;
constexpr int flood_stream_depth = 4;
constexpr int superlink_flow = 5;
constexpr int superlink_head = 6;
constexpr int superlink_tile_flow = 7;
constexpr int mass = 26;
constexpr int concentration = 27;
constexpr int stream_sed_flux = 31;
constexpr int count = 32;
}  // namespace linknode_kind

// Value forms of a link/node block.
constexpr int linknode_plain = 0;       // first[j][i]
constexpr int linknode_difference = 1;  // first[j][i] - second[j][i]
constexpr int linknode_ratio = 2;       // first / second where second > 1e-7, else 0

// Header card of a kind; null outside 0..31.
const char *linknode_card(int kind);
void write_linknode_header(std::FILE *out, int kind, int num_links, int time_step, int num_steps,
                           int day, int month, int year, int hour, int minute);
// One block "TS n" with one line per link 1..num_links. Arrays are [node][link];
// lake values are indexed by lake_numbers[link].
void write_linknode_timestep(std::FILE *out, int num_links, const int *limit, const int *entries,
                             const int *ltype, int step, double *const *first,
                             double *const *second, int form, const int *lake_numbers,
                             const double *lake_values);

// Writer of one link/node quantity over a run.
struct linknode_writer {
  int step_counter = 0;                  // number written after "TS"
  int source_form = -1;                  // -1 unbound, 1 flat, 2 [node][link]
  const double *flat_source = nullptr;   // node + link * stride
  double *const *grid_source = nullptr;  // [node][link]
  guarded_file file;                     // the dataset
  int kind = 0;                          // linknode_kind
  int num_links = 0;                     // links written
  const int *limit = nullptr;            // nodes with values per link (nx1)
  const int *entries = nullptr;          // entries per link (og_nx1)
  const int *ltype = nullptr;            // link types
  const int *lake_numbers = nullptr;     // lake of each link
  const double *lake_values = nullptr;   // value per lake
  double **out = nullptr;                // [node][link], stride rows x num_links columns, owned
  int stride = 0;                        // maximum nodes + 1
  double scale = 1.0;                    // divisor of flat, factor of [node][link] sources
  int num_lakes = 0;                     // lakes

  linknode_writer() = default;
  linknode_writer(const linknode_writer &) = delete;
  linknode_writer &operator=(const linknode_writer &) = delete;
  ~linknode_writer();

  // Bind the source and the tables and make the output array; an allocation
  // failure stops the run (code 4000) and leaves the writer unbound.
  void setup_1d(int writer_kind, const double *source, const int *limit_table,
                const int *entry_table, const int *link_types, const int *lakes,
                const double *lake_table, int lake_count, int links, int node_stride);
  void setup_2d(int writer_kind, double *const *source, const int *limit_table,
                const int *entry_table, const int *link_types, const int *lakes,
                const double *lake_table, int lake_count, int links, int node_stride);
  // Opens part1 + part2 + part3 and writes the header.
  void open(const char *part1, const char *part2, const char *part3, double value_scale);
  void write_step();
};

// ------------------------------------------------------- output records ----

// Channel nodes of extreme depth and discharge found by the progress step.
struct stream_extremes {
  double min_depth = 0.0;   // smallest depth, m
  double max_depth = 0.0;   // largest depth, m
  double min_q = 0.0;       // smallest discharge, m3/s
  double max_q = 0.0;       // largest discharge, m3/s
  int min_depth_node = -1;  // node and link of each, -1 when none was found
  int min_depth_link = -1;
  int max_depth_node = -1;
  int max_depth_link = -1;
  int min_q_node = -1;
  int min_q_link = -1;
  int max_q_node = -1;
  int max_q_link = -1;
};

// One output point of the XY output: its position in this model and the up
// to four cells whose inverse-distance-weighted mean it takes.
struct xy_out_point {
  double x = 0.0;           // easting, m
  double y = 0.0;           // northing, m
  int id = 0;               // ID written for the inset model (its cell number)
  int cells[4] = {};        // cells of this model used, 1..cell_count
  double distance[4] = {};  // distance of the point to each cell centre, m
  double weights[4] = {};   // weight of each cell
  int cell_count = 0;       // cells used, 1..4
  double weight_sum = 0.0;  // sum of the weights
};

// A stream link crossing the inset boundary: the midpoint of the crossing
// segment and the node whose flow is written.
struct xy_crossing {
  double x = 0.0;  // easting, m
  double y = 0.0;  // northing, m
  int link = 0;    // channel link
  int node = 0;    // channel node
};

// One side of an edge cell of the inset mask, from corner to corner clockwise.
struct xy_edge_segment {
  double x0 = 0.0, y0 = 0.0;  // start, m
  double x1 = 0.0, y1 = 0.0;  // end, m
  double ux = 0.0, uy = 0.0;  // unit direction
  double length = 0.0;        // m; 0 for a point
};

// XY output of a model that feeds an inset model: at every hydrograph output
// time the overland depth and groundwater head at the points and the channel
// flow where stream links cross the inset boundary. Owns its lists, its
// inset mask and its three files; the destructor ends each open file with
// "END_TS".
struct xy_output {
  int mask_switch = -1;                     // 0 points from a point file, 1 from an inset mask map
  int gw_on = 0;                            // the groundwater head output is written
  int ov_on = 0;                            // the overland depth output is written
  int stream_on = 0;                        // the stream hydrograph output is written
  char points_file[file_name_size] = {};    // point file or inset mask map
  char ov_depth_file[file_name_size] = {};  // overland depth output for the inset model
  char gw_head_file[file_name_size] = {};   // groundwater head output for the inset model
  char stream_flow_file[file_name_size] = {};  // stream flow output for the inset model
  // This model's grid and the sources of the values; not owned.
  double north = 0.0;                // north edge, m
  double west = 0.0;                 // west edge, m
  int rows = 0;                      // grid rows
  int cols = 0;                      // grid columns
  double cell_size = 0.0;            // cell edge, m
  int *const *cells = nullptr;       // cell number [row][col], 0 inactive
  const double *ov_depth = nullptr;  // overland depth per cell, m
  const double *gw_head = nullptr;   // groundwater head per cell, m
  double *const *flow = nullptr;     // channel discharge [node][link], m3/s
  // The inset mask of mode 1.
  double mask_north = 0.0, mask_south = 0.0, mask_east = 0.0, mask_west = 0.0;  // edges, m
  int mask_rows = 0;                      // rows of the inset mask
  int mask_cols = 0;                      // columns of the inset mask
  double mask_cell_size = 0.0;            // cell edge of the inset mask, m
  int **mask = nullptr;                   // inset mask [row][col], non-zero inside; owned
  std::vector<xy_out_point> points;       // output points in file or mask order
  std::vector<xy_crossing> crossings;     // stream crossings, one per link
  std::vector<xy_edge_segment> boundary;  // sides of the inset mask's edge cells
  guarded_file gw_file;                   // groundwater head output
  guarded_file ov_file;                   // overland depth output
  guarded_file stream_file;               // stream hydrograph output

  xy_output() = default;
  xy_output(const xy_output &) = delete;
  xy_output &operator=(const xy_output &) = delete;
  ~xy_output();

  // Points, sources and output files of the run (open_xy_outputs); the stream
  // crossings of the inset boundary (links and nodes outside the network given
  // by links and nodes_per_link are left out); one row per output file at a
  // hydrograph output time (Julian date t).
  void setup(double grid_north, double grid_west, int grid_rows, int grid_cols, double size,
             int *const *cell_numbers, const double *depth, const double *head);
  void find_stream_crossings(const char *chan_input_name, double *const *flow_table, int links,
                             const int *nodes_per_link);
  void write_step(double t);
};

// One XY boundary point of an inset model: a cell of this model (the ID
// form) or a position (the coordinate form), with its series.
struct xy_point {
  int cell = 0;                   // cell number of the point
  double x = 0.0;                 // easting, m
  double y = 0.0;                 // northing, m
  time_series *series = nullptr;  // values of the point (owned by time_series_list)
};

// One stream point of the XY boundary input, with its inflow series.
struct xy_stream_point {
  double x = 0.0;                 // easting, m
  double y = 0.0;                 // northing, m
  time_series *series = nullptr;  // inflow series of the point (owned by time_series_list)
  int link = 0;                   // channel link of the point
  int node = 0;                   // channel node of the point
  int linknode_given = 0;         // link and node came with the file
};

// A groundwater boundary cell whose head is interpolated from the nearest XY
// interpolation points.
struct interp_point {
  int cell = 0;                         // cell number
  int point_count = 0;                  // points used, 1..5
  guarded_array<time_series *> series;  // series of the points used, 1..point_count
  guarded_array<double> weights;        // their weights 1 / d^2, 1..point_count
};

// XY boundary input of an inset model. A boundary file that does not open,
// has the wrong header, or ends short stops the run (code 4000).
struct xy_input {
  guarded_array<xy_point> ovpts;            // overland depth points, indexed from 0
  guarded_array<xy_point> gwpts;            // groundwater head points, indexed from 0
  guarded_array<xy_stream_point> stpts;     // stream inflow points, indexed from 0
  guarded_array<interp_point> gwInterpPts;  // interpolated groundwater cells 1..count
  guarded_array<xy_point> gw_coord_pts;     // coordinate points of the interpolated heads
  int num_ovpts = 0;                        // overland depth points read
  int num_gwpts = 0;                        // groundwater head points read
  int num_gw_coord_pts = 0;                 // coordinate points read
  int num_stpts = 0;                        // stream points of the stream boundary file

  xy_input();
  xy_input(const xy_input &) = delete;
  xy_input &operator=(const xy_input &) = delete;

  // Boundary files of the XY input cards, read while the project file is read.
  void read_bdy_file(const char *file_name, const char *role, const char *header,
                     guarded_array<xy_point> &points, int &count, bool id_form);
  void read_stream_bdy_file(const char *file_name);
  void read_stream_ts_bdy_file(const char *file_name);
  // Groundwater input: the groundwater points must name cells 1..num_cells;
  // boundary cells of type 8 become fixed-head cells (type 2) interpolated
  // from the nearest interpolation points, refused when none was read.
  void setup_gw_interp_cells(int *gwbound, int num_cells, const double *cell_x,
                             const double *cell_y);
  // Groundwater step: sets the heads of the groundwater points and the
  // interpolated cells to their series values at time t; gain and loss (m3)
  // are the water this gives and takes, with each cell's storage coefficient.
  void apply_gw_heads(double *head, const double *storage, double cell_size, double &gain,
                      double &loss, double t);
  // Channel set-up: every stream point without a link and node from its file
  // is tied to the nearest node of a routed link (link links + 1, node 0 when
  // the network has no node coordinates); a given link and node outside the
  // network is refused with a warning in the same way.
  void assign_stream_point_nodes(int links, const int *nodes_per_link, const int *ltype,
                                 double *const *node_x, double *const *node_y);
};

// Coupling record of the segment-based model Q5; only reached through a pointer.
struct q5_data;

// Frees the record (when there is one) and sets the pointer to null.
void q5_data_free(q5_data **record);

// Q5 inflow series, program-wide: read_run_params opens it and writes its
// header, the step output writes its rows and close_run_files closes it.
extern guarded_file q5_inflow_output;
// Segment-flux coupling of the "q5_input" card: creates the record in the
// model state and reads the segment map and pair file.
void q5_setup_segment_fluxes(model_state &state);
// Every step: the face discharges (m3/s) and, with explicit channel routing,
// the listed node discharges summed per segment. Nothing while the record is null.
void q5_accumulate_segment_fluxes(q5_data *record, const double *qx, const double *qy,
                                  int num_cells, const int *right, const int *below,
                                  int explicit_routing, double *const *qp);
// At a hydrograph output time: one row of segment means for day value `day`.
void q5_write_segment_fluxes(q5_data *record, double day);

// Set-up steps, in the order the driver calls them.
void open_run_files(model_state &state);
void open_map_datasets(model_state &state);
void write_run_linknode_headers(model_state &state);
void open_contam_map_writers(model_state &state);
void open_chan_contam_writers(model_state &state);
void open_xy_outputs(model_state &state);

// Time-loop steps.
void print_step_progress(model_state &state);
void exchange_maps(model_state &state);
void finish_event(model_state &state);
void write_step_output(model_state &state);
void write_step_maps(model_state &state);
// Nutrient companions of the two output steps: the species outlet series at
// a hydrograph output time, the nutrient maps and link/node files at a map time.
void write_nutrient_outlet(model_state &state);
void write_nutrient_maps(model_state &state);
// Run start: proves the total channel files writable and opens the species
// hydrograph files (code 4 with the role and name on failure).
void open_nutrient_series_files(model_state &state);
// Run end: the end records of the nutrient map datasets.
void end_nutrient_datasets(model_state &state);

// Event-start hook, called by init_event: zeroes the groundwater volumes
// gained and lost at the XY boundaries in the event.
void init_event_xy_boundaries(model_state &state);

// Event block of the summary file, written by finish_event.
void write_event_summary(model_state &state);
// One dotted-leader value line: label, fill to `width`, the value's decimal
// point in column width + decimal_column + 2.
void print_summary_value(std::FILE *out, const char *label, double value, int width,
                         const char *format, char fill, int decimal_column, int extra_newlines);
// Constituent and sediment balances of the event and run blocks; set by the
// transport subsystem, skipped while null.
using summary_hook = void (*)(model_state &state, std::FILE *out);
extern summary_hook event_constituent_summary;
extern summary_hook event_sediment_summary;
extern summary_hook run_constituent_summary;
extern summary_hook run_sediment_summary;
// Run-end parts of write_final_summary; each returns false after a failure
// that ends the run-end work (code 4000 reported).
void write_run_summary(model_state &state);
bool write_run_end_files(model_state &state);

// Run-end step after a normal end.
void write_final_summary(model_state &state);
