// Project input and initialisation: the card records filled from the project
// file, the project reader, and the set-up steps that read the spatial inputs
// and initialise the model state before the time loop.
#pragma once

#include <array>

#include "core/core.h"
#include "input/card_values.h"
#include "output/output.h"

struct model_state;
class vqt_model;

// Values of all project cards, with the objects that cards create or read into.
struct run_params : run_params_values {
  struct xy_output xy_output;           // output of this model for an inset model
  struct xy_input xy_input;             // XY boundary input of this model as an inset
  double *nutrient_km_koc = nullptr;    // twelve Km and Koc values (new[]), first Km or Koc card
  vqt_model *nutrient_model = nullptr;  // nutrient module (new), "nutrients" card

  run_params() = default;
  run_params(const run_params &) = delete;
  run_params &operator=(const run_params &) = delete;
  ~run_params();

  // Resets every card value and frees the objects the cards created; the XY
  // objects stay as built, with their names and flags.
  void clear();
};

// Mapping-table set list of the model state (no step creates a set).
struct map_table_set;
void free_map_table_sets(map_table_set **head);

// Reads the project file into the three card records.
void read_project_file(const char *path, run_params &params, grid_time_params &grid_time,
                       precip_params &precip, int optimiser_mode);
// Sets the project folder from the file's "project_path" card, else from the
// folder part of `path`.
void find_project_path(const char *path);

// Set-up steps, in the order the driver calls them.
void read_run_params(const char *path, model_state &state);
void print_startup_info(model_state &state, const char *path);
void read_spatial_inputs(model_state &state);
void build_cell_connectivity(model_state &state);
void compute_cell_slopes(model_state &state);
void setup_precip_input(model_state &state);
void init_soil_and_lake_storage(model_state &state);
void init_channel_state(model_state &state);
void read_quib_exchange_maps(model_state &state);
void compute_initial_surface_volume(model_state &state);
void init_constituent_masses(model_state &state);
void set_start_time(model_state &state);

// Neighbours of the active cells: for each cell of `mask` (rows 0..rows + 1,
// columns 0..cols + 1, zero border) the cell in the next column, next row,
// previous row and previous column, 0 at the grid edge or outside.
void build_active_cell_neighbors(int rows, int cols, int *rightcon, int *belowcon, int *abovecon,
                                 int *leftcon, int **mask);
// Solid density of soil in the constituent soil masses; never changed.
constexpr double soil_solid_density = 2.65;

// ------------------------------------------------------ domain partition ----

// Share of the grid of the calling process when several processes share a
// run. The program runs as one process, so no run fills it. Vectors are
// one-based (alloc_ivector_named) and live until free_partition_block.
struct partition_block {
  int **partition_grid = nullptr;       // numbered mask while splitting, not owned
  int *cell_in_column_block = nullptr;  // 1 for cells in this process's columns, 1..cells
  int *cell_in_row_block = nullptr;     // 1 for cells in this process's rows, 1..cells
  int *short_row_mask = nullptr;        // 1 for rows of this process, 1..rows
  int *short_column_mask = nullptr;     // 1 for columns of this process, 1..cols
  int partition_rows = 0;               // grid rows
  int partition_cols = 0;               // grid columns
  int partition_cells = 0;              // active cells
  int *row_cell_counts = nullptr;       // active cells per row, 1..rows
  int *column_cell_counts = nullptr;    // active cells per column, 1..cols
};
extern partition_block global_partition;  // the block of this process

// Splits a row of weighted units into consecutive runs, one per process, so
// that the process loads are as even as a greedy search over targets around
// the mean load per process can make them.
class load_partitioner {
 public:
  guarded_array2d<int> splits;  // per candidate: units of processes 1..process_count
  guarded_array<int> scores;    // largest minus smallest process load per candidate
  int process_count = 0;
  int total_load = 0;
  int unit_count = 0;
  int candidate_count = 0;        // 4 x spread + 1
  int mean_load = 0;              // total_load / unit_count
  int spread = 0;                 // width of the target search
  guarded_array<int> unit_loads;  // weight of units 1..unit_count

  explicit load_partitioner(int processes);
  load_partitioner(const load_partitioner &) = delete;
  load_partitioner &operator=(const load_partitioner &) = delete;

  // Takes the weights loads[1..units] and their total, and sizes the candidates.
  void setup(int total, const int *loads, int units);
  // Writes the best split into out[1..process_count]; gives its score.
  int best_split(int *out);

  void compute_spread();
  void evaluate();
  // Hands units out from unit 1: each process but the last takes at least one
  // unit (while one is left for each process after it) and stops once its
  // load reaches `target`; the last takes the rest.
  void greedy_split(int candidate, int target);
  void score_candidates();
  long long max_load(int candidate) const;
  long long min_load(int candidate) const;
  void select_best();  // the first candidate of the smallest score moves to candidate 1
  void swap_candidate(int i);
};

// Grid partition of a run shared by several processes: the block's grid,
// rows, columns and cells are set; group_index 0 is the first process.
void setup_domain_partition(partition_block &block, int group_index, int processes);
void count_active_per_row(partition_block &block);
void count_active_per_column(partition_block &block);
void partition_rows_and_columns(partition_block &block, int group_index, int processes);
// Marks the rows (rows_flag 1) or columns (0) of process group_index + 1 from
// counts[1..processes], and the cells in them.
void set_short_row_masks(partition_block &block, int rows_flag, const int *counts, int group_index,
                         int processes);
void free_partition_block(partition_block &block);
// The run's partition: global_partition from the run's mask and
// global_run_control.
void setup_domain_partition(model_state &state);

// ------------------------------------ raster maps and mapping tables ----

struct olake_record;
struct low_spot_record;
struct ov_boundary_record;
struct wetland_record;
struct soil_layer_record;
struct richards_table_args;

// Modes of read_ascii_map.
constexpr int map_real = 1;    // reals into values_a at the active cells
constexpr int map_mask = 2;    // integers into the whole grid
constexpr int map_real_b = 3;  // reals into values_b at the active cells
constexpr int map_index = 4;   // integer ids into ids at the active cells, counted per id

// Reads one raster map (six-line header, then rows from the north) from `file`,
// positioned at its first line; `grid` is the watershed mask in modes 1, 3, 4
// and the destination in mode 2. Failures are explained and reported at once;
// the result is false after one.
bool read_ascii_map(guarded_file &file, const char *path, int mode, double &north, double &south,
                    double &east, double &west, int &rows, int &cols, int **grid, double *values_a,
                    double *values_b, int *ids, int model_rows, int model_cols, int quiet);

// Overland lake, low-spot and layered-soil files, each read from an open file.
bool is_lake_card(char *line);
bool is_spot_card(char *line);
// Lake numbers must lie in 1..expected_count; `lakes` holds records 0..expected_count.
void read_lake_file(guarded_file &file, int kind, int expected_count, olake_record *lakes);
// Low spots 1..count_out in spots_out; rows and columns must lie on the model grid.
void read_lowspot_file(guarded_file &file, const char *path, int &count_out,
                       guarded_array<low_spot_record> &spots_out, int model_rows, int model_cols);
void read_soil_layer_file(guarded_file &file, soil_layer_record *table);

// Codes of the tables and cards of the mapping-table file.
namespace table_type {
constexpr int roughness = 1;
constexpr int interception = 2;
constexpr int retention = 3;
constexpr int green_ampt_infiltration = 4;
constexpr int green_ampt_initial_soil_moisture = 5;
constexpr int richards_havercamp = 6;
constexpr int richards_brooks = 7;
constexpr int evapotranspiration = 8;
constexpr int sediments = 9;
constexpr int soil_erosion_props = 10;
constexpr int contaminant_transport = 11;
constexpr int wetland_properties = 12;
constexpr int material_index = 13;
constexpr int overland_boundary = 14;
constexpr int time_series_index = 15;
constexpr int well_table = 16;
constexpr int groundwater = 17;
constexpr int groundwater_boundary = 18;
constexpr int area_reduction = 19;
constexpr int vqt_n = 20;
constexpr int vqt_p = 21;
constexpr int vqt_c = 22;
constexpr int vqt_oth = 23;
constexpr int dispersion = 24;
constexpr int vqt_soil_c = 25;
constexpr int vqt_soil_n = 26;
constexpr int vqt_soil_p = 27;
constexpr int vqt_gw_n = 28;
constexpr int vqt_gw_p = 29;
constexpr int vqt_gw_oth = 30;
constexpr int vqt_soil_km = 31;
constexpr int vqt_soil_koc = 32;
constexpr int rough_exp = 33;
constexpr int num_ids = 137;
constexpr int index_map = 138;
constexpr int num_contam = 139;
constexpr int num_sed = 140;
constexpr int multi_layer_soil = 201;
constexpr int rating_curves = 202;
constexpr int precip_conc = 50000;
constexpr int partition = 60000;
}  // namespace table_type

constexpr int table_type_count = 34;     // value_columns_per_type covers codes 1..34
constexpr int max_table_columns = 7;     // value columns the generic reader spreads
constexpr int table_id_limit = 1000000;  // largest table or index-map id accepted
constexpr int kind_text_size = 60;       // size of the error record's kind text
extern const int value_columns_per_type[table_type_count + 1];

int table_type_code(const char *line);       // 0 for a plain line; ROUGHNESS not tested
int mapping_line_code(const char *line);     // as above, with 1 for a ROUGHNESS line
void table_type_name(int code, char *text);  // card word of a code, text of kind_text_size

// Where an index map is read against and where its header goes.
struct index_map_context {
  double *north = nullptr;  // header of the map read last (map_north ... map_cols)
  double *south = nullptr;
  double *east = nullptr;
  double *west = nullptr;
  int *rows = nullptr;
  int *cols = nullptr;
  int **mask = nullptr;         // watershed grid, non-zero at active cells
  int model_rows = 0;           // grid_rows
  int model_cols = 0;           // grid_cols
  guarded_file *log = nullptr;  // summary file; its copy is written when open
  int console_off = 0;          // optimiser_mode: no console copy of the id counts
};
index_map_context make_index_map_context(model_state &state);

// Line-level operations on an open mapping-table file.
// The ID that the index map of table `code` gives the grid position (row,
// col), read without a message; -1 when the table, its map or the position
// cannot be read. `index_file` (file_name_size) receives the map's name.
int index_map_id_at(const char *table_path, int code, int row, int col, char *index_file);
int find_table_index_map(guarded_file &file, int code,
                         char *index_file);  // index_file: file_name_size
int seek_sediment_table(guarded_file &file);
int seek_rating_curve_table(guarded_file &file);
int read_num_ids(guarded_file &file);
int read_num_sed(guarded_file &file);
int read_num_contam(guarded_file &file);
void skip_table_header(guarded_file &file);
// 1 with the row's id and values 1..k; 0 when the id or a value does not read;
// -1 at the end of the file.
int read_table_row(guarded_file &file, int &id, int k, double *values);
// Reads n rows of k values into ids[1..n] and table[1..n][1..k]; every row needs
// an id of 1..table_id_limit and all k values. False after a reported error.
bool read_table_rows(guarded_file &file, const char *table, int n, int k, int *ids,
                     double **table_values, int &largest);
void read_precip_conc(guarded_file &file, int n, double *values);
void build_id_value_lookup(double **table, int n, int column, const int *ids, int largest,
                           double *lookup);
// Fills id_grid [1..model rows][1..model cols] at the active cells; false
// after a reported error (codes 70 to 74, or a bad id at an active cell). An
// active cell needs an id of 1..largest_id, or 0 where zero_allowed (maps
// whose 0 means none, as the well and wetland maps).
bool read_index_map(guarded_file &file, const char *name, const index_map_context &ctx,
                    int **id_grid, int largest_id, bool zero_allowed = false);
// Gives the k-th active cell the lookup value of its id.
void ids_to_cell_values(double *values, const double *lookup, int largest_id, int **id_grid,
                        int **mask, int rows, int cols);
bool struct_alloc(int n, guarded_array<wetland_record> &out);
// Moves the first quoted part of `line` (quotes included) into `text`; false
// when it was cut to `size`.
bool extract_quoted_text(char *line, char *text, int size);
void strip_quotes(char *text);

// The "mapping_table" card is given and its file holds the table of `code`.
bool table_exists(const model_state &s, int code);
// Generic reader, series index table and presence check.
using table_destinations = std::array<double *, max_table_columns>;
int read_mapping_table(int console_off, const char *table_path, int code,
                       const table_destinations &dest, const index_map_context &ctx,
                       int precip_count = 0, double *precip_dest = nullptr);
int read_time_series_index(const char *table_path);
bool ts_index_was_read();  // the series index table of this run has been read
constexpr int num_table_checks = 32;
// Positions of some tables in table_present (the check order).
namespace table_check {
constexpr int roughness = 0;
constexpr int green_ampt_infiltration = 4;
constexpr int evapotranspiration = 9;
constexpr int wetlands = 13;
constexpr int groundwater = 16;
}  // namespace table_check
void check_mapping_tables(const char *table_path, int *table_present, int console_off);
void check_mapping_table(int &flag, int code, const char *table_path, const char *label,
                         int console_off);
void richards_index_map_name(const char *table_path, int option, char *out);

// Tables with a layout of their own.
int read_sediment_table(const char *path, int &count, double **spec_grav, double **part_diam,
                        char ***output_filename, double **f_bind);
int read_soil_erosion_table(const char *path, double *splash_K, double *detach_coef,
                            double *detach_exp, double *detach_crit, double *sed_K,
                            double ***sed_fract, const index_map_context &ctx, int num_classes);
int read_well_table(const char *path, const index_map_context &ctx);
int read_wetland_table(const char *path, int &num_wetlands, guarded_array<wetland_record> &records,
                       int *wetland_mask, const index_map_context &ctx);
constexpr int contaminant_columns = 8;
constexpr int contam_text_size = 300;  // characters of a description or output name
using contaminant_arrays = std::array<guarded_array2d<double> *, contaminant_columns>;
int read_contaminant_table(const char *path, const contaminant_arrays &arrays,
                           guarded_array<double> &precip_conc, guarded_array<double> &partition,
                           const index_map_context &ctx, int num_cells, int &count,
                           char ***descriptions, char ***output_names);
int read_richards_mapping_table(const char *path, int option, int *soil_ids,
                                const index_map_context &ctx, const richards_table_args &args,
                                soil_layer_record *table);
int read_multi_layer_soil_table(const char *path, int *soil_ids, soil_layer_record *table,
                                const index_map_context &ctx);
int read_rating_curves(const char *path, guarded_array<ov_boundary_record> &records,
                       const int *boundary_type, const double *boundary_param, int num_cells);

// Stream mapping-table file and STREAM_MAP files.
namespace stream_table {
constexpr int roughness = 1;
constexpr int vqt_n = 2;
constexpr int vqt_p = 3;
constexpr int vqt_c = 4;
constexpr int vqt_oth = 5;
constexpr int dispersion = 6;
constexpr int num_ids = 37;
constexpr int st_index_map = 38;
}  // namespace stream_table

constexpr int num_stream_tables = 6;
constexpr int max_stream_columns = 4;
extern const int st_value_columns_per_kind[num_stream_tables + 1];  // by code 1..6
int st_map_card_code(const char *line);
void st_map_kind_label(int code, char *text);
int find_stream_index_map(guarded_file &file, int code, char *map_file);  // file_name_size
int read_st_num_ids(guarded_file &file);
using stream_destinations = std::array<double *, max_stream_columns>;
int read_stream_mapping_table(const char *path, int code, const stream_destinations &dest,
                              int links, int max_nodes, const int *nodes_per_link);
void scatter_stream_table_values(double *dest, const double *lookup, int **ids, int links,
                                 const int *nodes_per_link, int width);
// 0 success, -1 does not open, -2 wrong first line, -3 link count differs, -4 a
// value does not read. Form 0: integers into grid [node][link]; form 2: reals
// into dest at link x (max_nodes + 1) + node.
int read_stream_map_file(const char *name, int links, int max_nodes, const int *nodes_per_link,
                         int **grid, double *dest, int form);
void check_stream_table_kind(int &flag, guarded_file &file, int code, const char *label,
                             int console_off);
void check_stream_mapping_table_file(const char *path, int *st_table_present, int console_off);

// Soil tables of the mapping-table file (or the Richards file of its own) that
// fill soil_layer_table. Layered soils: positioned after the card line, gives
// the number of soils. Richards: gives the largest node count of a cell plus 2
// (2 without cells), or 0 after a reported error.
int read_soil_layer_table(guarded_file &file, soil_layer_record *table);
int read_richards_soil_table(guarded_file &file, const richards_table_args &args,
                             soil_layer_record *table);
