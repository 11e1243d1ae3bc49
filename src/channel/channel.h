// Channel routing and pipe networks: the stream network record of a run with
// its structures, pumps, lakes on links, grid-stream map and output location
// lists; the channel input reader and set-up, the hot start, the
// cross-section conversion and the break-point depth tables; the time-loop
// steps of the storm-sewer network, the channel routing, the channel point
// inputs and the peak flow.
#pragma once

#include <cstdint>
#include <vector>

#include "core/core.h"

struct model_state;

// ------------------------------------------------------------ link types ----

// Bits of ltype.
constexpr int link_subsurface = 0x1;   // exchanges water with the aquifer
constexpr int link_erodible = 0x2;     // bed erodes and deposits
constexpr int link_trapezoid = 0x4;    // trapezoid section
constexpr int link_breakpoint = 0x8;   // surveyed section turned into depth tables
constexpr int link_two_stage = 0x10;   // two-stage trapezoid (upper side slope sslope2)
constexpr int link_lake = 0x20;        // lake on the link
constexpr int link_structure = 0x40;   // hydraulic structure
constexpr int link_overtaken = 0x80;   // every node taken by a lake (routing sets it)
constexpr int link_overbank = 0x100;   // overbank flow with the cells
constexpr int link_backwater = 0x200;  // backwater
constexpr int link_section_bits = link_trapezoid | link_breakpoint | link_two_stage;

constexpr int max_upstream_links = 20;  // CONNECT count of one link, at most

// Links of a node row whose kinds, widths and slopes the wide row loops of
// the routing gather at once, in arrays on the stack.
constexpr int lane_links = 256;

// A link the channel loops route: neither lake nor structure nor overtaken.
// Without a branch, so that the wide row loops can take it for several links.
inline bool is_routed_link(int ltype) {
  const bool held = (ltype & (link_lake | link_structure)) != 0;
  const bool overtaken = ((ltype & link_section_bits) != 0) & ((ltype & link_overtaken) != 0);
  return !held & !overtaken;
}

// ------------------------------------------------- structures and pumps ----

// Structure elements of one structure link.
struct structure_link {
  int numstructs = 0;     // elements of the link (NUMSTRUCTS card)
  int first_element = 0;  // first element of the link; 10000 before any
  int last_element = 0;   // last element of the link; 0 before any
};

// Element types, in the order of their type words.
constexpr int num_structure_types = 8;
extern const char *const structure_type_words[num_structure_types];

// One hydraulic structure element.
struct structure_element {
  int type = 0;                               // 1 weir .. 8 rule curve (STRUCTTYPE)
  double length = 0.0;                        // barrel or crest length, m
  double upinvert = 0.0;                      // upstream invert or lowest crest elevation, m
  double downinvert = 0.0;                    // downstream invert, m
  double slope = 0.0;                         // barrel slope, m/m
  double coeff_forward = 0.0;                 // discharge coefficient of forward flow
  double coeff_reverse = 0.0;                 // discharge coefficient of reverse flow
  double culvert_factor = 0.0;                // working inlet-control coefficient of a culvert
  double width = 0.0;                         // barrel width, diameter, A value or steep side slope
  double height = 0.0;                        // barrel height, B value or shallow side slope
  double crest_low_loc = 0.0;                 // location of the lowest crest point, m
  double rough_coeff = 0.0;                   // barrel Manning n
  struct elev_series *elev_series = nullptr;  // rating or rule curve (types 6, 8)
  struct time_series *time_series = nullptr;  // scheduled release (type 7)
};

// One PUMPTO card; no step applies channel pumps.
struct chan_pump {
  int first_value = 0;   // first integer of the card
  int second_value = 0;  // second integer of the card (1 on a plain trapezoid link)
  int flow_kind = 0;     // 0 rate from an elevation series, 1 from a time series
  struct time_series *time_series = nullptr;  // kind 1, null when no name matched
  struct elev_series *elev_series = nullptr;  // kind 0, null when no name matched
  chan_pump *next = nullptr;                  // next pump of the run, newest first
};

// ------------------------------------------------------ channel network ----

// The stream network of one run. Arrays are one-based; node matrices are
// [node][link] with rows 0..maxnodes + 1 and columns 0..links + 1; per-link
// arrays 1..links; per-lake arrays 1..num_lakes; per-cell arrays 1..num_cells.
struct channel_network {
  // Sizes, counts and switches.
  int links = 0;                   // links (LINKS card)
  int maxnodes = 0;                // largest node count of a link (MAXNODES card)
  int link_stride = 0;             // links + 1
  int node_stride = 0;             // maxnodes + 1
  int network_size = 0;            // link_stride * node_stride
  int og_links = 0;                // links, kept when the network has lakes
  int overbank_link_present = 0;   // some link has OVERBANK
  int lakes_on = 0;                // some link is a lake
  int num_lakes = 0;               // lake links
  int mlake_on = 0;                // the file has an MLAKE card
  int num_bp_tables = 0;           // capacity of the break-point depth tables
  int max_npairs = 0;              // largest NPAIRS of the file
  int max_num_interp = 0;          // largest NUM_INTERP of the file
  int num_erodible_bp = 0;         // erodible break-point links
  int num_structure_elements = 0;  // structure elements of the file
  int grid_stream_on = 0;          // the grid-stream map ties nodes to cells
  int stream_cells = 0;            // cells holding stream nodes (STREAMCELLS)
  int max_stream_nodes = 0;        // largest NUMNODES of the grid-stream file

  // Per-link arrays.
  int *ltype = nullptr;        // link_type bits
  int *ldex = nullptr;         // lake number of a lake link, else the link itself
  int *nx1 = nullptr;          // NODES card (2 on a structure link)
  int *nx = nullptr;           // computational nodes (routing may lower it)
  int *og_nx1 = nullptr;       // nx as read
  double *dx = nullptr;        // length of one computational node, m
  double *inv_n = nullptr;     // 1 / Manning n; 0 on a link without a section
  int *ndep = nullptr;         // upstream links (at most 20)
  int **uslinks = nullptr;     // upstream links [link][1..ndep]
  int *dslink = nullptr;       // downstream link, 0 at the outlet
  int *bplink = nullptr;       // number among erodible break-point links, else 0
  int *og_ndep = nullptr;      // ndep as read (networks with lakes)
  int *og_dslink = nullptr;    // dslink as read (networks with lakes)
  int *og_lytpe = nullptr;     // ltype as read (networks with lakes)
  int **og_uslinks = nullptr;  // uslinks as read (networks with lakes)
  struct structure_link *structure_link = nullptr;        // per link, with structures
  struct structure_element *structure_element = nullptr;  // elements 0..num_structure_elements

  // Node matrices [node][link].
  double **bel = nullptr;           // bed (thalweg) elevation, m
  double **yp = nullptr;            // water-surface elevation, m
  double **qp = nullptr;            // discharge, m3/s
  double **chan_depth = nullptr;    // water depth yp - bel, m
  double **area = nullptr;          // flow area, m2
  double **area_old = nullptr;      // flow area at the start of the channel step, m2
  double **conv = nullptr;          // conveyance, m3/s
  double **dconv = nullptr;         // conveyance derivative with depth, m2/s
  double **topw = nullptr;          // top width, m
  double **qlat = nullptr;          // lateral inflow, m2/s
  double **qp_vol = nullptr;        // discharge volume total, m3
  double **qp_vol_sed = nullptr;    // discharge volume total for sediment, m3
  double **yp_max_flood = nullptr;  // highest water-surface elevation reached, m
  double **bottom = nullptr;        // trapezoid bottom width, m
  double **sslope = nullptr;        // trapezoid side slope, horizontal per vertical
  double **bankfull_dep = nullptr;  // bankfull depth, m
  double **sslope2 = nullptr;       // upper side slope of a two-stage trapezoid
  double **max_eros = nullptr;      // largest erosion depth below the initial bed, m
  double **Krb = nullptr;           // bed hydraulic conductivity
  double **Mrb = nullptr;           // bed thickness, m
  double **lnx = nullptr;           // node easting, m
  double **lny = nullptr;           // node northing, m
  double **qriv = nullptr;          // stream-aquifer exchange rate, m3/s
  double **av_qriv = nullptr;       // qriv averaged over the groundwater step, m3/s
  double **pct_flooded = nullptr;   // share of the node under a lake
  double **gst_Vp = nullptr;        // exchange volume for the groundwater step, m3
  int **table_num = nullptr;        // break-point depth table of the node
  int **con_vect = nullptr;         // cell of the node without the grid-stream map
  // Flat [node + link * node_stride]; empty without POINTSOURCE or PUMPTO cards.
  std::vector<struct time_series *> stream_pointsource;  // point inflow series
  std::vector<chan_pump *> stream_pumps;                 // pump of the node
  chan_pump *pump_list = nullptr;                        // every pump of the run, owned

  // Break-point depth tables [table 1..num_bp_tables][row 0..numhts of the
  // table]: each table holds the rows of its own NUM_INTERP, in bp_rows.
  double **xarea = nullptr;          // flow area, m2
  double **xtw = nullptr;            // top width, m
  double **xk = nullptr;             // conveyance, m3/s
  double **xp = nullptr;             // wetted perimeter, m
  double **xi1 = nullptr;            // first moment of area about the surface (mesh routing)
  double **xdkda = nullptr;          // dK/dA (mesh routing)
  int *numpairs = nullptr;           // points of the section behind the table
  int *numhts = nullptr;             // depth rows of the table
  double *ht_spc = nullptr;          // depth step of the table, m
  std::vector<double *> bp_columns;  // the row pointers of the six columns above
  std::vector<std::vector<double>> bp_rows;  // per table, the rows of its columns
  double ***xbp_lnn = nullptr;               // section x per [bplink][node][point], m
  double ***ybp_lnn = nullptr;               // section elevation per [bplink][node][point], m
  double **max_yp = nullptr;                 // highest water surface per [bplink][node], m
  double **ch_sand_vol0 = nullptr;           // initial sand volume per [bplink][node], m3
  double *bp_work_x = nullptr;               // section in hand, points 1..max_npairs
  double *bp_work_y = nullptr;               // section in hand, points 1..max_npairs
  int xsec_table_exceeded = 0;               // a break-point depth lay above its table

  // Lakes on links.
  int *lake2link = nullptr;                 // lake number of each link, 0 for others
  double *minwse = nullptr;                 // minimum water surface, m
  double *initwse = nullptr;                // initial water surface, m
  double *maxwse = nullptr;                 // maximum water surface, m
  int *yes_static_lake = nullptr;           // extent is the whole search list
  int *yes_defined_curve_lake = nullptr;    // the lake has a rating curve
  int *numrate = nullptr;                   // rows of the rating curve
  double **lake_rate_elev = nullptr;        // rating elevation [lake][row], m
  double **lake_rate_volume = nullptr;      // rating volume [lake][row], m3
  double **lake_rate_area = nullptr;        // rating area [lake][row], m2
  int *numpts = nullptr;                    // cells of the search list
  int ***lake_search = nullptr;             // search cell [lake][1 row, 2 column][point]
  int *lake_cells = nullptr;                // cells under the lake
  double *lake_volume = nullptr;            // volume, m3
  double *prevlake_volume = nullptr;        // volume at the previous step, m3
  double *lake_volume_last_chan = nullptr;  // volume at the previous channel step, m3
  double *lake_area = nullptr;              // surface area, m2
  double *lake_elev = nullptr;              // water-surface elevation, m
  double *cumulative_lake_evap = nullptr;   // evaporation total, m3
  double *lake_in_dv = nullptr;             // inflow volume of the step, m3
  double *lake_out_dv = nullptr;            // outflow volume of the step, m3
  double *Mlake = nullptr;                  // bed thickness of lake losses, m
  int *calc_loss = nullptr;                 // the lake loses water to the aquifer
  int *lake_mask = nullptr;                 // lake of each cell, 0 none
  int *new_flooded_grid = nullptr;          // cells taken by a lake this step
  double *lake_source = nullptr;            // source term of lake cells
  double *lake_cell_exchange = nullptr;     // lake-aquifer exchange per cell
  int *og_gwbound_type = nullptr;           // groundwater boundary type after lake set-up
  double lake_volume_initial_total = 0.0;   // lake volume at the run start, m3

  // Grid-stream map [cell s][stream node k].
  int *gst_ncellsingrid = nullptr;    // stream nodes in cell s
  int **gst_link = nullptr;           // link of node k of cell s
  int **gst_node = nullptr;           // node of node k of cell s
  int **gst_gnum = nullptr;           // cell number of cell s
  double **gst_pct = nullptr;         // share of the node's channel in the cell
  double **gst_qlat = nullptr;        // lateral exchange with the cell, m3/s
  double **gst_qriv = nullptr;        // stream-aquifer exchange in the cell, m3/s
  double **gst_qriv_vol = nullptr;    // its volume, m3
  double **gst_Vlat = nullptr;        // lateral volume, m3
  double **gst_sac_weight = nullptr;  // share of the Sacramento outflow
  double **gst_cgw_weight = nullptr;  // share of the conceptual-groundwater outflow

  // Hot start and output location lists.
  int chan_routing_active = 0;   // some node holds water; routing runs
  int num_hyd_locations = 0;     // hydrograph locations
  int *hlink = nullptr;          // link of each hydrograph location
  int *hnode = nullptr;          // node of each hydrograph location
  int num_gwflux_locations = 0;  // groundwater flux locations
  int *gwflink = nullptr;        // link of each groundwater flux location
  int *gwfnode = nullptr;        // node of each groundwater flux location
  int num_cell_locations = 0;    // cell depth/discharge locations
  int *celrowloc = nullptr;      // grid row of each cell location
  int *celcolloc = nullptr;      // grid column of each cell location
  int *gnumlocater = nullptr;    // cell number of each cell location, 0 inactive
  int num_sed_locations = 0;     // sediment locations
  int *slink = nullptr;          // link of each sediment location
  int *snode = nullptr;          // node of each sediment location
  int num_sjunc_locations = 0;   // superjunction locations
  int *sjunc = nullptr;          // superjunction of each location
  int num_slnode_locations = 0;  // superlink node locations
  int *sl_link = nullptr;        // superlink of each location
  int *sl_node = nullptr;        // node of each location
};

// Frees every array of the network and clears it.
void free_channel_network(channel_network &net);

// The links of [lo, hi) from the first to the last that has a node in row
// k, as [lo, hi) again (empty when none has): the links around them hold no
// node of the row, and a row loop over them would only keep their values.
// A link with a node in row k has one in every row above, so a loop down
// the rows narrows the links of the row above and walks each link once.
inline void row_links(const channel_network &net, int k, int &lo, int &hi) {
  while (lo < hi && k > net.nx[lo]) lo++;
  while (hi > lo && k > net.nx[hi - 1]) hi--;
}

// 1 in trapezoid[j] for a trapezoid link among the n links from lo, for the
// wide row loops. A trapezoid link's section stands under its own index
// (ldex names another only for a lake link, which has no section bits), so
// those loops read a row's widths and side slopes straight from
// bottom[k] + lo and sslope[k] + lo.
[[gnu::always_inline]] inline void row_trapezoids(const channel_network &net, int lo, int n,
                                                  long *trapezoid) {
  const int *const ltype = net.ltype + lo;
#pragma omp simd
  for (int j = 0; j < n; j++) trapezoid[j] = (ltype[j] & link_trapezoid) != 0 ? 1 : 0;
}

// --------------------------------------------------- storm-sewer network ----

struct superlink_work;  // solver work arrays of a run (channel/superlink_solver.h)

// The storm-sewer network of one run: superjunctions (manholes, inlets and
// outlets) joined by superlinks, each a chain of pipes. Superlink l has N
// pipes (superlink_cnodes; nnodes as read); pipe k joins node k to node k + 1,
// node 1 lies at the upstream and node N + 1 at the downstream superjunction.
// Per-superjunction arrays are 1..n_sjunc, per-superlink arrays 1..n_slink;
// node and pipe matrices are [k][l] with rows 0..node_rows and columns
// 0..n_slink + 1. With superlink_c_opt the node and pipe matrices hold the
// computational pipes, and dx keeps the file lengths [file pipe][l]. Freed
// with the record.
struct superlink_network {
  // Switches and counts.
  int superlink_on = 0;        // "storm_sewer": the network is simulated
  int leaky_pipes = 0;         // some pipe has a conductivity above 0
  int superlink_c_opt = 0;     // "superlink_c_opt": pipes divided into computational pipes
  int high_head_release = 0;   // "high_head_release": heads above ground spill onto the cell
  int superlink_drainmod = 0;  // "superlink_drainmod": handed to the tile-drain exchange
  int n_sjunc = 0;             // superjunctions (SJUNC lines)
  int n_slink = 0;             // superlinks (CONNECT lines)
  int max_slink_pipes = 0;     // largest pipe count of a superlink (computational when larger)
  int max_file_pipes = 0;      // largest pipe count of an SLINK line
  int slink_dim = 0;           // largest of the three counts + 2
  int node_rows = 0;           // rows of the node and pipe matrices
  int file_rows = 0;           // rows of dx, otc_node and otc_pipe

  // Superjunctions.
  int *sjunc_type = nullptr;            // 0 plain, 1..9 inlet with that many grates, >10 outlet
  int *bound = nullptr;                 // 1 for an outlet (type above 10): head held at invert
  double *sjunc_ground_elev = nullptr;  // ground elevation, m
  double *sjunc_invert = nullptr;       // invert elevation, m
  double *sjunc_area = nullptr;         // plan area, m2 (storage per metre of head)
  double *sjunc_grate_side = nullptr;   // grate side length, m
  double *sjunc_grate_dia = nullptr;    // grate diameter, m
  int *superjunct_i = nullptr;          // grid row; channel link for type 999
  int *superjunct_j = nullptr;          // grid column; channel node for type 999
  int *superlink_junc_gnum = nullptr;   // cell of the superjunction, 0 none
  double *sjunc_head = nullptr;         // water-surface elevation H, m
  double *sjunc_inflow = nullptr;       // surface, tile and release inflow, m3/s
  double *sjunc_flow_to_superlink = nullptr;  // overland unit discharge at an inlet
  int *superlink_chan_con_node = nullptr;     // channel node of a type-999 outlet
  int *superlink_chan_con_link = nullptr;     // channel link of a type-999 outlet
  double *sjunc_to_chan_vol = nullptr;        // volume for the channel, m3, cleared by the channel
  double *sjunc_to_surface_vol = nullptr;     // volume put on the surface, not yet booked, m3
  double *sjunc_chan_stage = nullptr;         // channel water surface at a type-999 outlet, m
  int *sjunc_links_first = nullptr;   // superlinks at junction s: entries first[s]..first[s+1]-1
  int *sjunc_links = nullptr;         // those superlinks; ending ones before starting ones
  int *sjunc_links_ending = nullptr;  // count of the ending ones per junction

  // Superlinks.
  int *us_sjunc = nullptr;          // upstream superjunction
  int *ds_sjunc = nullptr;          // downstream superjunction
  int *nnodes = nullptr;            // pipe count as read
  int *superlink_cnodes = nullptr;  // pipe count the solver uses
  double *slink_inv_us = nullptr;   // invert of node 1, m
  double *slink_inv_ds = nullptr;   // invert of node N + 1, m

  // Nodes [k][l], k = 1..N + 1.
  double **node_ground_elev = nullptr;       // ground elevation, m
  double **slink_node_Zinv = nullptr;        // invert elevation, m
  double **As = nullptr;                     // manhole plan area, m2
  int **inlet_type = nullptr;                // 0 no inlet, 1..9 grates
  int **superlink_node_i = nullptr;          // grid row
  int **superlink_node_j = nullptr;          // grid column
  int **superlink_node_gnum = nullptr;       // cell, 0 none
  double **grate_sidelength_node = nullptr;  // grate side length, m
  double **grate_dia_node = nullptr;         // grate diameter, m
  double **slink_node_depth = nullptr;       // depth above the invert, m, at least 1e-4
  double **Q_node = nullptr;                 // lateral inflow of the last sub-step, m3/s
  double **flow_to_superlink = nullptr;      // overland unit discharge at an inlet node

  // Pipes [k][l], k = 1..N.
  int **sec_type = nullptr;                        // 1 circular, 2 arch, 3 rectangular
  double **diameter = nullptr;                     // diameter or height, m
  double **width = nullptr;                        // width of an arch or rectangle, m
  double **S0 = nullptr;                           // bed slope, m/m
  double **M_n = nullptr;                          // Manning n
  double **dx = nullptr;                           // length as read [file pipe][l], m
  double **dxc = nullptr;                          // length the solver uses, m
  double **superlink_pipe_conductivity = nullptr;  // conductivity of a leaky pipe, 0 tight
  double **drain_spacing = nullptr;                // drain spacing of a leaky pipe, m
  double **superlink_tile_flow = nullptr;          // groundwater inflow [file node][l], m3/s
  double **indep = nullptr;                        // work matrix of the tile-drain exchange
  double **Q = nullptr;                            // flow of the pipe, m3/s, + downstream
  int **otc_node = nullptr;                        // computational node of file node [p][l]
  int **otc_pipe = nullptr;                        // first computational pipe of file pipe [p][l]

  // Grid-pipe map of leaky pipes: listed cells c and their entries e.
  int gpi_ncells = 0;                    // cells listed (PIPECELLS)
  int gpi_maxpipes = 0;                  // largest entry count of a cell
  int *gpi_ncellsingrid = nullptr;       // entries of cell c
  int **gpi_link = nullptr;              // superlink [c][e]
  int **gpi_node = nullptr;              // node as numbered in the superlink file [c][e]
  int **gpi_gnum = nullptr;              // cell number [c][e]
  double **gpi_pct = nullptr;            // share of the pipe node in the cell [c][e]
  double *Q_tile_grid = nullptr;         // tile-drain flow of a cell, m3/s, cells 1..
  double *vol_tile_grid = nullptr;       // tile volume of a cell over the run, m3
  double *tilerecharge_to_gw = nullptr;  // work array of the tile-drain exchange

  // Exchange with the cells, cells 0..num_cells + 1.
  double *cell_to_superlink_vol = nullptr;  // water into the pipes since the sediment move, m3
  double *depth_copy = nullptr;             // ov_depth before the last solver call, m

  // Sediment carried into the pipes with the captured water (sediment runs).
  double **ov_superlink_sed = nullptr;     // sediment from each cell [class][cell], m3
  double *sed_into_pipes_event = nullptr;  // per class, this event, m3
  double *sed_into_pipes_run = nullptr;    // per class, this run, m3
  double sed_water_in_event = 0.0;         // water that carried sediment in, this event, m3
  double sed_water_in_run = 0.0;           // the same over the run, m3
  double sed_water_out_event = 0.0;        // pipe water back on the cells, this event, m3
  double sed_water_out_run = 0.0;          // the same over the run, m3
  double sed_water_gross_event = 0.0;      // water in and out, this event, m3
  double sed_water_gross_run = 0.0;        // the same over the run, m3

  // Step bookkeeping and the volumes of the run, m3.
  int superlink_call_count = 0;      // solver calls of the run
  double superlink_interval = 0.0;   // pipe step interval, days
  double superlink_last_time = 0.0;  // last pipe step, Julian date
  double superlink_next_time = 0.0;  // next pipe step, Julian date
  double superlink_net_vol = 0.0;    // water in the pipes and node manholes after the last call
  double superlink_init_vol = 0.0;   // the same after the second call
  double junction_vol = 0.0;         // water held in the superjunctions after the last call
  double initial_vol = 0.0;          // water in the network at the set-up
  double call_capture_vol = 0.0;     // overland water captured in the last call
  double call_to_chan_vol = 0.0;     // water delivered to channel nodes in the last call
  double call_to_surface_vol = 0.0;  // water put on the surface in the last call
  double call_outside_vol = 0.0;     // water that left through other outlets in the last call
  double call_cleanup_vol = 0.0;     // water the solver's corrections created (+) or removed (-)
  int call_cleanup_count = 0;        // corrections of the last call
  int call_substeps = 0;             // sub-steps of the last call
  int call_surface_flag = 0;         // the last call put water on the surface
  int call_chan_flag = 0;            // the last call delivered water to a channel
  int cleanup_warned = 0;            // the correction warning has been printed this run
  int tile_exchange_result = 0;      // result of the last tile-drain exchange
  int tile_exchange_on = 0;          // the tile-drain exchange runs at the next step
  superlink_work *work = nullptr;    // solver work arrays, owned
  guarded_file flows_file;           // "superlink_flows.out", open from the first call

  superlink_network() = default;
  superlink_network(const superlink_network &) = delete;
  superlink_network &operator=(const superlink_network &) = delete;
  ~superlink_network();
};

// Frees every array of the network and clears it.
void free_superlink_network(superlink_network &net);

// ------------------------------------------------ inputs of the set-up ----

// Switches and per-cell inputs that the channel set-up reads from the rest of
// the run. The pointers are not owned.
struct channel_inputs {
  int mesh_on = 0;                       // mesh channel routing choice ("chan_mesh")
  int stream_exchange_on = 0;            // stream-aquifer exchange ("stream_loss")
  double k_river = 0.0;                  // default bed conductivity
  double m_river = 1.0;                  // default bed thickness, m
  int sediment_on = 0;                   // channel sediment transport
  int sacramento_on = 0;                 // Sacramento sub-basin model
  int topo_index_on = 0;                 // Sacramento "topo_index" card
  int cgw_on = 0;                        // conceptual groundwater sub-basin model
  int *gwbound = nullptr;                // groundwater boundary type, cells 1..num_cells
  const double *topo_dex = nullptr;      // topographic index, cells 1..num_cells
  const double *upslope_area = nullptr;  // upslope area, m2, cells 1..num_cells
  const int *con_link = nullptr;         // link of the link map, cells 1..num_cells
  const int *con_node = nullptr;         // node of the link map, cells 1..num_cells
};

// What the channel input reader needs besides the network.
struct chan_read_inputs {
  guarded_file *chan_file = nullptr;    // open channel input file
  guarded_file *gst_file = nullptr;     // open grid-stream file, or null
  int grid_stream_on = 0;               // read the grid-stream file
  int mesh_on = 0;                      // build the mesh-routing rows of the tables
  int stream_exchange_on = 0;           // bed conductivity and thickness are needed
  int gw_simulation = 0;                // lake-loss cells get boundary type 7
  double k_river = 0.0;                 // default bed conductivity
  double m_river = 1.0;                 // default bed thickness, m
  int console = 1;                      // progress lines go to the console
  int **mask = nullptr;                 // cell number per [row][column], 0 outside
  int rows = 0;                         // grid rows
  int cols = 0;                         // grid columns
  const double *ground_elev = nullptr;  // ground elevation, m, cells 1..num_cells
  double cell_size = 0.0;               // cell edge, m
  int num_cells = 0;                    // active cells
  int *gwbound = nullptr;               // groundwater boundary type, cells 1..num_cells
};

// ------------------------------------------------ reading and set-up ----

// Card code of the first word of `line` (1..78, 78 for none), which is removed.
int chan_card_id(char *line);
// Reads the channel input file into `net`; gives mlake_on. Failures are
// reported at once (code 4000) or left in global_error.
int read_chan_input(channel_network &net, const chan_read_inputs &in);
// Parses the rest of a PUMPTO line into a new pump at the head of `list`;
// null after a flow-type error (reported at once).
chan_pump *read_chan_pump(char *rest, int link, int ltype, chan_pump *&list);

// Prepares the channel network of the run (nothing without explicit routing).
void setup_channels(model_state &state);
// Storm-sewer pipe network of the "storm_sewer" card, and the ties of its
// outlet junctions to the channel network. Failures are left in
// global_error (code 4, or 4000 after the explanation).
void setup_superlink_pipes(model_state &state);
void connect_superlink_channels(model_state &state);
// Reads the superlink file and, with leaky pipes, the grid-pipe file (null
// when none is open) into `net`, whose switches are set; divides the pipes
// with superlink_c_opt. 0, -1 after an invalid line, -9 after a format error
// of the grid-pipe file; every message is printed.
int read_superlink_input(guarded_file &superlink_file, guarded_file *grid_pipe_file,
                         superlink_network &net, int **mask, int rows, int cols);
// Card code of the first word of a grid-pipe line, which is removed: 0
// "pipecells", 1 "cellij", 2 "numpipes", 3 "spipe", 4 any other or none.
int gridpipe_card_code(char *line);
// exchange_arrays: the stream-aquifer arrays are needed.
void setup_grid_stream(channel_network &net, int exchange_arrays, int num_cells);
void compute_sacramento_weights(channel_network &net, const channel_inputs &in, int num_cells,
                                int console);
void compute_cgw_weights(channel_network &net, const channel_inputs &in, int **mask, int rows,
                         int cols, int num_cells, double cell_size, int console);
void cconnect(int num_cells, int rows, int cols, int **mask, const int *cell_link,
              const int *cell_node, channel_network &net);
void write_short_links(const channel_network &net);
void write_bad_thalweg(const channel_network &net, const double *ground_elev);

// Hot start and output location lists; each does nothing when its file is not open.
void read_channel_hotstart(channel_network &net, guarded_file &file);
void read_hydrograph_links(channel_network &net, guarded_file &file);
void read_gw_flux_links(channel_network &net, guarded_file &file);
void read_cell_locations(channel_network &net, guarded_file &file, int **mask, int rows, int cols);
void read_sediment_links(channel_network &net, guarded_file &file, guarded_file &out);
void read_superjunction_list(channel_network &net, guarded_file &file);
void read_superlink_node_list(channel_network &net, guarded_file &file);
// Running number of the active cell at entry i of the row and column lists.
void find_cell_number(int **mask, int rows, int cols, const int *row_list, const int *col_list,
                      int *result, int i);

// ------------------------------------------------------ cross-sections ----

// Mode 1: flow area to depth, water surface and conveyance; mode 2: water
// surface to area, top width, conveyance and its derivative. Other modes do
// nothing. Failures are reported at once (code 4000).
void ex_section(channel_network &net, int mode);
// The conversion of ex_section for the nodes of one link, in mode 1 from the
// areas `area` (the network's own, or another array of its shape); sets
// `exceeded` when a break-point table ran out. Gives LONG_MAX, or the key of
// the first failing node, which ex_section_report reports (the smallest key
// of several links is the first failure in link and node order).
long ex_section_link(channel_network &net, double **area, int mode, int link, int &exceeded);
void ex_section_report(long key, int node_stride);
// Mode 1 of node `node` of link `link` alone, from `area`, as ex_section_link
// converts it; LONG_MAX or the failure's key.
long ex_section_area_node(channel_network &net, double **area, int link, int node, int &exceeded);
// Threads of a loop over the links: each thread gets whole links and at
// least chan_min_thread_nodes nodes; below that the work of a thread is
// smaller than the cost of waking it (bench_threads measures that cost).
constexpr long chan_min_thread_nodes = 1536;
int chan_link_threads(const channel_network &net);

// Sections of one break-point link as read, handed to interp_bp_xsec.
struct bp_link_sections {
  int link = 0;             // the link
  int num_sections = 0;     // 1 or 2
  int npairs[3] = {};       // points per section 1..2
  int num_interp[3] = {};   // NUM_INTERP per section 1..2
  int node[3] = {};         // node of each section 1..2
  int first = 1;            // node of the first section
  int last = 1;             // node of the second section (first with one section)
  double mannings_n = 0.0;  // Manning n of the link
  double **xbp = nullptr;   // section x [point][section], m
  double **ybp = nullptr;   // section elevation [point][section], m
};

// The break-point tables' row pointers for tables 1..tables, each table
// without rows until alloc_bp_table gives it its own; the four columns, and
// with mesh_on also xi1 and xdkda. False after a reported allocation failure.
bool alloc_bp_tables(channel_network &net, int tables, int mesh_on);
// Rows 0..rows of every column of table t, zeroed; false after a reported
// allocation failure.
bool alloc_bp_table(channel_network &net, int t, int rows);
void free_bp_tables(channel_network &net);

// ex_section of one node only (mode 1 or 2); failures are reported at once.
void ex_section_node(channel_network &net, int mode, int link, int node);

// Builds the depth tables of one break-point link; table_count is the
// running count of tables (updated). Failures are reported at once.
void interp_bp_xsec(channel_network &net, const bp_link_sections &sections, int &table_count,
                    int mesh_on);
// Rebuilds the depth table of one node of an erodible break-point link from
// its resampled section.
void xsec_depth_table(channel_network &net, int mesh_on, int link, int node);
// Explains that a section of `link` has too many wet segments at one level
// and reports code 4000; false.
bool report_jagged_section(int link, bool from_update);

// ----------------------------------------------------- time-loop steps ----

// Time-loop steps, in the order the driver calls them.
void superlink_step(model_state &state);
// Advances the pipe network over dt seconds (one call of the pipe step):
// exchanges with the cells of `ov_depth` (cell edge `cell_size`, m), solves
// every sub-step and books the call's volumes in `net`. 0, -9 when
// "superlink_flows.out" cannot be made, -1 after a failed depth or linear
// solve; the messages are printed.
int superlink_solve(superlink_network &net, int call_number, double cell_size, double *ov_depth,
                    double dt);
// Water held in the pipes and node manholes (as the solver measures it) and
// in the superjunctions, m3.
double superlink_storage(const superlink_network &net);
void channel_step(model_state &state);
// Puts the stream head boundary depth (from its series when it has one) on
// the outlet node, the last node of the last link, with the node's flow
// area and section values; gives 0.
int apply_stream_head_boundary(model_state &state);
// The head boundary of a channel step: the stage of the model time on the
// outlet node, and the water that put on the node or took from it in the
// head-boundary totals.
void stream_head_boundary_step(model_state &state);
// Water held in the routed links (nodes 1 .. nx of every routed link), m3.
double routed_volume(const channel_network &net);
// Moves the lakes' surface exchanges booked since the last call into the
// event and run totals.
void harvest_lake_volumes(model_state &s);
void read_chan_point_step(model_state &state);
void track_peak_flow(model_state &state);

// Event-start hooks, called by init_event: init_event_channel_state restarts
// the channel clock, takes the event-start copies of the channel totals and
// sums the water in the channels and lakes; init_event_pipe_network restarts
// the pipe network's clock and zeroes its event volumes.
void init_event_channel_state(model_state &state);
void init_event_pipe_network(model_state &state);

// Bed change of an event end: xsec_update turns each erodible break-point
// node's change of bed sand into a new section and bed (applied to the
// sections, bel and the depth tables with the "adjust_channel_bed" card, else
// only to new_bel); channel_bed_change runs it and, with the card, gives the
// erodible trapezoid nodes their new beds. Failures are reported (code 4000).
void xsec_update(model_state &state);
void channel_bed_change(model_state &state);

// ----------------------------------------------------- channel routing ----

// Work arrays and counters of the explicit routing and of the lateral
// exchange, kept for one run in model_state::chan_route. Node matrices are
// [node][link] like the network's; per-cell arrays 1..num_cells; flat arrays
// node + link * node_stride.
// What the stream-aquifer exchange reads of a grid-stream pair
// (chan_gw_pair_cell, soil/soil.h): its grid cell and its share of the
// node, and of the cell, with a water table, its head, the aquifer bottom
// and the ground (m), and whether the aquifer codes the cell 4 (a stream
// cell) with the groundwater model on; those 0 without a water table.
struct gw_pair_cell {
  int cell = 0;
  double share = 0.0;
  double head = 0.0;
  double bottom = 0.0;
  double ground = 0.0;
  int stream = 0;
};

// What the stream-aquifer exchange reads of a grid-stream pair while the
// heads and the beds stand still (chan_gw_pair_plan, soil/soil.h): its
// share of the node; for a pair that counts, what gw_pair_cell holds of its
// cell, the node's bed (m) and the bed's conductance over its thickness
// (1/s), and the node's section: its link's section bits, side factor, bottom
// width (m), two-stage bank depth (m) and upper side factor, or its
// break-point table. A pair that does not count exchanges nothing.
struct gw_pair_plan {
  double share = 0.0;
  double head = 0.0;
  double bottom = 0.0;
  double ground = 0.0;
  double bed = 0.0;
  double kr = 0.0;
  double side = 0.0;
  double base = 0.0;
  double bank = 0.0;
  double side2 = 0.0;
  int counts = 0;
  int section = 0;
  int table = 0;
};

// The kind bit of chan_route.node_plan of a node the wide form of the
// exchange takes: one pair (or none) that counts, on a trapezoid link or a
// link without a section.
constexpr std::uint8_t node_plan_lane = 1;

struct chan_route_state {
  int ready = 0;                     // arrays allocated for this run
  double **area_start = nullptr;     // area at the start of the sub-step, m2
  double **area_iter = nullptr;      // predicted area, m2
  double **qp_old = nullptr;         // discharge at the start of the sub-step, m3/s
  double **qp_last = nullptr;        // discharge of the start state, m3/s
  double **qp_iter = nullptr;        // discharge of the predicted state, m3/s
  double **qriv_old = nullptr;       // stream-aquifer exchange at the sub-step start
  double **qlat_org = nullptr;       // qlat before the overbank correction, m2/s
  double **qlat_old = nullptr;       // qlat at the sub-step start, m2/s
  double **side_root = nullptr;      // sqrt(1 + z^2) of each node's side slope z, kept per step
  double **inflow_rows = nullptr;    // node_inflow by rows [node][link], m3/s
  int **status_node = nullptr;       // 1 while a lake holds the node (with lakes)
  double *ov_depth_saved = nullptr;  // cell depths at the sub-step start, m
  double *lateral_rough = nullptr;   // depth-dependent Manning n of the cells
  double *node_inflow = nullptr;     // flat: point, pipe and series inflow of the step, m3/s
  double *point_rate = nullptr;      // flat: the point-source file's and series' part of it, m3/s
  double *point_cut = nullptr;       // flat: point withdrawal the node could not give, m3
  double *point_draw = nullptr;      // flat: the withdrawals (<= 0) among point_rate, m3/s
  double *point_drawn = nullptr;     // flat: water withdrawn since the constituent transport, m3
  double *link_sums = nullptr;       // lateral gain (2 i) and loss (2 i + 1) of link i, m3
  double *link_carry = nullptr;      // per link: what a node-by-node sweep carries on
  double *link_floor = nullptr;      // per link: the least slope of the flat-surface rate
  double *link_roots = nullptr;      // per link: the square root of that least slope
  double *link_courant = nullptr;    // per link: sub-step over node length, s/m
  int *link_work = nullptr;          // per link i: nodes of links 1..i plus i, 0 at 0
  int serial_middle = 0;             // structures or lake releases between predictor and corrector
  double pipe_inflow = 0.0;          // pipe-network inflow of the step to routed nodes, m3/s
  double series_inflow = 0.0;        // series point inflow of the step to routed nodes, m3/s
  int overbank_active = 0;           // overbank exchange has been seen in this run
  int first_substep_done = 0;        // qp_last and qp_iter have their first values
  int dry_chan_steps = 0;            // consecutive dry channel steps (long-term runs)
  long substep_count = 0;            // routing sub-steps taken in the run
  long undone_attempts = 0;          // attempts undone and retried with half the sub-step
  long ahead_substeps = 0;           // sub-steps predicted and corrected before the scan's meeting
  long repeated_substeps = 0;        // of those, iterated again with the scan's shorter sub-step
  int last_substeps = 0;             // sub-steps of the last routing call
  double routed_seconds = 0.0;       // sum of the sub-step lengths of the last call, s
  // Links that take sub-steps of their own inside the network's, in link
  // order: sub_group[link] is the link's place among them or -1, and
  // rate_keep[link] 0 for such a link (its flat-surface rate does not bound
  // the network's sub-step), else 1. sub_rate and sub_speed: per link, the
  // largest flat-surface rate (1/s) and velocity over node length (1/s) at
  // the channel step's start. The flat node tables of their own steps: area
  // (m2), depth (m), conveyance (m3/s), the conductance of the faces at the
  // node (m2/s), the discharge of the node's face below (m3/s) and its
  // volume over the network's sub-step (m3), the conductance of the face
  // below the node inside its link (m2/s); and what stands over a network
  // sub-step: the bed (m), bottom width (m), side slope, sqrt(1 + side
  // slope^2), the lateral, point and pipe inflow and the aquifer's (m3/s).
  std::vector<int> sub_links, sub_group;
  std::vector<double> rate_keep, sub_rate, sub_speed;
  // Per link that steps on its own, by its place among them: its node
  // steps in a network sub-step as the rates at the channel step's start
  // give them; sub_order, their places by that cost, the costliest first.
  std::vector<double> sub_cost;
  std::vector<int> sub_order;
  std::vector<double> sub_area, sub_depth, sub_conv, sub_cond, sub_q, sub_sum;
  std::vector<double> sub_face, sub_bel, sub_bottom, sub_slope, sub_side, sub_lat, sub_seep;
  // A routing region's threads: the scan's per-link values of each (rows
  // 3 t, 3 t + 1, 3 t + 2: carry, floor, courant of thread t) for at most
  // scan_threads of them, and the tiles they share out, made for a team of
  // tiled_team with tiled_parts tiles each (per tile: first link, end link,
  // first row, end row), and what they were made from: the work of each of
  // a band's rows, the work of a tile starting on each row, and the tiles'
  // first rows.
  double **thread_scan = nullptr;
  int scan_threads = 0;
  int tiled_team = 0;
  int tiled_parts = 1;
  std::vector<int> tile_edges;
  std::vector<long> row_costs;
  std::vector<long> start_costs;
  std::vector<int> tile_first_rows;
  // 1 on each node row that holds the last node of a link (rows 0 to the
  // most nodes of any link), as a region's meeting found it: the rows whose
  // discharges read the first nodes of the links below.
  std::vector<char> last_node_rows;
  // The time the sweeps spent in each tile since the tiles were last split,
  // each row's share of it as the splits so far found it, and the sub-step
  // count at the last split.
  std::vector<double> tile_seconds;
  std::vector<double> row_seconds;
  long tiles_timed_from = 0;
  // The grid-stream pairs of each channel node, for a region's threads that
  // take the stream-aquifer exchange node by node (with the exchange on),
  // row by row of the node tables: the pairs of node k of link i are
  // entries row_pair_first[k * (links + 1) + i] to row_pair_first[k *
  // (links + 1) + i + 1] - 1 of row_pair_cell (the stream cell) and
  // row_pair_entry (its pair), in the map's order. Pairs on no node of the
  // links are left out. map_pair_row gives each pair's place among them by
  // its place in the map's order (stream cell s from cell_pair_first[s]),
  // -1 for a pair left out.
  std::vector<int> row_pair_first;
  std::vector<int> row_pair_cell;
  std::vector<int> row_pair_entry;
  std::vector<int> row_pair_link;  // the link of each pair there
  std::vector<int> cell_pair_first;
  std::vector<int> map_pair_row;
  // What each of those pairs reads, made at the start of every routing call
  // (the heads stand still while the channel routes), its rate (gst_qriv)
  // while a region's threads take the exchange, and its stream-aquifer
  // volume of the last sub-step, m3, when they book the pairs apart;
  // stream_cells_apart says that no grid cell lies under two stream cells,
  // so that they can. While a region books them, the volume of stream cell
  // s's grid cell (stream_gw_volume) is kept in cell_volume at the place of
  // its first pair when all its pairs lie on that cell and on one node
  // (cell_of[s], else 0), so that the threads that book the nodes of a tile
  // write beside one another only at the tile's edges; that place is
  // row_pair_held[p] for each such pair (else -1), and the booking of the
  // node adds the volume there. pair_volume has one more volume, always 0;
  // pair_volume_counted holds the volumes of the sub-step before while a
  // region's counting thread counts them and the next ones are booked.
  // chain_rows: the pairs' places, in the order the exchange totals take
  // them (stream cells last to first, each one's pairs in order; that last
  // volume for a pair left out); spread_rows and spread_cells: the places
  // and grid cells of the other stream cells' pairs, in that order.
  std::vector<gw_pair_plan> pair_plans;
  std::vector<double> pair_rates;
  // The same per node, row by row of the node tables (row_pair_first's
  // places), for the wide form of the exchange: the head of the node's pair
  // (m), its bed's conductance over its thickness (1/s) and its share, and
  // the node's kind and what its head tells (chan_gw_plan_nodes); pair_share
  // holds every pair's share in the pairs' order.
  std::vector<double> node_head;
  std::vector<double> node_kr;
  std::vector<double> node_share;
  std::vector<std::uint8_t> node_plan;
  std::vector<double> pair_share;
  // Per node row, whether it holds nodes that the wide form of the exchange
  // leaves (1, else 0).
  std::vector<int> row_alone;
  std::vector<double> pair_volume;
  std::vector<double> pair_volume_counted;
  std::vector<int> cell_of;
  std::vector<double> cell_volume;
  std::vector<int> row_pair_held;
  std::vector<int> chain_rows;
  std::vector<int> spread_rows;
  std::vector<int> spread_cells;
  int stream_cells_apart = 0;
};

// Channel point-source file: the head and first values at set-up (1 when
// the first timed change's date was read, 0 without timed changes or after
// a reported error, -1 at the end of the file), one timed change (1 next date
// read, 0 after the last record, -1 end of file). Sources on one node add up.
int read_chan_point_input(guarded_file &file, const channel_network &net, int num_constituents,
                          int &num_sources, int &num_records, double *q, double **conc, int date[5],
                          std::vector<int> &address);
int read_chan_point_record(guarded_file &file, int num_constituents, int num_sources,
                           int records_read, int num_records, double *q, double **conc, int date[5],
                           const std::vector<int> &address);
// The point-source part of the initial channel state: opens the file of the
// "chan_point_input" card, allocates the point arrays and reads the head.
void setup_chan_point_input(model_state &state, const char *path);

// Allocates the routing work arrays of the run once; false after a reported failure.
bool setup_chan_routing(model_state &state);
// Keeps sqrt(1 + z^2) of every node's side slope z in chan_route.side_root
// for the wide area-to-depth rows; each routing call renews it.
void keep_side_roots(model_state &state);
// Frees the routing work arrays, the point-source arrays and the exchange
// volumes of the run (model_state destructor).
void free_chan_routing(model_state &state);

// ------------------------------------- channel sediment and constituents ----

// Flat address of node `node` of link `link` in the per-node rows of the
// channel sediment and constituent arrays: link * node_stride + node, the
// stride being the node dimension (maxnodes + 1) of the [node][link] tables.
inline int node_address(const channel_network &net, int link, int node) {
  return link * net.node_stride + node;
}

// Channel and lake sediment arrays of a run (alloc_channel_sediment_arrays).
// Node tables are [node][link]; row tables [node_address][position]; lake
// tables [lake][class or fine position]. Freed with the record.
struct chan_sed_arrays {
  double **new_bel = nullptr;           // bed elevation after bed change, m, erodible nodes
  double **org_bel = nullptr;           // bed elevation at the run start, m, erodible nodes
  double ***ch_wash_vol = nullptr;      // fine sediment in suspension [node][link][position], m3
  double ***ch_sand_vol = nullptr;      // bed sand [node][link][0..n + 1], m3; n_sand + 1 the bed
  double ***qlat_sed = nullptr;         // lateral sediment of the step [node][link][class], m3
  double ***qlat_tot_sed = nullptr;     // lateral sediment of the run [node][link][class], m3
  double **SS_node_conc = nullptr;      // suspended concentration [address][position], mg/L
  double **SS_node_conc_vol = nullptr;  // suspended concentration [address][position], m3/m3
  double **chan_sed_conc = nullptr;     // concentration [address][class 0..n], mg/L, 0 the sum
  double **qsmax = nullptr;             // flux at the node [address][position 0..n + 1], m3/s
  double **qsmax_total = nullptr;       // flux written to the link/node dataset [node][link]
  double *wash_outlet_rate = nullptr;   // fine sediment out of the outlet node, 0..n_fine, m3/s
  double *sand_outlet_rate = nullptr;   // sand out of the outlet node, 0..n_sand + 1, m3/s
  double *sand_lateral_vol = nullptr;   // sand from the cells in the step, 0..n_sand, m3
  double bed_volume_init = 0.0;         // bed sand of the erodible nodes at the run start, m3
  // Run and event totals (m3); element 0 of a per-position total is its sum.
  double *run_sed_to_chan = nullptr;     // from the cells into the channels, per class, 0 the fines
  double *event_sed_to_chan = nullptr;   // the same over the event
  double *run_sand_lateral = nullptr;    // sand added from the cells, per sand position
  double *event_sand_lateral = nullptr;  // the same over the event
  double *run_sand_outlet = nullptr;     // sand out of the outlet, 0..n_sand + 1
  double *event_sand_outlet = nullptr;   // the same over the event
  double *run_wash_outlet = nullptr;     // fine sediment out of the outlet, per fine position
  double *event_wash_outlet = nullptr;   // the same over the event
  double event_wash_rate_max = 0.0;      // largest outlet fine-sediment rate of the event, m3/s
  double run_wash_rate_max = 0.0;        // largest outlet fine-sediment rate of the run, m3/s
  double event_sand_init = 0.0;          // sand in the routed links at the event start
  double event_wash_init = 0.0;          // fine sediment in suspension at the event start
  double sand_final = 0.0;               // sand in the routed links at the last event end
  double wash_final = 0.0;               // fine sediment in suspension at the last event end
  // Per class: 1 when what the land gives a lake stays in the lake cells'
  // own records (the sand, deposited on them), 0 when the lake holds it.
  int *lake_class_flag = nullptr;
  // Work arrays of the channel sediment steps, made on their first call of the run.
  double *bed_rate = nullptr;        // sand transport rate per node address, m3/s
  double **advect_flux = nullptr;    // fine-sediment face flux [address][position], m3
  double **temp_conc = nullptr;      // predicted concentration [address][position]
  double **temp_flux = nullptr;      // predictor face flux [address][position], m3
  double ***temp_mass = nullptr;     // predicted volume [node][link][position], m3
  double *node_net = nullptr;        // net change of one node per position, m3
  double *junction_drawn = nullptr;  // volume drawn back from a junction node, per position
  double **lake_drawn = nullptr;     // volume drawn back out of each lake [lake][position]
  double **min_bel = nullptr;        // lowest bed a node may reach [node][link], m
  double *xsec_work = nullptr;       // section elevations being moved, points 1..max_npairs
  // Lakes on links.
  double *tot_lake_depo_in = nullptr;           // deposit into each lake in the run, m3
  double *tot_lake_sand_in = nullptr;           // sand into each lake in the run, m3
  double *event_lake_sand_in = nullptr;         // sand into each lake in the event, m3
  double *event_lake_depo_in = nullptr;         // deposit into each lake in the event, m3
  double *init_sed_vol_lake = nullptr;          // suspended sediment of each lake at the start, m3
  double **lake_depo_vol = nullptr;             // lake bed deposit [lake][0..n], m3
  double **qlat_lake_sed = nullptr;             // lateral sediment into lakes [lake][class], m3
  double **sed_vol_overland_to_lake = nullptr;  // [lake][class], m3
  double **SS_conc_lake = nullptr;              // [lake][position], mg/L
  double **SS_conc_vol_lake = nullptr;          // [lake][position], m3/m3
  double **SS_vol_lake = nullptr;               // [lake][position], m3
  double **SS_vol_lake_to_overland = nullptr;   // [lake][position], m3
  double **SS_vol_overland_to_lake = nullptr;   // [lake][position], m3
  double **SS_vol_lake_settled = nullptr;       // [lake][position], m3
  double **SS_vol_chan_to_lake = nullptr;       // [lake][position], m3
  double **SS_vol_lake_to_chan = nullptr;       // [lake][position], m3
  double **GLOBAL_SS_vol_lake_to_chan = nullptr;       // run total [lake][position], m3
  double **GLOBAL_SS_vol_chan_to_lake = nullptr;       // run total [lake][position], m3
  double **GLOBAL_sed_vol_overland_to_lake = nullptr;  // run total [lake][class], m3
  double **GLOBAL_SS_vol_lake_to_overland = nullptr;   // run total [lake][position], m3
  double **GLOBAL_SS_vol_lake_settled = nullptr;       // run total [lake][position], m3
  double **GLOBAL_SS_vol_overland_to_lake = nullptr;   // run total [lake][position], m3
  double **sand_vol_deposited_lakebank = nullptr;      // sand left on lake banks [lake][class], m3
  double ***qlat_lake = nullptr;                       // [cell][lake][class], m3
  double *volm = nullptr;                              // lake work value per class
  int *num_lake_cells = nullptr;                       // cells of each lake as counted

  chan_sed_arrays() = default;
  chan_sed_arrays(const chan_sed_arrays &) = delete;
  chan_sed_arrays &operator=(const chan_sed_arrays &) = delete;
  ~chan_sed_arrays();
};

// Channel and lake constituent arrays of a run that the model-state
// constituent group does not hold (alloc_channel_contaminant_arrays).
// Node tables are [constituent][node_address]; lake tables
// [constituent][lake]. Freed with the record.
struct chan_con_arrays {
  double **chan_vqt_source = nullptr;           // nutrient-module source at the node, g
  double **q_node_mass = nullptr;               // mass through the node since the last transport, g
  double **chan_point_mass_flux = nullptr;      // point-source mass waiting for the transport, g
  double **conc_qlat = nullptr;                 // concentration of the lateral inflow, g/m3
  double **chan_qlat_mass = nullptr;            // lateral mass waiting for the transport, g
  double **chan_decay_coef = nullptr;           // first-order decay, 1/s
  double **chan_disp = nullptr;                 // dispersion coefficient, m2/s
  double **chan_gw_mass = nullptr;              // mass exchanged with the aquifer, g
  double **qriv_mass = nullptr;                 // stream-aquifer exchange mass, g
  double *chan_soil_water_partition = nullptr;  // partition coefficient per constituent
  double **chan_tot_node_mass = nullptr;        // dissolved plus attached mass, g
  double **chan_node_fraction_dissolved = nullptr;  // dissolved share of the node mass
  double **chan_node_sed_source_mass = nullptr;     // attached mass released at the node, g
  double ***chan_qlat_sed_mass = nullptr;  // attached lateral mass [constituent][address][class]
  double ***chan_sed_contam_node_conc = nullptr;  // attached concentration, same shape
  double ***chan_sed_fract_attached = nullptr;    // attached share per class, same shape
  double **lake_conc = nullptr;                   // lake concentration, g/m3
  double **lake_mass = nullptr;                   // lake mass, g
  double **lake_vqt_source = nullptr;             // nutrient-module source of the lake, g
  double **lake_decay_coef = nullptr;             // lake decay, 1/s
  double **lake_chan_inflow_mass = nullptr;       // mass in from the channels, g
  double **lake_ov_inflow_mass = nullptr;         // mass in from the cells, g
  double **lake_point_mass = nullptr;             // point-source mass, g
  double **lake_decay_mass = nullptr;             // decayed mass, g
  double **lake_precip_mass = nullptr;            // rain mass, g
  double **lake_gw_mass = nullptr;                // mass exchanged with the aquifer, g
  double **lake_chan_outflow_mass = nullptr;      // mass out to the channels, g
  double **lake_chan_exchange_mass = nullptr;     // mass exchanged with the channel nodes, g
  double **ov_lake_sed_source = nullptr;        // attached mass from the cells [constituent][lake]
  double **chan_lake_sed_source = nullptr;      // attached mass from the channels
  double **lake_tot_mass = nullptr;             // dissolved plus attached lake mass, g
  double **lake_settled_sed_mass = nullptr;     // attached mass settled in the lake, g
  double **lake_sed_contam_source = nullptr;    // attached mass released in the lake, g
  double **lake_fraction_dissolved = nullptr;   // dissolved share of the lake mass
  double ***lake_sed_contam_conc = nullptr;     // attached concentration [constituent][lake][class]
  double ***lake_sed_fract_attached = nullptr;  // attached share per class, same shape
  double *chan_lake_mass_init = nullptr;        // lake mass at the start / 1000, per constituent

  chan_con_arrays() = default;
  chan_con_arrays(const chan_con_arrays &) = delete;
  chan_con_arrays &operator=(const chan_con_arrays &) = delete;
  ~chan_con_arrays();
};

// Set-up steps of setup_channels: the channel sediment arrays (nothing
// without channel sediment transport) and the channel constituent arrays
// (nothing without channel constituents); failures are reported at once.
void alloc_channel_sediment_arrays(model_state &state);
void alloc_channel_contaminant_arrays(model_state &state);
