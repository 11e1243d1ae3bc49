// Infiltration, soil water and groundwater: the soil-layer record of the
// model state's soil table, the soil and groundwater time-loop steps and the
// program-wide list of wells placed in cells.
#pragma once

#include "core/core.h"

struct model_state;

// Three-layer soil parameters of one soil id (layers 1 to 3, slot 0 unused).
struct soil_layer_record {
  double porosity[4] = {};           // volume fraction
  double residual_moisture[4] = {};  // residual water content, volume fraction
  double thickness[4] = {};          // cm
  double cap_head[4] = {};           // Green-Ampt wetting-front capillary head, cm
  double sat_cond[4] = {};           // saturated hydraulic conductivity, cm/h
  double init_moisture[4] = {};      // initial water content, volume fraction
  double wilting_point[4] = {};      // volume fraction
  double field_capacity[4] = {};     // volume fraction
  double pore_index[4] = {};         // Brooks-Corey pore distribution index lambda
  double air_entry_head[4] = {};     // cm, stored as -|value|
  double node_spacing[4] = {};       // spacing of the Richards nodes in the layer, cm
  double haverkamp[4][4] = {};       // [value 0..3][layer]: the four Haverkamp values as read
  double long_run[4] = {};           // [0..3]: per-soil values of the separate-file Richards form
};

// Time-loop steps, in the order the driver calls them.
void run_infiltration(model_state &state);
void soil_evapotrans(model_state &state);
void sacramento_step(model_state &state);
void conceptual_gw_step(model_state &state);
void groundwater_step(model_state &state);

// Empties the program-wide list of wells placed in cells.
void wells_free();

// Sub-basin parameter files ("TOLVA_SACRAMENTO", "TOLVA_CONCEPTUAL_GW"), each
// read from an open file into the model state; a failure is explained and
// reported (code 4000).
void read_sacramento_input(guarded_file &file, model_state &state);
void read_conceptual_gw_input(guarded_file &file, model_state &state);

// ---------------------------------------------------- sub-basin models ----

// Sacramento soil-moisture accounting of the whole basin, one-hour intervals;
// depths mm. The contents are read as fractions of the capacities and held as
// depths.
struct sacramento_params {
  double uztwm = 0.0;               // upper-zone tension water capacity
  double uzfwm = 0.0;               // upper-zone free water capacity
  double uzk = 0.0;                 // upper free water drained per interval (interflow), fraction
  double zperc = 0.0;               // percolation demand multiplier
  double rexp = 0.0;                // percolation demand exponent
  double lztwm = 0.0;               // lower-zone tension water capacity
  double lzfsm = 0.0;               // lower-zone supplementary free water capacity
  double lzfpm = 0.0;               // lower-zone primary free water capacity
  double lzsk = 0.0;                // supplementary free water drained per interval, fraction
  double lzpk = 0.0;                // primary free water drained per interval, fraction
  double pfree = 0.0;               // share of percolation going straight to the free waters
  double saved = 0.0;               // lower free water not available to the tension water
  double uztwc = 0.0;               // upper-zone tension water content
  double uzfwc = 0.0;               // upper-zone free water content
  double lztwc = 0.0;               // lower-zone tension water content
  double lzfsc = 0.0;               // lower-zone supplementary free water content
  double lzfpc = 0.0;               // lower-zone primary free water content
  double sac_balance = 0.0;         // running residual of the model's own balance
  double sac_channel_inflow = 0.0;  // channel inflow of the last interval
  double pbase = 0.0;               // lzsk x lzfsm + lzpk x lzfpm, per interval
};

// Sum of the five contents, mm.
double sacramento_storage(const sacramento_params &p);
// Card number of a Sacramento parameter line (0 the header, 1..16 and 19 the
// value cards, 17 "num_basins", 18 "basin", 20 anything else); the keyword is
// removed from the line.
int sacramento_card_id(char *line);
// One interval with input P (mm) and evapotranspiration demand `et` (mm),
// which comes back as the actual evapotranspiration.
void sacramento_sma_update(sacramento_params &p, double &et, double input);

// Two linear reservoirs of the whole basin, one-hour intervals; depths mm.
struct conceptual_gw_params {
  double slow_max = 0.0;           // slow store capacity
  double fast_max = 0.0;           // fast store capacity
  double slow_rate = 0.0;          // share of the slow content released per interval
  double fast_rate = 0.0;          // share of the fast content released per interval
  double slow_content = 0.0;       // slow store content
  double fast_content = 0.0;       // fast store content
  double underflow_percent = 0.0;  // read and repaired; no step uses it
  double cgw_last_outflow = 0.0;   // outflow of the last interval
  double cgw_max_outflow = 0.0;    // fast_max x fast_rate + slow_max x slow_rate
};

// Card number of a conceptual groundwater line (0 the header, 1..7 the value
// cards, 8 anything else); the keyword is removed from the line.
int conceptual_gw_card_id(char *line);
// One interval with input x (mm): the outflow (mm) of the contents at its
// start, and the input shared between the stores.
double congw_reservoir_step(double input, conceptual_gw_params &p, double &slow_out,
                            double &fast_out);

// Multiple-flow-direction accumulation over the grid (rows x cols, cell size
// dx; `cells` [0..rows + 1][0..cols + 1] holds the cell numbers, 0 outside;
// `elev` by cell number). topodex gives the topographic index ln(a / sum of
// L tan b) of every active cell, produce_upslope_area the accumulated area
// (m2) and the grid header file "upslope.out". False after a reported error.
bool topodex(const double *elev, int *const *cells, double *topo_dex, int rows, int cols,
             double dx);
bool produce_upslope_area(const double *elev, int *const *cells, double *upslope_area, int rows,
                          int cols, double dx);

// ----------------------------------------------- soil tables and wells ----

constexpr int soil_id_limit = 10000;  // soil ids 0..9999 index soil_layer_table

// One well of the WELL_TABLE table, or one well placed in a cell.
struct well_entry {
  int id = 0;            // well id of the table; once placed, the cell number
  int use_series = 0;    // the rate comes from a time series
  double rate = 0.0;     // constant rate, m3/s, positive = withdrawal; 0 with a series
  int series_index = 0;  // index in ts_index_list; 0 for a constant rate
  int row = 0;           // grid row of a placed well
  int col = 0;           // grid column of a placed well
  well_entry *next = nullptr;
};

extern well_entry *well_table;    // rows of the WELL_TABLE table, newest first
extern well_entry *placed_wells;  // wells placed in cells, last placed first
void well_table_free();           // empties well_table
void placed_wells_free();         // empties placed_wells (wells_free at the run end)
void well_place(int id, int cell, int row, int col);
// Places one well per position of `ids` [1..rows][1..cols] holding a well id,
// at the cell `mask` holds there; then empties well_table.
void wells_from_index_map(int **ids, int **mask, int rows, int cols);

// What the Richards soil-table reader (input) fills and reads besides the table.
struct richards_table_args {
  int *num1 = nullptr;                  // per soil id: nodes in layer 1
  int *num2 = nullptr;                  // per soil id: nodes down to the bottom of layer 2
  int *num3 = nullptr;                  // per soil id: nodes down to the bottom of layer 3
  int table_type = 1;                   // 1 Brooks-Corey, 2 Haverkamp
  int num_cells = 0;                    // active cells
  int *numcells = nullptr;              // out: nodes per cell, cells 1..num_cells
  const double *ground_elev = nullptr;  // m, cells 1..num_cells
  const double *bottom_elev = nullptr;  // aquifer bottom, m, cells 1..num_cells
  double aquifer_dz = 0.0;              // aquifer layer thickness, m
  int water_table = 0;                  // a water table is given
  int *soiltype = nullptr;              // soil id per cell
  int long_run = 0;                     // long continuous run
  double *albedo = nullptr;             // long-run per-cell arrays, filled from the per-soil values
  double *veg_height = nullptr;
  double *trans_coef = nullptr;
  double *canopy_resist = nullptr;
  int mapping_form = 0;   // 1: block of the mapping-table file; 0: a file of its own
  int *numtot = nullptr;  // out: saturated-zone node count per cell (with a water table)
};

// ------------------------------------------------- saturated groundwater ----

// Work arrays, options and totals of the two-dimensional unconfined aquifer of
// one run, kept in model_state::gw. Per-cell arrays are one-based over cells
// 1..num_cells; setup_groundwater makes them and the record frees them. Heads
// and elevations in m, rates per unit cell area in m/s, volumes in m3.
// The eliminated tridiagonal of one cell of a relaxation line with the
// coefficients of its neighbours in the lines before and after: what the
// forward sweep reads, and apart from it what the back substitution reads.
struct lsor_factors {
  double mult;     // elimination multiplier of the line's tridiagonal
  double rhs;      // right-hand side, m/s
  double lo_coef;  // coefficient of the neighbour in the previous line, 1/s
  double hi_coef;  // coefficient of the neighbour in the next line, 1/s
};
struct lsor_back {
  double inv;   // 1 / eliminated diagonal
  double next;  // coefficient of the next cell of the line / eliminated diagonal
};
// Slots of a cell's neighbours in the lines before and after, the slot itself
// where there is none.
struct lsor_link {
  int lo;
  int hi;
};

struct groundwater_state {
  int ready = 0;                         // arrays made for this run
  double *gw_tx = nullptr;               // transmissivity along and across the rows, m2/s
  double *gw_sat_thickness = nullptr;    // head above the aquifer bottom, m
  double *gw_sink = nullptr;             // net sink of the step, m/s, + out of the aquifer
  double *gw_leakage = nullptr;          // leakage to the deep aquifer, m/s
  double *well_flux = nullptr;           // well or static-flux rate as applied, m/s, + withdrawal
  double *gw_flux = nullptr;             // water from code-2 fixed-head cells to active cells, m3
  double *wt_release = nullptr;          // water the moving table releases, cm, + into the aquifer
  double *elevgw_old = nullptr;          // head before the solve (soil-store models), m
  double *vol_tile_grid = nullptr;       // water the tile drains took, m3
  double *substep_start_head = nullptr;  // head at the start of the sub-step, m
  double *iter_head = nullptr;           // head the current Picard iterate started from, m
  // The cells in the order of the relaxation's lines: slots 1..num_cells,
  // line by line. The equations of a line are formed where it is relaxed,
  // into a ring of lines that each thread keeps.
  int lsor_lines = 0;              // grid rows or columns the lines run along
  int lsor_in_place = 0;           // the slots are the cells in their own order
  int lsor_uniform = 0;            // every cell has the same lengths
  int lsor_stride = 0;             // cells of the longest line
  int lsor_threads = 0;            // threads the rings are made for
  int *line_first = nullptr;       // first slot of each line 1..lsor_lines + 1
  int *slot_cell = nullptr;        // cell of each slot
  lsor_link *slot_link = nullptr;  // neighbours of each slot in the lines before and after
  lsor_link *line_step =
      nullptr;  // per line: slots from each cell to its neighbours before and after where all
                // cells of the line have the same (0: the cell itself), lo -1 where they differ
  unsigned char *slot_sides =
      nullptr;                  // 1: the previous slot of the line is a neighbour, 2: the next
  double *slot_head = nullptr;  // head of each slot while the lines are relaxed, m
  lsor_factors *lsor_rings = nullptr;    // per thread: the equations of the lines in hand
  lsor_back *lsor_rings_back = nullptr;  // their back substitution, beside them
  double *lsor_scratch = nullptr;  // per thread: two lines' eliminated right-hand sides, two of
                                   // faces, and the heads of the lines relaxed ahead
  double *lsor_pace = nullptr;     // per thread: s a unit of tile work took, sizes the next tiles
  // Old thicknesses and water contents of the column being re-layered, nodes 0..
  int relayer_size = 0;
  double *relayer_dz = nullptr;
  double *relayer_theta = nullptr;
  // Options of the run.
  double relax = 0.0;         // "gw_relax_coeff": line over-relaxation factor, 0 < w < 2
  double tolerance = 0.0;     // "gw_lsor_con": largest head change of a converged pass, m
  int sweep_rows = 1;         // "gw_lsor_dir" 1: lines are grid rows, else columns
  int lsor_order = 1;         // 1 lines forward, 2 backward; flips after each Richards call
  int wells_on = 0;           // the WELL_TABLE table was read
  int redist_reset_done = 0;  // the exfiltration event start has reset the redistribution model
  // Totals of the step that the summaries do not print.
  double wt_release_sum = 0.0;         // release of one call over cells and sub-steps, cm
  double gw_recharge_sum = 0.0;        // recharge taken by every cell in the run, m3
  double gw_recharge_depth_sum = 0.0;  // recharge depths taken before the first event, cm
  double richards_water_sum = 0.0;     // water above the tables of the Richards columns, cm
  double gw_storage_sum = 0.0;         // water of the aquifer over cells, cm
  double subsurface_water_sum = 0.0;   // the two above, cm
  long lsor_passes = 0;                // line-relaxation passes of the run
  // Group starts of the run whose lines a tile relaxed ahead of the decision
  // on the group and kept, and those it undid.
  long lsor_ahead_kept = 0;
  long lsor_ahead_undone = 0;
  int lsor_ahead_test = 0;  // tests: tiles relax ahead as far as any group allows, and the
                            // tile that decides waits until the others can go no further

  groundwater_state() = default;
  groundwater_state(const groundwater_state &) = delete;
  groundwater_state &operator=(const groundwater_state &) = delete;
  ~groundwater_state() { release(); }
  void release();  // frees every array
};

// Checks the groundwater options and inputs against the soil model and the
// channel network (a non-positive or missing relaxation factor, a factor of 2
// or more, plain Green-Ampt, a non-positive aquifer node thickness or bed
// thickness are refused with a message) and makes the solver's arrays. Call
// after the channels and pipes are set up.
void setup_groundwater(model_state &state);
// Event start: clears the event totals of the aquifer.
void init_event_groundwater(model_state &state);
// Advances the aquifer heads by dt seconds; gives the net volume the sources
// and sinks put into the aquifer (m3), 0 after a reported failure.
double gw_flow(model_state &state, double dt);
// The water the soils, streams, lakes, drains and seepage have booked as
// given to the aquifer (positive) or taken from it (negative) since its last
// step, which its heads take at its next step, m3: the aquifer's storage at
// the end of a run is its heads' storage plus this. `recharge`, when given,
// receives the part the soils handed down as recharge.
double gw_pending_volume(const model_state &state, double *recharge = nullptr);
// Water the aquifer of cell i holds with its table at `head`, m over the cell
// (m3 per m2): with the redistribution and multi-layer soil stores the band
// within the store holds the store's porosity and the water above the ground
// all of its height, as the solver's storage coefficients have it; the
// aquifer's `porosity` elsewhere.
double gw_cell_water(const model_state &state, int i, double head, double porosity);
// Stream-aquifer (qriv) and lake-aquifer (lake_cell_exchange) exchange rates:
// 0 when no node exchanges, 1 when some node gains from the aquifer, 2 when
// nodes only lose; 0 after a reported failure.
int chan_gw_exchange(model_state &state);
// What the stream part of the exchange reads of the grid cell under a
// grid-stream pair (gw_pair_cell, channel/channel.h), pair e of stream cell c.
struct gw_pair_cell;
gw_pair_cell chan_gw_pair_cell(const model_state &state, int c, int e);
// What the stream part of the exchange reads of pair e of stream cell c
// while the heads and the beds stand still (gw_pair_plan, channel/channel.h),
// for chan_gw_plan_exchange.
struct gw_pair_plan;
gw_pair_plan chan_gw_pair_plan(const model_state &state, int c, int e);
// What the stream part of chan_gw_exchange finds at the nodes that one
// caller's thread takes (chan_gw_plan_exchange).
struct gw_node_findings {
  bool losing = false;   // a pair would set the losing flag of the exchange's first scan
  bool gaining = false;  // a pair would set its gaining flag
  int code = 0;          // the exchange's result over these nodes (0, 1 or 2)
  bool trouble = false;  // a rate that is not a number or a table out of range
};
// The stream part of chan_gw_exchange for one channel node of channel depth
// `depth` alone, for callers that share the nodes out between threads: the
// node's qriv into q from its grid-stream pairs (plans[p], p in [0, count),
// in the map's order, as chan_gw_pair_plan gives them) and each pair's rate
// (gst_qriv) into rates[p], with the same arithmetic and the same order of
// additions. Prints nothing: where chan_gw_exchange would print or stop, it
// sets `trouble`, and the caller takes the whole exchange again with
// chan_gw_exchange. The rates stand only when some node's pairs set a flag;
// otherwise every one of them is 0, as chan_gw_exchange leaves them.
// Without the stream-aquifer exchange, or with channel-network lakes, use
// chan_gw_exchange (chan_gw_nodes_apart).
void chan_gw_plan_exchange(const model_state &state, double depth, const gw_pair_plan *plans,
                           double *rates, int count, double &q, gw_node_findings &found);
// chan_gw_plan_exchange for every node of row k of the links [lo, hi), from
// the pairs' plans of chan_route (pair_plans, row_pair_first) into qriv and
// chan_route.pair_rates; it stops at the first node after `trouble`.
void chan_gw_plan_row(model_state &state, int k, int lo, int hi, gw_node_findings &found);
// What chan_gw_plan_row reads of each node, row by row, made from the
// pairs' plans of chan_route once they are made (node_plan, node_head,
// node_kr, node_share, pair_share): the nodes of one pair, or of none that
// counts, on trapezoid links or links without a section, it takes several
// at once; the others one by one.
void chan_gw_plan_nodes(model_state &state);
// Whether chan_gw_plan_exchange serves for the exchange of this run: the
// stream-aquifer exchange with its arrays, no channel-network lakes.
bool chan_gw_nodes_apart(const model_state &state);
// Groundwater inflow of the tile drains and leaky pipes of the pipe network,
// called by the pipe step before its solver: fills the network's
// superlink_tile_flow [file node][superlink] and Q_tile_grid per cell (m3/s
// into the pipes); 1 when some drain lay below the water table, else 0. A
// drain below the aquifer bottom or a flow that is not a number sets code
// 131 or 133.
int tile_drain_exchange(model_state &state);
// Well rates per cell area at time t (Julian date) into well_flux (m/s) of the
// well cells; cell_size in m.
void wells_apply_pumping(double *well_flux, int num_cells, double t, double cell_size);

// ------------------------------------------- infiltration and soil water ----

// Richards soil columns: matrices [cell 1..num_cells][node 0..richards_max_nodes],
// node 0 the boundary node above node 1; heads cm, conductivities cm/h, time h.
// Owns every array it holds.
struct richards_columns {
  int richards_max_nodes = 0;   // node slots of a column past node 0
  double **PHEAD = nullptr;     // pressure head, cm, negative unsaturated
  double **PHEADOLD = nullptr;  // head at the start of the sub-step, cm
  double **KHEAD = nullptr;     // relative conductivity, 0..1
  double **THETA = nullptr;     // water content, volume fraction
  double **WATCAP = nullptr;    // specific moisture capacity, 1/cm
  double **WATFLUX = nullptr;   // flux through the top face of the node, cm/h, + downward
  double **SOURCE = nullptr;    // source (+) or sink (-), 1/h
  double **KS = nullptr;        // saturated conductivity, cm/h
  double **DZ = nullptr;        // node thickness, cm
  double **THETAS = nullptr;    // saturated water content
  double **THETAR = nullptr;    // residual water content
  double **THETAWP = nullptr;   // wilting point
  double **THETAFC = nullptr;   // field capacity
  double **LAM = nullptr;       // Brooks-Corey pore distribution index
  double **BP = nullptr;        // Brooks-Corey air-entry head, cm, negative
  double **thehac = nullptr;    // water content where the near-saturation parabola starts
  double **BChc = nullptr;      // head where the near-saturation parabola starts, cm
  double **ALPHA = nullptr;     // Haverkamp alpha, cm
  double **BETA = nullptr;      // Haverkamp beta
  double **AHAV = nullptr;      // Haverkamp A, cm^B
  double **BHAV = nullptr;      // Haverkamp B
  int *num1 = nullptr;          // per soil id 0..9999: nodes in layer 1
  int *num2 = nullptr;          // per soil id: nodes down to the bottom of layer 2
  int *num3 = nullptr;          // per soil id: nodes down to the bottom of layer 3
  int *numcells = nullptr;      // nodes of the column, cells 1..num_cells
  int *numtot = nullptr;        // saturated-zone node count with a water table, cells
  int *bound_type = nullptr;    // top boundary: 1 flux, 2 ponded head, 3 ponded water just gone
  double *dtr = nullptr;        // sub-step carried to the next call, h, cells
  double *avgks = nullptr;      // thickness-weighted saturated conductivity, cm/h, cells
  double *totaldz = nullptr;    // soil thickness, cm, cells
  double *inf_rich = nullptr;   // cumulative flux through the top, cm, cells
  // The rows of the matrices above lie in one block, column after column.
  double *column_store = nullptr;  // every column's rows, columns 0..num_cells
  long column_span = 0;            // doubles of one column, whole cache lines
  // Work vectors 0..richards_max_nodes, made with the matrices.
  double *tri_super = nullptr;    // super-diagonal
  double *tri_main = nullptr;     // main diagonal
  double *tri_sub = nullptr;      // sub-diagonal
  double *tri_rhs = nullptr;      // right-hand side, then the solution
  double *face_k = nullptr;       // conductivity of the face above each node, cm/h
  double *prev_head = nullptr;    // heads of the previous iteration, cm
  double *theta_start = nullptr;  // water contents at the start of the sub-step
  // The columns run in parallel: each thread solves in its own seven work
  // vectors of richards_max_nodes + 1, and the sums go per block of columns.
  double *thread_work = nullptr;  // work vectors of work_threads threads
  int work_threads = 0;           // threads thread_work serves
  double *block_sums = nullptr;   // evaporated and boundary volumes, 2 per block of columns
  // Options of the run ("richards_..." cards).
  double richards_weight = 1.0;         // weight of the upper node in the arithmetic mean
  int richards_k_option = 2;            // face conductivity: 1 arithmetic, 2 geometric
  int richards_c_option = 0;            // retention: 1 Brooks-Corey, 2 Haverkamp, 0 none given
  int richards_upper_option = 1;        // ponded top face: 2 green_ampt, 3 average, else Kr[1]
  int richards_iter_max = 1;            // iterations of a sub-step with a flux top
  double richards_dtheta_max = 0.0025;  // water-content change a sub-step aims at
  double aquifer_dz = 0.0;              // aquifer node thickness, m
  int gw_assign_theta = 0;              // with a water table: only aquifer nodes take theta of h

  richards_columns() = default;
  richards_columns(const richards_columns &) = delete;
  richards_columns &operator=(const richards_columns &) = delete;
  ~richards_columns() { release(); }
  void release();  // frees every array and keeps the options
};

// Set-up of the infiltration model: takes the model from the
// infiltration_model card, checks the soil parameters (an initial moisture
// above porosity or a conductivity of 0 is refused, naming the soil) and makes
// the per-cell state arrays. Call after the soil inputs are read.
void setup_infiltration(model_state &state);

// The four infiltration models, each over dt_s seconds since its last call.
void green_ampt_infil(model_state &state, double dt_s);
void ga_redistribution_infil(model_state &state, double dt_s, int call_number);
void multi_layer_ga_infil(model_state &state, double dt_s);
// Advances every column; gives the depth evaporated (ponded water and upward
// flux out of the top), m summed over cells.
double richards_solve(model_state &state, double dt_s);

// Richards columns: the per-soil and per-cell node counts that the soil-table
// reader fills (richards_args_of points the reader at them), the arrays for
// max_nodes node slots (both false after a reported error), and the column
// set-up from the soil table.
bool alloc_richards_counts(model_state &state);
richards_table_args richards_args_of(model_state &state);
bool alloc_richards_columns(model_state &state, int max_nodes);
void init_richards_columns(model_state &state);
// Retention and conductivity of one column k, and of one node.
void brooks_corey_props(richards_columns &rc, int k, int n);
void havercamp_props(richards_columns &rc, int k, int n);
double soil_head_from_moisture(const richards_columns &rc, int k, int j, int form);
double soil_moisture_from_head(const richards_columns &rc, int k, int j, int form);

// Solves rows 1..n of a tridiagonal system in place (no pivoting): sub-diagonal
// a, main diagonal b (overwritten), super-diagonal c; the solution replaces r.
void tridiag_solve(int n, double *c, double *b, double *a, double *r);

// Event-start hooks, called by init_event. soil_event_evaporation runs the
// Richards columns over the dry spell before the event (long-term runs);
// init_event_soil_moisture resets the infiltration state of the event and,
// in long-term runs, takes the initial moisture from the soil stores.
void soil_event_evaporation(model_state &state);
void init_event_soil_moisture(model_state &state);
// Start moisture of redistribution cell i from its soil store (long runs),
// kept inside the residual content and the porosity.
double redist_store_moisture(model_state &state, int i);
// Event-start hook of the Sacramento model: zeroes its event volumes and
// records the subsurface storage at the event start.
void init_event_sacramento(model_state &state);

// Evapotranspiration withdrawal of the redistribution and multi-layer models;
// each gives the depth withdrawn over dt_s, m summed over cells.
double soil_et_withdraw(model_state &state, double dt_s);
double soil_et_withdraw_layered(model_state &state, double dt_s);

// Water content of soil-constituent layer j (of n) from the redistribution
// store: store water ua, ub (cm), first store depth l1 (cm), porosity phi,
// soil moisture depth s (cm), top constituent layer t_top (cm), water table and
// ground (m), layer thicknesses t[1..3] (m), water-table flag.
double redist_layer_theta(int j, int n, double ua, double ub, double l1, double phi, double s,
                          double t_top, double elevgw, double ground, const double *t,
                          int water_table);
// Water and saturated contents of constituent layers 1..n of one cell from the
// multi-layer store (ua, ub cm); thicknesses t[1..n] in m.
void multi_layer_theta(double ua, double ub, double elevgw, double ground, const double *t,
                       int water_table, const soil_layer_record &soil, int n, double *theta,
                       double *theta_sat);
