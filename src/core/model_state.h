// The record of one model run. run_model builds it on the heap before the
// project file is read, hands it to every set-up and time-loop step, and
// destroys it at the run end; nothing of one run survives into the next.
// Members stand in groups, in this order; each subsystem adds its members to
// its own group.
#pragma once

#include "calibration/calibration.h"
#include "core/core.h"
#include "input/input.h"
#include "output/output.h"
#include "soil/soil.h"
#include "transport/transport.h"

// Calendar date and time of day.
struct date_record {
  int year = 0;
  int month = 0;
  int day = 0;
  int hour = 0;
  int minute = 0;
  int second = 0;  // the precipitation periods use it as a spare
};

// Setting of the "daily_output" card; no step writes the output.
struct daily_output_record {
  int given = 0;                   // copy of the card's given-flag
  guarded_file file;               // never opened by a step
  char name[file_name_size] = {};  // file name from the card
};

constexpr int soil_table_size = 10000;      // soil ids 0..9999
constexpr int max_precip_periods = 100000;  // precipitation periods of one event

struct model_state {
  // ----------------------------------------------------------- file block ----
  guarded_file raingage_file;          // precipitation event file
  guarded_file hmet_input_file;        // hourly weather file
  guarded_file orog_temp_file;         // orographic temperature file
  guarded_file soil_layer_input_file;  // layered-soil table
  guarded_file summary_file;           // run summary
  guarded_file exchange_map_file;      // exchange map file of the co-run model
  guarded_file optim_output_file;      // event peaks and volumes for calibration

  // ----------------------------------------------------------- run values ----
  double dt_seconds = 0.0;             // model time step, s
  double base_dt_seconds = 0.0;        // time step set from the cards, s
  int grid_rows = 0;                   // grid rows
  int grid_cols = 0;                   // grid columns
  int total_minutes = 0;               // run duration, min
  int hyd_interval_steps = 0;          // hydrograph output interval, time steps
  int map_interval_steps = 0;          // map output interval, time steps
  int outlet_row = 0;                  // outlet cell row
  int outlet_col = 0;                  // outlet cell column
  double outlet_slope = 0.0;           // outlet overland slope, m/m
  double q_out = 0.0;                  // current outlet discharge, m3/s
  double event_peak_q = 0.0;           // largest outlet discharge since the event start, m3/s
  date_record peak_date;               // calendar date and time of event_peak_q
  int map_rows = 0;                    // rows of the raster map read last
  int map_cols = 0;                    // columns of the raster map read last
  double map_north = 0.0;              // north edge of the raster map read last, m
  double map_south = 0.0;              // south edge of the raster map read last, m
  double map_east = 0.0;               // east edge of the raster map read last, m
  double map_west = 0.0;               // west edge of the raster map read last, m
  int keep_running = 0;                // the time loop goes on while set
  int loop_iteration = 0;              // passes of the time loop begun
  int *rightcon = nullptr;             // cell in the next column, cells 1..num_cells, 0 none
  int *belowcon = nullptr;             // cell in the next row, cells 1..num_cells, 0 none
  int *leftcon = nullptr;              // cell in the previous column, cells 1..num_cells, 0 none
  int *abovecon = nullptr;             // cell in the previous row, cells 1..num_cells, 0 none
  double cell_size = 0.0;              // cell edge, m
  int step_count = 0;                  // time steps taken since the start
  double *surface_moisture = nullptr;  // surface soil water, volume fraction, cells 1..num_cells

  // ---------------------------------------- event totals and run switches ----
  int rain_steps = 0;       // time steps with rain in the event
  double cfs_factor = 0.0;  // cubic feet per cubic metre
  int lakes_on = 0;         // lakes on channel links are simulated
  int qout_cfs = 0;         // outlet discharge reported in ft3/s
  int quiet = 0;            // "quiet" card: no console progress lines
  int long_term = 0;        // continuous run over several events
  int calib_run = 0;        // the run fills calibration results

  // ------------------------------------------------- channel series files ----
  guarded_file chan_depth_file;      // channel depth series
  guarded_file chan_discharge_file;  // channel discharge series
  guarded_file chan_velocity_file;   // channel velocity series
  guarded_file chan_stage_file;      // channel stage series
  guarded_file chan_sed_flux_file;   // stream sediment-flux series

  // ---------------------------------------------------------------- clock ----
  int cal_year = 0;                      // calendar year of sim_time
  int cal_month = 0;                     // calendar month of sim_time
  int cal_day = 0;                       // day of the month of sim_time
  int cal_hour = 0;                      // hour of sim_time
  int cal_minute = 0;                    // minute of sim_time
  int cal_second = 0;                    // whole seconds of sim_time
  double start_date_time = 0.0;          // start of the run, Julian date
  double time_eps = 0.0;                 // tolerance of a due time, days
  double dt_days = 0.0;                  // model time step, days
  double sim_time = 0.0;                 // current model time, Julian date
  double sim_start_time = 0.0;           // time the steps are counted from, Julian date
  double ov_dt_days = 0.0;               // overland routing interval, days
  double ov_last_time = 0.0;             // last overland routing, Julian date
  double ov_next_time = 0.0;             // next overland routing, Julian date
  double inf_dt_days = 0.0;              // infiltration interval, days
  double inf_last_time = 0.0;            // last infiltration step, Julian date
  double inf_next_time = 0.0;            // next infiltration step, Julian date
  double next_hmet_time = 0.0;           // next hourly weather record, Julian date
  double precip_next_period_time = 0.0;  // start of the next precipitation period, Julian date
  double event_due_time = 0.0;           // start of the current precipitation event, Julian date
  double event_stop_time = 0.0;          // end of a single-event run, Julian date

  // ----------------------------------- per-cell arrays and hourly weather ----
  double *ov_depth = nullptr;        // overland water depth, m, cells 1..num_cells
  double *cell_rain_rate = nullptr;  // rain intensity, mm/h, cells 1..num_cells
  int *soiltype = nullptr;           // soil id, cells 1..num_cells
  int event_number = 0;              // precipitation events begun
  int event_active = 0;              // an event is in progress (rain or its recession)
  int event_end = 0;                 // raised when an event ends; the map exchange acts on it
  int event_finished = 0;            // raised when an event ends; finish_event acts on it
  double gmt_offset = 0.0;           // local time minus GMT, h
  double event_min_q = 0.0;          // outlet discharge below which an event is over, m3/s
  int sweep_order = 0;               // direction of the next alternating-direction sweep
  guarded_array2d<double> hmet_hourly_history;  // last two hours of weather values

  // --------------------------------------------------------- constituents ----
  int ov_con_trans = 0;            // overland constituent transport is simulated
  int all_contam_output = 0;       // map and link/node output of every constituent
  int num_constituents = 0;        // constituents of the run
  int num_table_contaminants = 0;  // contaminants of the mapping table; negative: none read
  int con_sweep_order = 0;         // direction of the next constituent transport sweep
  // Per constituent 1..num_constituents; totals in the constituent's mass unit.
  guarded_array<double> precip_conc;                // concentration in rain
  guarded_array<double> ov_mass_init;               // overland mass at the run start
  guarded_array<double> ov_mass_final;              // overland mass at the run end
  guarded_array<double> ov_mass_out;                // overland mass through the outlet
  guarded_array<double> ov_qlat_mass;               // overland mass exchanged with channels
  guarded_array<double> ov_mass_decay;              // overland mass lost to decay
  guarded_array<double> ov_point_mass;              // overland mass from point sources
  guarded_array<double> ov_exfil_mass;              // mass brought up by exfiltration
  guarded_array<double> ov_precip_mass;             // mass brought by rain
  guarded_array<double> ov_infil_mass;              // mass carried down by infiltration
  guarded_array<double> ov_mass_error;              // overland mass-balance error
  guarded_array<double> ov_land_mass;               // mass on the land surface
  guarded_array<double> ov_land_mass_init;          // land-surface mass at the run start
  guarded_array<double> ov_land_mass_final;         // land-surface mass at the run end
  guarded_array<double> ov_uptake_mass;             // mass taken up by plants
  guarded_array<double> event_ov_mass_init;         // overland mass at the event start
  guarded_array<double> event_ov_decay_mass;        // event decay
  guarded_array<double> event_ov_uptake_mass;       // event uptake
  guarded_array<double> event_ov_infil_mass;        // event infiltration transfer
  guarded_array<double> event_ov_exfil_mass;        // event exfiltration transfer
  guarded_array<double> event_ov_qlat_mass;         // event exchange with channels
  guarded_array<double> event_ov_mass_out;          // event outlet mass
  guarded_array<double> event_ov_point_mass;        // event point-source mass
  guarded_array<double> event_ov_precip_mass;       // event rain mass
  guarded_array<double> event_ov_land_mass;         // land-surface mass at the event start
  guarded_array<double> event_ov_neg_mass;          // event mass of negative-concentration cleanup
  guarded_array<double> ov_out_dmt;                 // outlet mass of the current step
  guarded_array<double> ov_point_dmt;               // point-source mass of the current step
  guarded_array<double> ov_decay_dmt;               // decay of the current step
  guarded_array<double> ov_infil_dmt;               // infiltration transfer of the current step
  guarded_array<double> ov_qlat_dmt;                // channel exchange of the current step
  guarded_array<double> ov_uptake_dmt;              // uptake of the current step
  guarded_array<double> ov_vqt_dmt;                 // nutrient-module change of the current step
  guarded_array<double> ov_vqt_dmt_in;              // nutrient-module gain of the current step
  guarded_array<double> ov_vqt_dmt_out;             // nutrient-module loss of the current step
  guarded_array<double> ov_precip_dmt;              // rain mass of the current step
  guarded_array<double> ov_exit_mass;               // mass leaving through boundary cells
  guarded_array<double> global_mass_con_error;      // run mass-balance error
  guarded_array<double> global_mass_decay;          // run decay
  guarded_array<double> global_mass_init;           // mass of the whole model at the run start
  guarded_array<double> global_mass_final;          // mass of the whole model at the run end
  guarded_array<double> global_point_source;        // run point-source mass
  guarded_array<double> global_mass_out;            // run outlet mass
  guarded_array<double> global_gw_mass;             // run mass to groundwater
  guarded_array<int> constituent_type;              // kind of each constituent
  guarded_array<double> water_soil_partition_coef;  // water-soil partition coefficient
  guarded_array3d soil_mass;                        // soil mass [constituent][cell][layer]
  guarded_array3d soil_conc;                        // soil concentration [constituent][cell][layer]

  // --------------------------------------------------------- pipe network ----

  // -------------------------------------------------------------- channel ----
  int chan_routing_on = 0;                    // explicit channel routing
  int chan_con_trans = 0;                     // channel constituent transport is simulated
  double overbank_max_dv = 0.0;               // largest overbank volume change per step, m3
  int chan_lake_first_call = 0;               // lakes on links not yet handled by the channel step
  guarded_file con_output_file;               // channel contaminant data
  char con_output_name[file_name_size] = {};  // name of con_output_file

  // ------------------------------------------------- precipitation source ----
  double rain_intensity = 0.0;                   // uniform rain, mm/h
  double rain_duration = 0.0;                    // uniform rain, min
  int num_events = 0;                            // precipitation events of the run
  int uniform_step_count = 0;                    // uniform-rain steps of the event
  double *event_time_table = nullptr;            // start of each event, Julian date, events 0..
  guarded_array2d<double> gauge_period_rates;    // rain per gauge and period, mm/h
  date_record period_dates[max_precip_periods];  // start of each period of the event

  // ------------------------------------------------------------- sediment ----
  ov_sed_record *ov_sed = nullptr;           // overland sediment, when sediment transport is on
  struct sediment_control sediment_control;  // sediment options and output files

  // ----------------------------------------------------------------- snow ----
  int melt_vol_layers = 0;          // columns of the snow melt-volume table
  double snow_wave_exponent = 0.0;  // exponent of the snow-layer kinematic wave
  double snow_phi = 0.0;            // phi of the snow-layer kinematic wave
  double snow_dt_seconds = 0.0;     // time step of the snow-layer model, s
  guarded_file snow_band_file;      // elevation-band snow parameter file

  // ------------------------------------------------------- overland lakes ----

  // --------------------------------------------------------- card records ----
  struct run_params run_params;              // every project card
  struct grid_time_params grid_time_params;  // grid, clock and output-interval cards
  struct precip_params precip_params;        // precipitation cards

  // -------------------------------------------- file names from the cards ----

  // --------------------------------------- soil, groundwater and coupling ----
  int gw_first_call = 0;         // groundwater step not yet run
  int write_sat_source_map = 0;  // saturated-source map written at the run end
  int grass_float_maps = 0;      // GRASS maps are read as floating point
  int flush_buffer = 0;          // lines written between flushes of the output files
  guarded_file evap_out_file;    // hourly evapotranspiration summary "evap_out"
  map_writer snow_temp_writer;   // snow temperature maps

  // ----------------------------------------------------- soil-layer table ----
  soil_layer_record soil_layer_table[soil_table_size];  // by soil id 0..9999

  // ------------------------------------------------------------- run tail ----
  int mask_rows = 0;                            // rows of the watershed grid
  int mask_cols = 0;                            // columns of the watershed grid
  int num_cells = 0;                            // active cells
  int **mask = nullptr;                         // cell number per grid position, 0 outside
  guarded_array<int> cell_row;                  // grid row, cells 1..num_cells
  guarded_array<int> cell_col;                  // grid column, cells 1..num_cells
  guarded_array<double> cell_x;                 // cell-centre easting, m, cells 1..num_cells
  guarded_array<double> cell_y;                 // cell-centre northing, m, cells 1..num_cells
  char project_file_path[file_name_size] = {};  // project file of the run
  int nutrients_on = 0;                         // "nutrients" card: the nutrient module runs
  vqt_model *vqt = nullptr;                     // nutrient module, owned
  int end_time_given = 0;                       // "end_time" card given
  double end_time_jd = 0.0;                     // end of the run from "end_time", Julian date
  daily_output_record daily_output;             // "daily_output" card
  int super_quiet = 0;                          // "super_quiet" card: no console lines
  int optimiser_mode = 0;                       // run started by the calibration toolbox
  struct q5_data *q5_data = nullptr;            // Q5 coupling record, owned
  calib_results *calib = nullptr;               // calibration results of the caller
  int calib_owned = 0;                          // calib was made by this run and is freed with it
  int analyzers_given = 0;                      // "analyzers" card given
  char analyzers[file_name_size] = {};          // analyzer definition file
  analyzer *analyzer_list = nullptr;            // first analyzer of the run
  struct soil_con_store soil_con_store;         // soil-layer constituent store
  map_table_set *map_table_sets = nullptr;      // mapping-table set list (stays empty)

  model_state();
  model_state(const model_state &) = delete;
  model_state &operator=(const model_state &) = delete;
  ~model_state();
};
