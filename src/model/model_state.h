// The record of one model run. run_model builds it on the heap before the
// project file is read, hands it to every set-up and time-loop step, and
// destroys it at the run end; nothing of one run survives into the next.
// Members stand in groups, in this order; each subsystem adds its members to
// its own group.
#pragma once

#include "calibration/calibration.h"
#include "channel/channel.h"
#include "core/core.h"
#include "input/input.h"
#include "meteo/meteo.h"
#include "output/output.h"
#include "overland/overland.h"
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

// Sacramento sub-basin storages and totals as the summaries read them; the
// zones are indexed by sac_zone.
namespace sac_zone {
constexpr int uztw = 1;  // upper-zone tension water
constexpr int uzfw = 2;  // upper-zone free water
constexpr int lztw = 3;  // lower-zone tension water
constexpr int lzfp = 4;  // lower-zone free primary water
constexpr int lzfs = 5;  // lower-zone free supplementary water
}  // namespace sac_zone
struct sac_balance_record {
  double capacity[6] = {};        // zone capacities, mm
  double content[6] = {};         // zone contents now, mm
  double content_start[6] = {};   // zone contents at the run start, mm
  double area = 0.0;              // sub-basin area, m2
  double rain_mm = 0.0;           // rainfall input of the run, mm
  double pet_mm = 0.0;            // potential evapotranspiration handed to the model, mm
  double aet_mm = 0.0;            // actual evapotranspiration, mm
  double runoff_mm = 0.0;         // subsurface outflow, mm
  double recharge_deep = 0.0;     // recharge to deep groundwater, mm (m3 after the run summary)
  double storage_start_mm = 0.0;  // subsurface storage at the run start, mm
  double residual_mm = 0.0;       // the model's own running residual, mm
  double init_total_mm = 0.0;     // totals for the volume lines: initial storage, mm
  double et_total_mm = 0.0;       // evapotranspiration, mm
  double precip_total_mm = 0.0;   // precipitation, mm
  double channel_loss = 0.0;      // channel-loss volume, m3
  double final_storage_mm = 0.0;  // final total storage, set by the run summary, mm
  double mm_to_m3 = 0.0;          // mm over the watershed to m3, set by the run summary
  double vol_baseflow = 0.0;      // base flow of the event, m3
  double vol_start = 0.0;         // subsurface water at the event start, m3
  double vol_end = 0.0;           // subsurface water at the event end, m3
  double vol_infil = 0.0;         // infiltration the model received in the event, m3
  double vol_et_event = 0.0;      // evapotranspiration of the event, m3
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
  // Input maps and location lists that open_run_files opens for the spatial
  // readers; a map left closed means its mapping-table form is used.
  guarded_file mask_file;                     // watershed mask
  guarded_file elevation_file;                // ground elevation map
  guarded_file overland_depth_location_file;  // overland depth output locations
  guarded_file overland_wse_location_file;    // water-surface output locations
  guarded_file gw_boundary_file;              // groundwater boundary map
  guarded_file well_location_file;            // well-level output locations
  guarded_file gw_hycond_file;                // aquifer conductivity map
  guarded_file gw_porosity_file;              // aquifer porosity map
  guarded_file water_table_file;              // water-table map
  guarded_file aquifer_bottom_file;           // aquifer bottom map
  guarded_file soil_type_file;                // soil type map
  guarded_file moisture_file;                 // initial soil moisture map
  guarded_file conductivity_file;             // saturated conductivity map
  guarded_file capillary_file;                // capillary head map
  guarded_file porosity_file;                 // porosity map
  guarded_file pore_index_file;               // pore distribution index map
  guarded_file residual_sat_file;             // residual saturation map
  guarded_file albedo_file;                   // albedo map
  guarded_file vheight_file;                  // vegetation height map
  guarded_file tcoeff_file;                   // transmission coefficient map
  guarded_file canopy_file;                   // canopy resistance map
  guarded_file wilting_point_file;            // wilting point map
  guarded_file storage_capacity_file;         // interception storage map
  guarded_file interception_coeff_file;       // interception coefficient map
  guarded_file olake_map_file;                // overland lake map
  guarded_file olake_data_file;               // overland lake file
  guarded_file reten_depth_file;              // retention depth map
  guarded_file roughness_file;                // Manning roughness map
  guarded_file ov_hotstart_file;              // overland depth hot start
  guarded_file swe_hotstart_file;             // initial snow water equivalent map
  guarded_file sm_hotstart_file;              // soil moisture hot start
  guarded_file theta_location_file;           // soil moisture output locations
  guarded_file contam_map_file;               // contaminant load map
  // Output files that open_run_files opens for the step writers.
  guarded_file outlet_hydro_file;             // outlet hydrograph
  guarded_file sig_outlet_hydro_file;         // six-digit outlet hydrograph
  guarded_file overland_depths_file;          // depth series at the overland depth locations
  guarded_file overland_wse_file;             // water-surface series at the overland locations
  guarded_file well_level_file;               // well-level series
  guarded_file chan_hotstart_flow_file;       // channel hot-start flows read at the set-up
  guarded_file chan_hotstart_depth_out_file;  // channel hot-start depths written at the run end
  guarded_file chan_hotstart_flow_out_file;   // channel hot-start flows written at the run end
  guarded_file hyd_location_out_file;         // discharge series at the hydrograph locations
  guarded_file gwflux_location_out_file;      // stream-aquifer flux series at their locations
  guarded_file cell_location_out_file;        // depth and discharge series at the cell locations
  guarded_file sjunc_flow_file;               // superjunction flow series
  guarded_file slnode_flow_file;              // superlink node flow series
  guarded_file lake_output_file;              // lake level and volume series
  guarded_file dep_location_out_file;         // channel depth series at the hydrograph locations
  guarded_file con_location_out_file;         // concentration series at the hydrograph locations
  guarded_file mass_location_out_file;        // mass flux series at the hydrograph locations
  guarded_file theta_location_out_file;       // soil moisture series at the theta locations
  guarded_file flood_stream_file;             // flood stream depth link/node dataset
  guarded_file pipe_flow_file;                // superlink flow link/node file
  guarded_file pipe_head_file;                // superlink head link/node file
  guarded_file pipe_tile_file;                // superlink tile-flow link/node file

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

  // Outlet of the overland flow.
  int outlet_cell = 0;  // cell at (outlet_row, outlet_col), 0 outside the mask

  // ---------------------------------------- event totals and run switches ----
  int rain_steps = 0;       // time steps with rain in the event
  double cfs_factor = 0.0;  // cubic feet per cubic metre
  int lakes_on = 0;         // lakes on channel links are simulated
  int qout_cfs = 0;         // outlet discharge reported in ft3/s
  int quiet = 0;            // "quiet" card: no console progress lines
  int long_term = 0;        // continuous run over several events
  int calib_run = 0;        // the run fills calibration results
  // Event start and end of the run frame.
  double peak_q = 0.0;          // largest outlet discharge of the event for the summary, m3/s
  double event_q_volume = 0.0;  // water through the outlet in the event, m3
  double event_infiltrated_volume = 0.0;  // water infiltrated in the event, m3
  double initial_ov_volume = 0.0;         // surface water at the event start, m3
  double event_initial_channel = 0.0;     // water in the channels at the event start, m3
  double event_initial_lake = 0.0;        // water in the lakes on links at the event start, m3
  double event_initial_drain = 0.0;       // water in the pipe network at the event start, m3
  double event_surface_left = 0.0;        // surface water left at the event end, m3
  double event_q_offset = 0.0;            // added to event_min_q in the first recession test, m3/s
  double event_start_exfil_volume = 0.0;  // exfil_volume at the event start, m3
  double event_start_interception = 0.0;  // interception_volume at the event start, m3
  // Event-end balance (finish_event) and run-end balance (write_final_summary).
  double event_start_infil_volume = 0.0;  // infil_volume_total at the event start, m3
  double event_vol_infil = 0.0;           // water infiltrated in the event, m3
  double event_vol_exfil = 0.0;           // groundwater seepage in the event, m3
  double event_vol_interception = 0.0;    // canopy interception in the event, m3
  double event_vol_chan_final = 0.0;      // water in the channels at the event end, m3
  double event_vol_lake_final = 0.0;      // water in the lakes on links at the event end, m3
  double event_vol_snow_final = 0.0;      // snow water equivalent at the event end, m3
  double event_mass_in = 0.0;             // event inputs and starting storage, m3
  double event_mass_out = 0.0;            // event outputs and final storage, m3
  double event_mass_error = 0.0;          // (in - out) / in; -1 without input
  double run_vol_surface_init = 0.0;      // surface water at the first event start, m3
  double run_vol_chan_init = 0.0;         // channel water at the first event start, m3
  double run_storage_init = 0.0;          // storage at the run start, m3
  double run_storage_final = 0.0;         // storage at the run end, m3
  double run_mass_error = 0.0;            // overall run balance error, percent
  double run_surface_error = 0.0;         // surface balance error of the run, percent
  int wetland_offset_applied = 0;         // wetland cells' ground already lowered by their offset
  double longitude = 0.0;                 // basin longitude, degrees
  int gmt_given = 0;                      // "gmt" card given

  // Further event and run volumes of the summaries, m3; the name map in
  // output/run_summary.cpp ties them to the totals the steps keep.
  double event_vol_gw_recharge = 0.0;        // recharge below the soil in the event
  double event_vol_direct_evap = 0.0;        // evaporation of surface water in the event
  double event_vol_snow_init = 0.0;          // snow water equivalent at the event start
  double event_soil_moist_final = 0.0;       // basin-averaged saturation at the event end
  double run_vol_direct_evap = 0.0;          // evaporation of surface water in the run
  double event_cleanup_error = 0.0;          // overland clean-up water of the event
  double ov_cleanup_volume = 0.0;            // water added by the overland clean-up in the run
  double event_start_cleanup = 0.0;          // ov_cleanup_volume at the event start
  double event_vol_bound_head_out = 0.0;     // to specified-head cells in the event
  double event_vol_bound_head_in = 0.0;      // from specified-head cells in the event
  double event_vol_bound_slope_out = 0.0;    // through specified-slope cells in the event
  double event_vol_bound_q_in = 0.0;         // from specified-discharge cells in the event
  double event_vol_bound_q_out = 0.0;        // to specified-discharge cells in the event
  double event_vol_bound_q_unmet = 0.0;      // unmet specified discharge in the event
  double event_start_bound[6] = {};          // boundary run totals at the event start
  double event_vol_stream_point_src = 0.0;   // channel point inflow in the event
  double event_vol_stream_point_sink = 0.0;  // channel point withdrawal in the event
  double event_vol_lake_point_src = 0.0;     // lake point inflow in the event
  double event_vol_lake_point_sink = 0.0;    // lake point withdrawal in the event
  double event_vol_lake_evap = 0.0;          // evaporation from lakes on links in the event
  double event_start_points[5] = {};         // point and lake-evaporation totals at the start
  double event_start_lateral[3] = {};        // lateral net, in and out totals at the start
  double event_vol_ov_pump = 0.0;            // water taken by the overland pumps in the event
  double event_start_ov_pump = 0.0;          // ov_pump_volume at the event start
  double event_initial_olake = 0.0;          // overland-lake water at the event start
  double run_vol_stream_point_sink = 0.0;    // channel point withdrawal in the run
  double run_vol_lake_point_src = 0.0;       // lake point inflow in the run
  double run_vol_lake_point_sink = 0.0;      // lake point withdrawal in the run
  double event_vol_ov_to_superlink = 0.0;    // surface water into the pipes in the event
  double event_vol_superlink_to_ov = 0.0;    // pipe water onto the surface in the event
  double event_vol_superlink_to_chan = 0.0;  // pipe water into the channels in the event
  double event_vol_gw_to_tile = 0.0;         // aquifer water into tile drains in the event
  double drain_vol_remaining = 0.0;          // water held in the pipes
  double run_vol_ov_to_drain = 0.0;          // surface water into the pipes in the run
  double run_vol_drain_to_ov = 0.0;          // pipe water onto the surface in the run
  double run_vol_drain_to_chan = 0.0;        // pipe water into the channels in the run
  double run_vol_gw_to_tile = 0.0;           // aquifer water into tile drains in the run
  double event_vol_drain_outside = 0.0;      // pipe water out through outlets off the model, event
  double run_vol_drain_outside = 0.0;        // the same in the run
  double event_vol_drain_cleanup = 0.0;      // water the pipe solver's corrections made (+), event
  double run_vol_drain_cleanup = 0.0;        // the same in the run
  double run_vol_drain_init = 0.0;           // water in the pipes at the run start
  double rich_vol_net_infil = 0.0;           // infiltration less upward flux of the columns
  double rich_mass_error = 0.0;              // soil-column balance of the event, percent
  int rich_cells_end = 0;                    // soil nodes summed at the event end
  double vol_soil_final = 0.0;               // soil water at the end
  double vol_soil_simple_final = 0.0;        // soil water over the simple soil depth at the end
  double vol_gw_final = 0.0;                 // aquifer water at the run end
  double vol_snow_final = 0.0;               // snow water equivalent at the run end
  double vol_lake_final = 0.0;               // water in the lakes on links at the run end
  double vol_olake_final = 0.0;              // water in the overland lakes at the end
  double run_vol_gw_trickery = 0.0;          // unsaturated water taken into the aquifer
  double run_vol_gw_inputs = 0.0;            // all inputs to the aquifer
  double run_vol_gw_deep = 0.0;              // leakage to the deep aquifer
  double run_vol_gw_pumping = 0.0;           // pumped from the aquifer
  double run_vol_gw_bound = 0.0;             // across the aquifer's head boundaries
  double run_vol_unsat_down = 0.0;           // downward flux out of the unsaturated zone
  double run_vol_soil_et_other = 0.0;        // soil evapotranspiration taken elsewhere
  double xy_gw_vol_gain = 0.0;               // aquifer gain at the XY boundaries, event
  double xy_gw_vol_loss = 0.0;               // aquifer loss at the XY boundaries, event
  double xy_gw_run_gain = 0.0;               // aquifer gain at the XY boundaries, run
  double xy_gw_run_loss = 0.0;               // aquifer loss at the XY boundaries, run
  double run_vol_bound_in = 0.0;             // overland boundary inflow of the run
  double run_vol_bound_out = 0.0;            // overland boundary outflow of the run
  double gw_mass_error = 0.0;                // aquifer balance of the run, percent
  double lake_mass_error = 0.0;              // balance of the lakes on links, m3
  double olake_mass_error = 0.0;             // balance of the overland lakes, m3
  double soil_simple_error = 0.0;            // simple soil moisture balance, percent
  sac_balance_record sac;                    // Sacramento storages and totals for the summaries

  // Switches and values copied from the cards: run control, maps and outputs.
  int use_mapping_table = 0;           // the mapping-table file is read
  int use_st_mapping_table = 0;        // the stream mapping-table file is read
  int units = 0;                       // "units" card
  int strict_julian_date_on = 0;       // strict Julian dates in the step output
  int flush_buffer_on = 0;             // "flush_buffer" card given
  int flood_stream_on = 0;             // "flood_stream": highest channel stages kept
  int map_grids_on = 0;                // maps written as grid files
  int map_dataset_on = 0;              // maps written as a map dataset
  int map_dataset_binary = 0;          // the map dataset is binary
  int depth_out = 0;                   // overland depth maps
  int include_channel_depth_on = 0;    // depth maps include the channel depth
  int dis_rain_out = 0;                // rainfall maps
  int gw_recharge_cum_out = 0;         // cumulative groundwater recharge maps
  int gw_recharge_inc_out = 0;         // incremental groundwater recharge maps
  int inf_depth_out = 0;               // infiltration depth maps
  int surf_moist_out = 0;              // surface soil moisture maps
  int rate_of_infil_out = 0;           // infiltration rate maps
  int discharge_out = 0;               // overland discharge maps
  int chan_depth_out = 0;              // channel depth link/node output
  int chan_discharge_out = 0;          // channel discharge link/node output
  int chan_sed_flux_out = 0;           // channel sediment flux link/node output
  int in_hyd_location_out = 0;         // hydrograph locations given
  int in_gwflux_location_out = 0;      // groundwater flux locations given
  int in_celldepdis_location_out = 0;  // cell depth and discharge locations given
  int out_dep_location_out = 0;        // depth series at locations
  int in_theta_location_out = 0;       // soil moisture locations given
  int ov_con_map_out = 0;              // overland constituent maps
  int sig_outlet_hydro_out = 0;        // six-digit outlet hydrograph
  int lake_output_out = 0;             // lake output file
  int ktz_hydro_on = 0;                // hydrograph file for KTZ
  int overland_depths_on = 0;          // depth series at the overland depth locations
  int overland_wse_on = 0;             // water-surface series at the overland locations
  int sourcefile_on = 0;               // "sourcefile" card given
  int xwindows_on = 0;                 // X-window plotting asked for (no step plots)
  int xdepth_on = 0;                   // X-window depth plot
  int xrain_on = 0;                    // X-window rain plot
  int xgwrecharge_on = 0;              // X-window recharge plot
  int xinfdep_on = 0;                  // X-window infiltration plot
  int xsurf_on = 0;                    // X-window surface plot
  int xchan_on = 0;                    // X-window channel plot
  int xbig_on = 0;                     // large X-window
  int x_freq = 0;                      // X-window plot interval
  int xwin_width = 0;                  // X-window width, pixels
  int xwin_height = 0;                 // X-window height, pixels

  // Switches and values copied from the cards: overland, lakes and pipes.
  int manning_n_on = 0;                 // uniform "manning_n" roughness
  double manning_n = 0.0;               // uniform Manning n, s m^-1/3
  int roughness_on = 0;                 // spatially varied roughness (map or table)
  int retention_on = 0;                 // uniform "retention" depth
  double retention = 0.0;               // uniform retention depth, 0 without the card
  int reten_depth_on = 0;               // retention depth map
  int dike_map_on = 0;                  // dike map given
  int lowspot_file_on = 0;              // low-spot file given
  int xy_ov_depth_input_on = 0;         // overland depths of an XY boundary input
  int ov_point_source_on = 0;           // overland point sources
  int superlink_on = 0;                 // storm-sewer pipe network
  int superlink_c_opt_on = 0;           // pipe-network option
  int high_head_release_on = 0;         // pipe-network option
  int superlink_drainmod_on = 0;        // pipe-network option
  int superlink_junc_location_out = 0;  // superjunction locations given
  int superlink_node_location_out = 0;  // superlink node locations given
  int superlink_junc_flow_out = 0;      // superjunction flow series
  int superlink_node_flow_out = 0;      // superlink node flow series

  // Switches and values copied from the cards: channels.
  int explicit_channels_on = 0;     // explicit channel routing block taken from the cards
  int mesh_routing = 0;             // "chan_mesh" choice (not routed)
  int drain_routing = 0;            // "chan_drain" or "chan_backwater" choice (refused)
  int drain_mode = 0;               // "chan_drain" choice
  int chan_flag_a = 0;              // channel option, cleared
  int chan_flag_b = 0;              // channel option, cleared
  int chan_flag_c = 0;              // channel option, cleared
  int chan_flag_d = 0;              // channel option, cleared
  int chan_flag_e = 0;              // channel option, cleared
  int chan_depth_on = 0;            // channel depth series
  int chan_discharge_on = 0;        // channel discharge series
  int chan_stage_on = 0;            // channel stage series
  int chan_velocity_on = 0;         // channel velocity series
  int chan_sed_flux_on = 0;         // stream sediment-flux series
  int adjust_channel_bed_on = 0;    // channel bed adjustment
  double max_courant_number = 0.0;  // largest Courant number of the channel sub-steps
  int overland_backwater_on = 0;    // overland backwater from the channels
  int head_bound_on = 0;            // head boundary at the channel outlet
  double bound_depth = 0.0;         // depth of the head boundary, m
  int bound_ts_on = 0;              // head boundary from a time series
  double k_river = 0.0;             // default bed conductivity
  double m_river = 0.0;             // default bed thickness, m
  int m_lake_option = 0;            // option going with m_lake, always 0
  double m_lake = 0.0;              // lake value of the channel set-up
  int hotstart_is_depth_on = 0;     // channel hot start holds depths
  int write_chan_hotstart_on = 0;   // channel hot start written at the run end
  int read_chan_hotstart_on = 0;    // channel hot start read at the set-up
  int stream_loss_on = 0;           // stream losses to the soil or aquifer
  double first_order_chan_q = 0.0;  // first-order channel discharge value
  double chan_decay_coef = 0.0;     // channel constituent decay coefficient
  double chan_disp_coef = 0.0;      // channel constituent dispersion coefficient
  double init_chan_conc = 0.0;      // initial channel concentration
  int out_con_location_out = 0;     // concentration series at locations
  int out_mass_location_out = 0;    // mass series at locations
  int con_trans_on = 0;             // some constituent transport is simulated
  int ov_con_inputs_on = 0;         // overland constituent inputs are read

  // Switches and values copied from the cards: constituents and sediment.
  int contam_map_on = 0;                  // contaminant map given
  int soil_static_conc_on = 0;            // static soil concentrations
  int sed_contam_option = 0;              // sediment-bound constituents
  double ov_decay_coef = 0.0;             // overland decay coefficient
  double ov_disp_coef = 0.0;              // overland dispersion coefficient
  double ov_mass_load = 0.0;              // overland mass load
  double ov_uptake_rate = 0.0;            // overland uptake rate
  double kinetics_timestep_factor = 0.0;  // constituent kinetics step factor
  int calib_sediment = 0;                 // calibration on sediment instead of flow

  // Switches and values copied from the cards: weather, evapotranspiration, snow.
  int hmet_surfaways_on = 0;      // NCDC Surface Airways hourly file
  int hmet_samson_on = 0;         // SAMSON hourly file
  int hmet_zan_on = 0;            // hourly table of the ZAN form
  int hmet_ascii_pet_on = 0;      // gridded hourly maps with evapotranspiration
  int hmet_elev_gage_on = 0;      // gauge elevation for the lapse rate given
  int hmet_lapse_rate_on = 0;     // lapse rate given
  int hmet_orog_on = 0;           // orographic temperature file given
  int albedo_on = 0;              // albedo by card or table
  int vheight_on = 0;             // vegetation height by card or table
  int tcoeff_on = 0;              // transmission coefficient by card or table
  int canopy_on = 0;              // canopy resistance by card or table
  int wilting_point_on = 0;       // wilting point by card or table
  int snow_no_infiltrate_on = 0;  // no infiltration under snow
  int snow_reynolds_on = 0;       // "snow_reynolds" card
  double snow_reynolds = 0.0;     // snow Reynolds value
  int nwsrfs_snow_on = 0;         // NWSRFS snow model
  int nwsrfs_retention_on = 0;    // NWSRFS liquid-water retention
  int vanns_waves = 0;            // snow-layer waves
  int snap_retention_on = 0;      // snap retention
  int nwsrfs_mf_max_on = 0;       // NWSRFS MF_Max given
  int nwsrfs_mf_min_on = 0;       // NWSRFS MF_Min given
  int nwsrfs_fr_use_on = 0;       // NWSRFS fr_use given
  int nwsrfs_scf_on = 0;          // NWSRFS SCF given
  int nwsrfs_elev_snow_on = 0;    // elevation-band snow parameter file given
  int nwsrfs_tipm_on = 0;         // NWSRFS TIPM given
  int nwsrfs_nmf_on = 0;          // NWSRFS NMF given
  int nwsrfs_fua_on = 0;          // NWSRFS fua given
  int nwsrfs_plwhc_on = 0;        // NWSRFS PLWHC given
  int snow_temp_base_on = 0;      // snow base temperature given

  // Switches and values copied from the cards: soil water and groundwater.
  int soil_moist_on = 0;                // soil moisture is kept between events
  int inf_redist_continuous = 0;        // redistribution infiltration runs continuously
  int moisture_on = 0;                  // initial soil moisture by map or table
  int moisture_uniform_on = 0;          // uniform initial soil moisture
  double uniform_moisture_value = 0.0;  // uniform initial soil moisture
  int conductivity_on = 0;              // hydraulic conductivity by map or table
  int capillary_on = 0;                 // capillary head by map or table
  int porosity_on = 0;                  // porosity by map or table
  int pore_index_on = 0;                // pore distribution index by map or table
  int residual_sat_on = 0;              // residual saturation by map or table
  double soil_moist_depth_cm = 0.0;     // "soil_moist_depth", cm
  double top_layer_depth_cm = 0.0;      // "top_layer_depth", cm
  double mixing_layer_depth_cm = 0.0;   // "mixing_layer_depth", cm
  int gw_assign_theta_on = 0;           // with a water table: only aquifer nodes take theta of h
  int gw_lsor_dir = 0;                  // groundwater solver sweep direction
  double gw_lsor_con = 0.0;             // groundwater solver convergence value
  double single_unsat_sat = 0.0;        // unsaturated share of a single layer
  double gw_relax_coeff = 0.0;          // groundwater solver relaxation
  int gw_porosity_map_on = 0;           // aquifer porosity map
  int gw_unif_porosity_on = 0;          // uniform aquifer porosity
  double gw_unif_porosity = 0.0;        // uniform aquifer porosity
  int gw_hycond_map_on = 0;             // aquifer conductivity map
  int gw_unif_hycond_on = 0;            // uniform aquifer conductivity
  double gw_unif_hycond = 0.0;          // uniform aquifer conductivity
  int gw_fluxboundtable_on = 0;         // groundwater flux boundary table given
  int gw_well_level_on = 0;             // well level file given
  int gw_output_on = 0;                 // groundwater output given
  double aquifer_delta_z = 0.0;         // aquifer cell thickness, m; below 0 when not given
  int sacramento_topo_default = 0;      // Sacramento inputs without the topographic index
  int topo_index_on = 0;                // Sacramento inputs by topographic index
  int conceptual_gw_topo_default = 0;   // conceptual groundwater without the topographic index
  int topo_index_cgs_on = 0;            // conceptual groundwater by topographic index

  // Switches copied from the cards: host framework and co-run model.
  int zvn_on = 0;                  // the run is driven by the host framework ZVN
  int quib_on = 0;                 // maps are shared with the co-run model QUIB
  int quib_first_on = 0;           // the co-run model runs first
  int moist_to_quib_on = 0;        // moisture map sent to QUIB
  int ksat_to_quib_on = 0;         // conductivity map sent to QUIB
  int rough_to_quib_on = 0;        // roughness map sent to QUIB
  int poros_to_quib_on = 0;        // porosity map sent to QUIB
  int erosivity_to_quib_on = 0;    // erosivity map sent to QUIB
  int crop_fact_to_quib_on = 0;    // crop factor map sent to QUIB
  int net_erosion_to_quib_on = 0;  // net erosion map sent to QUIB
  int moist_from_quib_on = 0;      // moisture map read from QUIB
  int ksat_from_quib_on = 0;       // conductivity map read from QUIB
  int rough_from_quib_on = 0;      // roughness map read from QUIB
  int erosivity_from_quib_on = 0;  // erosivity map read from QUIB
  int crop_fact_from_quib_on = 0;  // crop factor map read from QUIB
  int et_demand_from_quib_on = 0;  // evapotranspiration demand read from QUIB

  // Overland totals and switches.
  double outlet_volume_event = 0.0;    // water through the outlet cell this event, m3
  double outlet_volume_run = 0.0;      // water through the outlet cell this run, m3
  double lake_in_volume_event = 0.0;   // inflow to the lakes on links this event, m3
  double lake_out_volume_event = 0.0;  // outflow from the lakes on links this event, m3
  double lake_in_volume_run = 0.0;     // inflow to the lakes on links this run, m3
  double lake_out_volume_run = 0.0;    // outflow from the lakes on links this run, m3
  double event_rain_volume = 0.0;      // rain put on the cells this event, m3
  int max_depth_on = 0;                // "flood_grid" card: max_ov_depth is kept
  int ov_boundary_on = 0;              // "ov_boundary" card: overland boundary cells
  int ov_pump_on = 0;                  // "ov_pump" card: overland pumps
  overland_pump *ov_pumps = nullptr;   // overland pumps in file order, owned
  double ov_pump_volume = 0.0;         // water taken by the overland pumps this run, m3
  double *ov_point_rate = nullptr;     // point-source discharge, m3/s, cells 1..num_cells
  guarded_array<ov_point_source> ov_point_sources;  // sources of the point-source file, 1..
  double ov_point_volume = 0.0;        // water from overland point sources this run, m3
  double ov_point_event_volume = 0.0;  // water from overland point sources this event, m3
  int dike_on = 0;                     // dike map read: dike_mask closes cell faces
  int low_spot_on = 0;                 // low-spot file read: dike weir flow
  int wetlands_on = 0;                 // wetland map read: wetland cells follow their own law
  int richards_on = 0;                 // Richards' equation infiltration
  int inf_redist_on = 0;               // Green-Ampt infiltration with redistribution
  int gw_simulation_on = 0;            // saturated groundwater is simulated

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
  double elapsed_minutes = 0.0;          // minutes since sim_start_time
  double cal_seconds = 0.0;              // seconds of sim_time with their fraction
  int day_of_year = 0;                   // day of the year of sim_time, 1 for 1 January
  int event_step_count = 0;              // time steps since the event start
  int chan_route_count = 0;              // advanced once per pass and once per channel routing
  int start_yyyymmdd = 0;                // start of the data: year x 10000 + month x 100 + day
  int start_hhmm = 0;                    // start of the data: hour x 100 + minute
  double ov_dt_seconds = 0.0;            // overland routing interval, s
  double chan_dt_seconds = 0.0;          // channel routing interval, s
  double chan_dt_days = 0.0;             // channel routing interval, days
  double chan_last_time = 0.0;           // last channel routing, Julian date
  double chan_next_time = 0.0;           // next channel routing, Julian date

  // Intervals in seconds of the clocks above; hourly weather and evapotranspiration clocks.
  double inf_dt_seconds = 0.0;   // infiltration interval, s
  double hmet_dt_seconds = 0.0;  // hourly weather interval, s
  double hmet_interval = 0.0;    // hourly weather interval, days
  double et_dt_seconds = 0.0;    // soil evapotranspiration interval, s
  double et_dt_days = 0.0;       // soil evapotranspiration interval, days
  double et_next_time = 0.0;     // next soil evapotranspiration step, Julian date
  // Clocks of the groundwater, sub-basin and hourly weather steps.
  double gw_last_time = 0.0;    // last groundwater step, Julian date
  double last_hmet_time = 0.0;  // last hourly weather record, Julian date
  double sac_dt_seconds = 0.0;  // Sacramento interval, s
  double sac_dt_days = 0.0;     // Sacramento interval, days
  double sac_next_time = 0.0;   // next Sacramento step, Julian date
  double cgw_dt_seconds = 0.0;  // conceptual groundwater interval, s
  double cgw_dt_days = 0.0;     // conceptual groundwater interval, days
  double cgw_next_time = 0.0;   // next conceptual groundwater step, Julian date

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
  guarded_array2d<double> hmet_hourly_history;  // last 24 hourly temperatures, deg C: row 1
                                                // base station, row 2 orographic, 1 newest

  // Soil parameters and infiltration state, cells 1..num_cells.
  double *sat_hyd_cond = nullptr;         // saturated conductivity, m/s
  double *cap_head = nullptr;             // Green-Ampt wetting-front capillary head, m
  double *soil_porosity = nullptr;        // porosity, volume fraction
  double *pore_index = nullptr;           // Brooks-Corey pore distribution index
  double *theta_resid = nullptr;          // residual water content, volume fraction
  double *theta_init = nullptr;           // initial water content, volume fraction
  double *area_factor = nullptr;          // 1 - area reduction, with area_reduction_on
  double *cum_infil = nullptr;            // cumulative infiltrated depth of the model, m
  double *cum_infil_prev = nullptr;       // cum_infil at the end of the last infiltration step, m
  double *infiltrated_depth = nullptr;    // running total of infiltrated depth, m
  double *infiltration_rate = nullptr;    // rate of the last infiltration step, cm/h
  double *soil_water_input = nullptr;     // infiltrated since the last soil ET step, m
  double *con_infil_volume = nullptr;     // infiltrated volume for the constituent transfer, m3
  double *ga_deficit = nullptr;           // Green-Ampt capillary head x moisture deficit, m
  double *redist_f1 = nullptr;            // infiltrated depth at the last redistribution, m
  double *theta_front = nullptr;          // water content behind the wetting front
  double *redist_theta_out = nullptr;     // surface water content of the redistribution model
  int *iter_pond_1 = nullptr;             // call of the event at which ponding began, 0 none
  int *iter_n = nullptr;                  // call of the last redistribution, 0 none
  int *no_wat_prof = nullptr;             // 0 one profile, 1 new front on a profile, 2 two fronts
  int *iter_i_less_k = nullptr;           // last call in which all water could infiltrate
  double **theta_ml = nullptr;            // water content ahead of the front [cell][layer 1..3]
  double *wetdep = nullptr;               // wetting-front depth of the multi-layer model, cm
  int *yes_exfil = nullptr;               // 1 where the water table reaches the ground
  double *gw_exfil_depth = nullptr;       // groundwater seepage added to the surface, m
  double *elevgw = nullptr;               // water-table elevation, m
  double *gw_porosity = nullptr;          // aquifer porosity
  double *bottom_elev = nullptr;          // aquifer bottom elevation, m
  double *frozen_ground_index = nullptr;  // continuous frozen-ground index; above 83 frozen
  double *pet_surface_rate = nullptr;     // potential evaporation of surface water, cm/s
  double *pet_soil_rate = nullptr;        // potential evapotranspiration of the soil, cm/s
  // Soil water stores of the redistribution and multi-layer models, cells 1..num_cells.
  double *soil_wt_depth = nullptr;        // depth of the water table below the ground, cm
  double *soil_layer1_water = nullptr;    // water of the first store layer, cm
  double *soil_layer2_water = nullptr;    // water of the second store layer, cm
  double *soil_zone_water = nullptr;      // water of both store layers, cm
  double *soil_field_capacity = nullptr;  // field capacity, volume fraction
  double *soil_wilting_point = nullptr;   // wilting point, volume fraction
  double *surface_et = nullptr;           // evaporation taken from surface water, cm
  double *gw_recharge_depth = nullptr;    // recharge not yet taken by the aquifer, cm
  double *gw_recharge_cum = nullptr;      // recharge of the run, cm
  double *soil_drain_bottom = nullptr;    // drainage out of the lower store layer, cm
  double *soil_drain_layer1 = nullptr;    // drainage out of the first store layer, cm
  double *soil_cell_terms = nullptr;  // a cell's shares of the soil steps' sums, 4 from 4 * cell
  // Evapotranspiration parameters and the Sacramento topographic index, cells 1..num_cells.
  double *albedo = nullptr;         // surface albedo
  double *veg_height = nullptr;     // vegetation height, m
  double *trans_coef = nullptr;     // canopy transmission coefficient
  double *canopy_resist = nullptr;  // canopy resistance, s/m
  double *root_depth = nullptr;     // root depth, m
  double *topo_dex = nullptr;       // topographic index of the Sacramento model

  // Overland cell arrays, cells 1..num_cells.
  double *ground_elev = nullptr;         // ground elevation, m
  double *dist_rough = nullptr;          // Manning n used by the schemes, s m^-1/3
  double *dist_rough_copy = nullptr;     // Manning n without snow; with snow roughness only
  double *roughness_exp = nullptr;       // k of the depth-dependent roughness n exp(-k h), 1/m
  double *retent_dep = nullptr;          // retention depth: water below it stays, m
  double *ov_slope_x = nullptr;          // ground slope towards the right neighbour, m/m
  double *ov_slope_y = nullptr;          // ground slope towards the lower neighbour, m/m
  double *ov_dh = nullptr;               // depth change of the last sweep or sub-step, m
  double *ov_depth_old = nullptr;        // overland depth of the previous step, m
  double *ov_qx = nullptr;               // discharge through the right face, m3/s, + rightwards
  double *ov_qy = nullptr;               // discharge through the lower face, m3/s, + downwards
  double *ov_flow_vol_x = nullptr;       // volume through the right face over the step, m3
  double *ov_flow_vol_y = nullptr;       // volume through the lower face over the step, m3
  int *dike_mask = nullptr;              // dike sides: 1 top, 2 right, 4 bottom, 8 left
  int *wetland_mask = nullptr;           // wetland class, 0 none
  int redist_new_water = 0;              // redistribution model got new water this event
  double *discharge_map = nullptr;       // unit discharge magnitude for the discharge maps, m2/s
  double *ov_boundary_values = nullptr;  // OVERLAND_BOUNDARY type column as read, cells 1..
  double *ov_boundary_param = nullptr;   // boundary head, m, or rating-curve id, cells 1..
  int *face_dir = nullptr;               // per-face work of rating-curve cells, faces 0..4
  double *face_head = nullptr;           // per-face heads of rating-curve cells, m, faces 0..4
  int num_depth_locations = 0;           // overland depth output locations
  int *overland_depth_row = nullptr;     // their grid rows, 1..num_depth_locations
  int *overland_depth_col = nullptr;     // their grid columns
  int num_wse_locations = 0;             // water-surface output locations
  int *overland_wse_row = nullptr;       // their grid rows, 1..num_wse_locations
  int *overland_wse_col = nullptr;       // their grid columns

  // Overland scheme and its work state, kept for the run.
  int ov_scheme = 0;            // "overtype": 1 explicit, 2 ade, 3 ade-pc
  int ov_water_present = 0;     // a cell outside lakes holds water after the last step
  int ov_flow_present = 0;      // a cell outside lakes has face flow after the last step
  int ov_active = 0;            // overland activity set by other steps; cleared when parked
  int snow_roughness_on = 0;    // snow-covered cells take snow_roughness
  double snow_roughness = 0.0;  // Manning n of snow-covered cells, s m^-1/3
  double *ade_saved_depth =
      nullptr;  // depths of the adaptive sub-steps; trades places with ov_depth at the step end, m
  double *ade_sweep_depth = nullptr;  // depths between the two sweeps of a sub-step, m
  double *ade_eff_rough = nullptr;    // effective roughness of the current depths, s m^-1/3
  double *ade_inv_rough =
      nullptr;  // 1 / dist_rough as of the step start where faces need it, m^1/3 / s
  double *ade_block_sums = nullptr;  // head-boundary volumes of a sweep, 3 per block of cells
  double *ade_row_work = nullptr;    // rows of the one-pass sub-steps, ade_row_slots per thread
  int ade_row_threads = 0;           // threads ade_row_work has rows for
  int ade_grid_cols = 0;  // cells per row where the cells are numbered row by row, -1 where not
  int *ade_row_faces = nullptr;       // per row of such a grid, from 0: which faces it has in full
  double *ade_lake_dv = nullptr;      // exchange per lake on links over the step, m3
  double *ade_olake_dv = nullptr;     // exchange per overland lake over the step, m3
  double *adepc_depth = nullptr;      // predicted depths of the predictor-corrector, m
  double *adepc_flux_copy = nullptr;  // face discharges of the current depths, m3/s
  int ade_call_count = 0;             // calls of the ADE schemes this run
  long ade_substep_count = 0;         // sub-steps of the adaptive scheme this run
  double ade_min_substep = 0.0;       // shortest sub-step allowed, s
  double ade_stability_coef = 0.0;    // c of the change limits; 1 from the first call
  double ade_last_substep = 0.0;      // last sub-step before stretching, s
  int ade_stable_count = 0;           // quiet calls since the last restart or doubling of c
  double ade_exponent = 0.0;          // Manning depth exponent, fixed on the first call
  double ade_cell_area = 0.0;         // cell area, m2, fixed on the first call
  double ade_step_ratio = 0.0;        // first call's step / cell area, s/m2
  // Work state of the explicit scheme, kept for the run.
  double *explicit_saved_depth = nullptr;  // depths at the start of an explicit call, m
  double *explicit_saved_lakes = nullptr;  // lake level, volume, inflow, outflow at its start
  int explicit_sweep_toggle = 0;           // 1: the explicit call sweeps y before x
  double explicit_reduced_step = 0.0;      // sub-step of the last split, s
  int explicit_reduced_calls = 0;          // further calls that start with it
  int explicit_reduced_active = 0;         // the current call started with it
  long explicit_substep_count = 0;         // sub-steps of the explicit scheme this run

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

  // Overland outlet volume, constituent switches, and the clocks, pending
  // masses, attached phase and accounts of the constituent steps.
  double con_outlet_volume = 0.0;  // outlet volume for the constituent outlet mass, m3
  int soil_constituents_on = 0;    // soil-layer constituents are simulated
  int soil_water_exchange_on = 0;  // constituents exchange between soil water and surface
  constituent_state con;           // constituent steps' clocks, pending masses and accounts
  // Exchange of the infiltration step with the constituents; [constituent][cell]
  // matrices of alloc_matrix.
  double *ov_infil_exchange_volume = nullptr;  // seepage volume to the surface, m3, cells
  double *soil_exfil_volume = nullptr;         // seepage volume out of the soil, m3, cells
  double **ov_con_conc = nullptr;              // concentration in the surface water
  double **gw_con_conc = nullptr;              // concentration in the groundwater
  double **ov_exfil_cell_mass = nullptr;       // mass carried by the seepage of each cell

  // Constituent values the map and link/node writers read.
  int *con_output_flag = nullptr;     // per constituent 1..: 1 = its maps and link/node files
  double **ov_con_mass = nullptr;     // overland dissolved mass [constituent][cell], g
  double **chan_node_conc = nullptr;  // channel concentration [constituent][node address], g/m3
  double **chan_node_mass = nullptr;  // channel mass [constituent][node address], g
  double **dissolved_chan_flux = nullptr;  // dissolved mass flux [constituent][node address], g/s
  double **attached_chan_flux = nullptr;   // attached mass flux [constituent][node address], g/s

  // Constituent inputs: contaminant table columns [constituent][cell], load map, soil layers.
  int num_contaminants = 0;                    // contaminants of the run
  int num_nutrient_items = 0;                  // nutrient constituents of the run
  int first_nutrient_item = 0;                 // first constituent of type 2, 0 none
  int contam_from_table = 0;                   // contaminants come from CONTAMINANT_TRANSPORT
  guarded_array2d<double> con_ov_dispersion;   // overland dispersion coefficient
  guarded_array2d<double> con_ov_decay;        // overland decay coefficient
  guarded_array2d<double> con_ov_uptake;       // overland uptake rate
  guarded_array2d<double> ov_con_load;         // overland mass load
  guarded_array2d<double> con_exfil_conc;      // concentration of water leaving the soil
  guarded_array2d<double> con_ov_init_conc;    // initial overland concentration
  guarded_array2d<double> con_soil_partition;  // soil water / soil split coefficient
  guarded_array2d<double> con_ov_max_conc;     // largest overland concentration
  char **contam_descriptions = nullptr;        // description per contaminant 1..
  char **contam_output_names = nullptr;        // output file name per contaminant 1..
  double *contam_map = nullptr;                // contaminant load map, cells 1..num_cells
  double *cell_source = nullptr;               // per-cell constituent source, cells 1..
  int num_soil_con_layers = 0;                 // soil layers that carry constituents
  double **soil_con_theta = nullptr;           // water content [cell][layer]
  double **soil_con_theta_sat = nullptr;       // saturated water content [cell][layer]

  // Constituent soil layers and the soil copy of the per-second rates.
  guarded_array<double> soil_con_layer_thickness;  // thickness of layers 1..3, m
  guarded_array<double> soil_con_layer_bottom;     // depth of the bottom of each layer, m
  guarded_array2d<double> soil_con_rate_table;     // decay rates of the soil, per s

  // --------------------------------------------------------- pipe network ----

  int superlink_surface_flag = 0;  // the pipe network put water on the surface in its last step
  int superlink_chan_flag = 0;     // the pipe network gave a channel water in its last step
  superlink_network superlink;     // storm-sewer network, its clock and exchange arrays

  // -------------------------------------------------------------- channel ----
  int chan_routing_on = 0;                    // explicit channel routing
  int chan_con_trans = 0;                     // channel constituent transport is simulated
  double overbank_max_dv = 0.0;               // largest overbank volume change per step, m3
  int chan_lake_first_call = 0;               // lakes on links not yet handled by the channel step
  guarded_file con_output_file;               // channel contaminant data
  char con_output_name[file_name_size] = {};  // name of con_output_file
  chan_con_arrays chan_con;                   // channel and lake constituent arrays
  struct channel_network chan;                // stream network of the run
  channel_inputs chan_in;                     // switches and cell inputs of the channel set-up
  guarded_file chan_input_file;               // channel input file ("tolva_chan")
  guarded_file grid_stream_file;              // grid-stream file ("GRIDSTREAMFILE")
  guarded_file chan_hotstart_file;            // channel hot start read at the set-up
  guarded_file hyd_location_file;             // hydrograph location list
  guarded_file gwflux_location_file;          // groundwater flux location list
  guarded_file cell_location_file;            // cell depth/discharge location list
  guarded_file sed_location_file;             // sediment location list
  guarded_file sjunc_location_file;           // superjunction location list
  guarded_file slnode_location_file;          // superlink node location list
  guarded_file sed_location_out_file;         // sediment location list as used

  // Channel values that the overland flow keeps or reads.
  double chan_volume = 0.0;  // water held in the routed links, m3
  int overbank_flow_on = 0;  // "overbank_flow": overbank exchange with the cells
  int trap_slots_on = 0;     // trapezoid sections with Preissmann slots were simulated
  int table_slots_on = 0;    // look-up-table sections with Preissmann slots were simulated
  int table_data_read = 0;   // look-up-table section data were read

  // Initial channel state.
  time_series *bound_series = nullptr;   // series of the head boundary depth, not owned
  double initial_channel_volume = 0.0;   // water in the routed links at the start, m3
  guarded_array<double> chan_mass_init;  // channel mass at the start / 1000, per constituent

  // Channel step and routing: counters, totals and work arrays of the run.
  chan_route_state chan_route;         // routing and lateral-exchange work arrays
  int chan_step_count = 0;             // channel steps taken
  int chan_gw_state = 0;               // last routing call: exchange code, -1 after a failure
  int lake_above_min = 0;              // some lake on links stands above its minimum level
  int lake_cells_changed = 0;          // the lake extent update moved cells (it raises it)
  int lake_extent_warned = 0;          // a lake has outgrown its search list (warned once)
  int lake_rating_warned = 0;          // a lake volume has left its rating rows (warned once)
  double lake_evap_total = 0.0;        // evaporation of all lakes in the run, m3
  double peak_time = 0.0;              // model time of event_peak_q, Julian date
  double outlet_volume_step = 0.0;     // outflow of the outlet node in the last routing call, m3
  double lateral_in_volume = 0.0;      // lateral gains of the channel in the run, m3
  double lateral_out_volume = 0.0;     // lateral losses of the channel in the run (<= 0), m3
  double lateral_net_volume = 0.0;     // lateral_in_volume + lateral_out_volume, m3
  double superlink_chan_volume = 0.0;  // pipe-network water delivered to channel nodes, m3
  double chan_point_volume = 0.0;      // channel point-source water of the run (file, series), m3
  double gw_to_chan_event = 0.0;       // aquifer to channel this event, m3
  double chan_to_gw_event = 0.0;       // channel to aquifer this event, m3
  double gw_to_chan_run = 0.0;         // aquifer to channel this run, m3
  double chan_to_gw_run = 0.0;         // channel to aquifer this run, m3
  double gw_to_lake_event = 0.0;       // aquifer to lakes on links this event, m3
  double lake_to_gw_event = 0.0;       // lakes on links to aquifer this event, m3
  double gw_to_lake_run = 0.0;         // aquifer to lakes on links this run, m3
  double lake_to_gw_run = 0.0;         // lakes on links to aquifer this run, m3
  double *stream_gw_volume = nullptr;  // stream-aquifer exchange not yet booked, m3, cells 1..
  double sac_qlat = 0.0;               // Sacramento outflow to the channel, m3/s
  double cgw_qlat = 0.0;               // conceptual groundwater outflow to the channel, m3/s

  // Channel point sources ("chan_point_input" card).
  guarded_file chan_point_file;              // point-source file
  int chan_point_on = 0;                     // the point-source file is set up
  int num_point_sources = 0;                 // sources (NUMPT)
  int num_point_records = 0;                 // timed changes (NRPDS)
  int point_records_read = 0;                // timed changes read in this run
  int point_date[5] = {};                    // year, month, day, hour, minute of the next change
  double next_point_time = 0.0;              // next timed change, Julian date; 0 none
  std::vector<int> chan_point_address;       // flat node of each source 1..num_point_sources
  double *chan_point_q = nullptr;            // point discharge, m3/s, flat nodes
  double **chan_point_conc = nullptr;        // point concentration [constituent][flat node]
  double *chan_point_step_volume = nullptr;  // point volume since the last channel step, m3

  // ------------------------------------------------- precipitation source ----
  double rain_intensity = 0.0;                   // uniform rain, mm/h
  double rain_duration = 0.0;                    // uniform rain, min
  int num_events = 0;                            // precipitation events of the run
  int uniform_step_count = 0;                    // uniform-rain steps of the event
  double *event_time_table = nullptr;            // start of each event, Julian date, events 0..
  guarded_array2d<double> gauge_period_rates;    // rain per gauge and period, mm/h
  date_record period_dates[max_precip_periods];  // start of each period of the event

  // Source of the run's rain, the current event and its period machinery.
  int uniform_rain = 0;                   // uniform rain from the cards
  int precip_from_file = 0;               // rain from the event file
  int precip_idw = 0;                     // gauges spread by inverse distance squared
  int precip_thiessen = 0;                // cells take their nearest gauge
  int precip_radar = 0;                   // 1 RADAR gauge lines, 2 radar file list
  int precip_gages = 0;                   // the event's lines are GAGES depths, mm
  int precip_rates = 0;                   // the event's lines are RATES, mm/h
  int precip_accum = 0;                   // the event's lines are ACCUM depths, mm
  int num_gauges = 0;                     // gauges of the event; -1 while names are read
  int num_periods = 0;                    // periods of the event (uniform rain: steps)
  int precip_line_count = 0;              // dated lines of the current event
  int precip_period_index = 0;            // period applied at the next boundary
  int rain_rates_tested = 0;              // no rain rate is below 0 since they last changed
  int precip_event_state = 0;             // 0 waiting, 1 read, 2 file ended, 3 done after
  int precip_convert = 0;                 // the event's values await conversion to mm/h
  int precip_event_cards = 0;             // EVENT cards read from the event file
  int precip_events_begun = 0;            // events begun in this run
  int events_finished = 0;                // events whose accounting has run
  int zvn_event_number = 0;               // event asked for by the host, 1-based
  int hmet_start_mode = 0;                // long-term run starting at START_DATE
  int start_event_number = 0;             // first event not before START_DATE, 1-based
  int *nearest = nullptr;                 // nearest gauge, cells 1..num_cells
  double *gauge_x = nullptr;              // gauge easting (first COORD value), gauges 1..
  double *gauge_y = nullptr;              // gauge northing (second COORD value), gauges 1..
  date_record event_start_date;           // first period; year 1000 after the file's end
  double event_read_time = 0.0;           // model time the event was read, Julian date
  char precip_path[file_name_size] = {};  // path of the event file
  char precip_event_title[precip_title_size] = {};  // current event's title
  char **radar_filenames = nullptr;                 // radar file per period, slots 0..2000
  radar_grid radar;                                 // radar grid of the current period
  // Precipitation and hourly weather set-up.
  int hmet_call_count = 0;               // calls of the hourly weather reader
  int hmet_record_count = 0;             // hourly weather records read
  int hmet_missing_count = 0;            // missing weather values replaced
  double hmet_gauge_elev = 0.0;          // base gauge elevation of the orographic file, m
  double hmet_orog_elev = 0.0;           // orographic station elevation, m
  int one_year_data = 1;                 // the hourly weather data lie in one year
  guarded_file zvn_precip_summary_file;  // host event summary "exchange/ZVN_PRECIP.SUM"

  // Hourly weather the rain steps read; its dates check a long-term run's event starts.
  int hmet_ascii_on = 0;                       // hourly weather from gridded maps
  int hmet_lapse_option = 0;                   // air temperature per cell by the lapse rate
  guarded_array<double> grid_air_temperature;  // air temperature, deg C, cells 1..num_cells
  double hmet_air_temp = 0.0;                  // air temperature of the hourly record, deg C
  double hmet_wind_speed = 0.0;                // wind speed of the hourly record, m/s
  double hmet_rel_humidity = 0.0;              // relative humidity of the hourly record, %
  int hmet_year = 0;       // year of the current (before the first hour: first) weather record
  int hmet_month = 0;      // its month
  int hmet_day = 0;        // its day
  int hmet_hour = 0;       // its hour
  int hmet_end_year = 0;   // year of the last weather record
  int hmet_end_month = 0;  // its month
  int hmet_end_day = 0;    // its day
  int hmet_end_hour = 0;   // its hour
  // Data start and station of the hourly file, for the event summary.
  date_record hmet_first_date;          // first weather record of the data
  char samson_station_header[23] = {};  // station text of the SAMSON header
  // The rest of the hourly record, the reader's memory and the gridded weather.
  double hmet_direct_rad = 0.0;                  // direct radiation of the hour, unit of the file
  double hmet_global_rad = 0.0;                  // global radiation of the hour, unit of the file
  double hmet_cloud_cover = 0.0;                 // cloud cover of the hour, tenths 0..10
  double hmet_pressure = 0.0;                    // air pressure of the hour, mb
  double hmet_station_lat = 0.0;                 // SAMSON station latitude, degrees
  double hmet_station_long = 0.0;                // SAMSON station longitude, degrees
  hmet_reader_state hmet_reader;                 // what the reader keeps between calls
  int hmet_seek_done = 0;                        // the start-date seek of this run is done
  double hmet_et_volume_prev = 0.0;              // evapotranspired volume at the last hour, m3
  guarded_array<double> grid_direct_radiation;   // direct radiation, cells 1..num_cells
  guarded_array<double> grid_global_radiation;   // global radiation, cells 1..num_cells
  guarded_array<double> grid_cloud_cover;        // cloud cover, tenths, cells 1..num_cells
  guarded_array<double> grid_relative_humidity;  // relative humidity, %, cells 1..num_cells
  guarded_array<double> grid_air_pressure;       // air pressure, mb, cells 1..num_cells
  guarded_array<double> grid_wind_speed;         // wind speed, m/s, cells 1..num_cells
  // Evapotranspiration state, cells 1..num_cells.
  double *ground_temp = nullptr;              // ground surface temperature, K
  double *surface_energy_residual = nullptr;  // energy-balance residual, kW/m2
  int et_call_count = 0;                      // evapo_trans calls in this run

  // Rain on the cells, canopy interception and the rain totals.
  double *ri_eff = nullptr;                // rain reaching the ground, mm/h, cells 1..num_cells
  int interception_on = 0;                 // canopy interception is simulated
  double *icep_stor = nullptr;             // interception storage capacity, mm, cells 1..
  double *icep_coef = nullptr;             // share of the rain held beyond the storage, cells 1..
  double *icep_dep = nullptr;              // depth held on the canopy, mm, cells 1..num_cells
  int seasonal_rs_on = 0;                  // "seasonal_rs": seasonal interception factor
  double latitude = 0.0;                   // basin latitude, degrees
  double interception_volume = 0.0;        // water held by the canopy in the run, m3
  double run_rain_volume = 0.0;            // rain on the cells in the run, m3
  double event_lake_rain_volume = 0.0;     // rain on lakes on links in the event, m3
  double run_lake_rain_volume = 0.0;       // rain on lakes on links in the run, m3
  double lake_inflow_total = 0.0;          // water added to lakes on links in the run, m3
  double olake_rain_total = 0.0;           // rain on overland lakes in the run, m3
  double *olake_step_rain = nullptr;       // rain of the last rainfall step, m3, overland lakes 1..
  double boundary_total = 0.0;             // rain put on head-boundary cells, m3
  double *ov_work = nullptr;               // overland routing work value, cells 1..num_cells
  double event_rain_sum = 0.0;             // cell intensities summed over the event's steps, mm/h
  int first_rain_pending = 0;              // the event's first rain is still to come
  double first_rain_minutes = 0.0;         // elapsed minutes at the event's first rain
  double *lake_con_rain_volume = nullptr;  // rain on each lake on links, m3, lakes 1..num_lakes

  int raining = 0;  // rain of the current event falls in this period

  // ------------------------------------------------------------- sediment ----
  ov_sed_record *ov_sed = nullptr;           // overland sediment, when sediment transport is on
  struct sediment_control sediment_control;  // sediment options and output files

  int sediment_mode = 0;        // 1 sediment routines, 2 size classes travel as constituents
  int sed_formula = 0;          // transport-capacity formula of "soil_erosion"
  double sed_water_temp = 0.0;  // water temperature, deg C, not below 0
  double sed_kinematic_viscosity = 0.0;  // kinematic viscosity of water, m2/s
  int num_sed_classes = 0;               // sediment size classes
  double *spec_grav = nullptr;           // specific gravity per class 1..
  double *part_diam = nullptr;           // particle diameter per class 1.., mm
  char **sed_output_names = nullptr;     // output file name per class 1..
  double *f_bind = nullptr;              // binding fraction per class 1..
  double *fall_velocity = nullptr;       // settling velocity per class 0.., m/s
  double *particle_density = nullptr;    // particle density per class 0.., g/m3
  int *sed_sand = nullptr;               // 1 sand class, 0 fine class, classes 1..
  int *sed_class = nullptr;              // fine classes, then sand classes, 1..
  int num_fine_classes = 0;              // classes finer than "sand_size"
  int num_sand_classes = 0;              // the other classes
  int chan_sediment_on = 0;              // channel sediment transport
  guarded_file sed_susp_file;            // suspended sediment output
  guarded_file sed_flux_file;            // sediment flux output
  guarded_file sed_outlet_file;          // outlet sediment hydrograph
  guarded_file sed_tss_file;             // outlet TSS file
  guarded_file sed_in_loc_file;          // input sediment hydrograph locations
  guarded_file sed_out_loc_file;         // output sediment hydrograph locations
  guarded_file sed_tss_loc_file;         // TSS hydrograph locations
  // Per-cell erosion properties and sediment volumes; [cell][class] and
  // [cell][class][component 0..4] tables.
  double *qsx = nullptr;               // sediment discharge through the right face
  double *qsy = nullptr;               // sediment discharge through the lower face
  double *splash_K = nullptr;          // splash erodibility
  double *sed_K = nullptr;             // sediment erodibility
  double *detach_coef = nullptr;       // detachment coefficient
  double *detach_crit = nullptr;       // critical detachment value
  double *detach_exp = nullptr;        // detachment exponent
  double *ov_net_sed = nullptr;        // net sediment volume, with its output
  double *ov_conc = nullptr;           // suspended concentration, with its output
  double *ov_qsmax_total = nullptr;    // largest total sediment flux, with its output
  int *channel_cells = nullptr;        // 1 where a channel node lies in the cell
  double **ov_qsmax = nullptr;         // largest flux per class, with its output
  double **ov_qsconc = nullptr;        // suspended concentration per class, with its output
  double **ov_sed_conc = nullptr;      // suspended concentration per class
  double ***vol_sed = nullptr;         // 2 suspended, 3 deposited volume, m3
  double ***sed_fract = nullptr;       // 1 share of the class in the soil
  double **tot_sed = nullptr;          // totals [class][0..4], m3
  double **global_mass_sed = nullptr;  // run mass totals [class][0..4]
  double **global_vol_sed = nullptr;   // run volume totals [class][0..4]
  chan_sed_arrays chan_sed;            // channel and lake sediment arrays
  double ov_outlet_sed_last = 0.0;     // outlet sediment total of the previous step, m3
  double ov_outlet_sed_step = 0.0;     // overland sediment out of the outlet in the step, m3

  // ----------------------------------------------------------------- snow ----
  int melt_vol_layers = 0;          // columns of the snow melt-volume table
  double snow_wave_exponent = 0.0;  // exponent of the snow-layer kinematic wave
  double snow_phi = 0.0;            // phi of the snow-layer kinematic wave
  double snow_dt_seconds = 0.0;     // time step of the snow-layer model, s
  guarded_file snow_band_file;      // elevation-band snow parameter file

  // Snow state that the overland flow reads.
  int snow_present = 0;        // some cell holds snow
  double *swe = nullptr;       // snow water equivalent, m, cells 1..num_cells
  double **sn_stat = nullptr;  // layered-snow state [cell][0..22]; element 10 a fraction
  int snow_darcy_on = 0;       // "snow_darcy" card
  double snow_darcy = 0.0;     // snow Darcy coefficient; 19.98 used when not above 0
  int route_lat_snow_on = 0;   // "route_lat_snow": water passes through the snowpack

  // Snow temperature shown on the snow temperature maps.
  double *snow_temperature = nullptr;  // deg C, cells 1..num_cells

  // Snow members that the rainfall step reads.
  double *scf = nullptr;        // snowfall correction factor, cells 1..num_cells
  double *swe_x10 = nullptr;    // ten times swe, cells 1..num_cells
  double snow_threshold = 0.0;  // air temperature at or below which precipitation is snow, deg C
  int eb_snow_on = 0;           // "eb_snow": energy-balance snow model

  // Snow model state of the cells and the hourly call.
  snow_cells snow;                   // per-cell packs, histories, parameters and lag table
  int snow_hourly_call = 0;          // 1 while the hourly step runs snow_melt
  double snow_delivered_step = 0.0;  // melt that reached the cells in the last snow call, m3
  double initial_snow_volume = 0.0;  // water held by the snow model at the run start, m3

  // ------------------------------------------------------- overland lakes ----
  int num_olakes = 0;                             // overland lakes
  guarded_array<olake_record> olake_records;      // lakes 1..num_olakes
  int num_low_spots = 0;                          // low spots in the dikes
  guarded_array<low_spot_record> low_spots;       // spots 1..num_low_spots
  int *low_spot_flow_cell = nullptr;              // 1 where water crossed a low spot this run
  int num_wetlands = 0;                           // wetlands of the WETLAND_PROPERTIES table
  guarded_array<wetland_record> wetland_records;  // by wetland number
  guarded_array<ov_boundary_record> ov_boundary_records;  // cells 1..num_cells

  // Overland lake state of the cells.
  int olake_on = 0;                // overland lakes are simulated
  int *oland_lake_mask = nullptr;  // overland lake of each cell as mapped, 0 none
  int *oland_lake_new = nullptr;   // overland lake of each cell now, 0 none
  int olake_update_due = 0;        // the overland lake step has work
  // Run totals of the overland lakes.
  double olake_inflow_total = 0.0;   // water into overland lakes this run, m3
  double olake_outflow_total = 0.0;  // water out of overland lakes this run, m3
  // Work arrays of the lake extent update: boundary codes and candidate marks
  // per cell, candidates with their group sizes and elevations up to the
  // capacity, release keys per cell.
  int olake_capacity = 0;
  int *olake_boundary = nullptr;
  int *olake_mark = nullptr;
  int *olake_can_cell = nullptr;
  int *olake_can_size = nullptr;
  int *olake_can_cum = nullptr;
  double *olake_can_elev = nullptr;
  double *olake_release_key = nullptr;

  // --------------------------------------------------------- card records ----
  struct run_params run_params;                  // every project card
  struct grid_time_params grid_time_params;      // grid, clock and output-interval cards
  struct precip_params precip_params;            // precipitation cards
  int table_present[num_table_checks] = {};      // mapping-table tables present, check order
  int st_table_present[num_stream_tables] = {};  // stream mapping-table tables present

  // -------------------------------------------- file names from the cards ----
  char flood_grid_path[file_name_size] = {};          // "flood_grid" card
  char flood_stream_path[file_name_size] = {};        // "flood_stream" card
  char mapping_table_path[file_name_size] = {};       // "mapping_table" card
  char st_mapping_table_path[file_name_size] = {};    // "st_mapping_table" card
  char hmet_file_path[file_name_size] = {};           // "hmet_file" card
  char optimize_path[file_name_size] = {};            // "optimize" card
  char bound_ts_path[file_name_size] = {};            // "bound_ts" card
  char stream_cell_path[file_name_size] = {};         // "stream_cell" card
  char water_table_path[file_name_size] = {};         // "water_table" card
  char gw_porosity_map_path[file_name_size] = {};     // "gw_porosity_map" card
  char gw_hycond_map_path[file_name_size] = {};       // "gw_hycond_map" card
  char gw_fluxboundtable_path[file_name_size] = {};   // "gw_fluxboundtable" card
  char gw_boundfile_path[file_name_size] = {};        // "gw_boundfile" card
  char gw_output_path[file_name_size] = {};           // "gw_output" card
  char gw_well_level_path[file_name_size] = {};       // "gw_well_level" card
  char out_well_location_path[file_name_size] = {};   // "out_well_location" card
  char aquifer_bottom_path[file_name_size] = {};      // "aquifer_bottom" card
  char sacramento_path[file_name_size] = {};          // "sacramento" card
  char conceptual_gw_path[file_name_size] = {};       // "conceptual_gw" card
  char quib_day_file_path[file_name_size] = {};       // "quib" card, under exchange/
  char quib_moist_out_path[file_name_size] = {};      // "moist_to_quib" card, under exchange/
  char quib_ksat_out_path[file_name_size] = {};       // "ksat_to_quib" card, under exchange/
  char quib_rough_out_path[file_name_size] = {};      // "rough_to_quib" card, under exchange/
  char quib_poros_out_path[file_name_size] = {};      // "poros_to_quib" card, under exchange/
  char quib_erosivity_out_path[file_name_size] = {};  // "erosivity_to_quib" card, under exchange/
  char quib_crop_fact_out_path[file_name_size] = {};  // "crop_fact_to_quib" card, under exchange/
  char quib_net_erosion_out_path[file_name_size] =
      {};                                            // "net_erosion_to_quib" card, under exchange/
  char quib_moist_in_path[file_name_size] = {};      // "moist_from_quib" card, under exchange/
  char quib_ksat_in_path[file_name_size] = {};       // "ksat_from_quib" card, under exchange/
  char quib_rough_in_path[file_name_size] = {};      // "rough_from_quib" card, under exchange/
  char quib_erosivity_in_path[file_name_size] = {};  // "erosivity_from_quib" card, under exchange/
  char quib_crop_fact_in_path[file_name_size] = {};  // "crop_fact_from_quib" card, under exchange/
  char quib_et_demand_in_path[file_name_size] = {};  // "et_demand_from_quib" card, under exchange/
  char chan_hotstart_in_depth_path[file_name_size] =
      {};  // channel hot-start input depths, "chan_hotstart_in" + ".dht"
  char chan_hotstart_in_flow_path[file_name_size] = {};  // channel hot-start input flows, + ".qht"
  char chan_hotstart_out_flow_path[file_name_size] =
      {};  // channel hot-start output flows, "chan_hotstart_out" + ".qht"
  char chan_hotstart_out_depth_path[file_name_size] =
      {};                                           // channel hot-start output depths, + ".dht"
  char daily_output_path[file_name_size] = {};      // "daily_output" card
  char nwsrfs_elev_snow_path[file_name_size] = {};  // "nwsrfs_elev_snow" card
  char hmet_orog_gages_path[file_name_size] = {};   // "hmet_orog_gages" card
  char overland_depth_location_path[file_name_size] = {};  // "overland_depth_location" card
  char overland_depths_path[file_name_size] = {};          // "overland_depths" card
  char overland_wse_location_path[file_name_size] = {};    // "overland_wse_location" card
  char overland_wse_path[file_name_size] = {};             // "overland_wse" card
  char dike_map_path[file_name_size] = {};                 // "dike_map" card
  char lowspot_file_path[file_name_size] = {};             // "lowspot_file" card
  char overland_lake_map_path[file_name_size] = {};        // "overland_lake_map" card
  char overland_lake_file_path[file_name_size] = {};       // "overland_lake_file" card
  char storm_sewer_path[file_name_size] = {};              // "storm_sewer" card
  char grid_pipe_path[file_name_size] = {};                // "grid_pipe" card
  char superlink_junc_location_path[file_name_size] = {};  // "superlink_junc_location" card
  char superlink_node_location_path[file_name_size] = {};  // "superlink_node_location" card
  char superlink_junc_flow_path[file_name_size] = {};      // "superlink_junc_flow" card
  char superlink_node_flow_path[file_name_size] = {};      // "superlink_node_flow" card
  char elevation_path[file_name_size] = {};                // "elevation" card
  char watershed_mask_path[file_name_size] = {};           // "watershed_mask" card
  char moisture_path[file_name_size] = {};                 // "moisture" card
  char conductivity_path[file_name_size] = {};             // "conductivity" card
  char capillary_path[file_name_size] = {};                // "capillary" card
  char porosity_path[file_name_size] = {};                 // "porosity" card
  char pore_index_path[file_name_size] = {};               // "pore_index" card
  char residual_sat_path[file_name_size] = {};             // "residual_sat" card
  char roughness_path[file_name_size] = {};                // "roughness" card
  char links_path[file_name_size] = {};                    // "links" card
  char nodes_path[file_name_size] = {};                    // "nodes" card
  char channel_input_path[file_name_size] = {};            // "channel_input" card
  char section_table_path[file_name_size] = {};            // "section_table" card
  char summary_path[file_name_size] = {};                  // "summary" card
  char outlet_hydro_path[file_name_size] = {};             // "outlet_hydro" card
  char sig_outlet_hydro_path[file_name_size] = {};         // "sig_outlet_hydro" card
  char lake_output_path[file_name_size] = {};              // "lake_output" card
  char ktz_hydro_path[file_name_size] = {};                // "ktz_hydro" card
  char storage_capacity_path[file_name_size] = {};         // "storage_capacity" card
  char interception_coeff_path[file_name_size] = {};       // "interception_coeff" card
  char reten_depth_path[file_name_size] = {};              // "reten_depth" card
  char out_hyd_location_path[file_name_size] = {};         // "out_hyd_location" card
  char out_gwflux_location_path[file_name_size] = {};      // "out_gwflux_location" card
  char out_celldepdis_location_path[file_name_size] = {};  // "out_celldepdis_location" card
  char out_dep_location_path[file_name_size] = {};         // "out_dep_location" card
  char chan_point_input_path[file_name_size] = {};         // "chan_point_input" card
  char out_con_location_path[file_name_size] = {};         // "out_con_location" card
  char out_mass_location_path[file_name_size] = {};        // "out_mass_location" card
  char ov_point_source_path[file_name_size] = {};          // "ov_point_source" card
  char in_theta_location_path[file_name_size] = {};        // "in_theta_location" card
  char out_theta_location_path[file_name_size] = {};       // "out_theta_location" card
  char contam_map_path[file_name_size] = {};               // "contam_map" card
  char in_hyd_location_path[file_name_size] = {};          // "in_hyd_location" card
  char in_gwflux_location_path[file_name_size] = {};       // "in_gwflux_location" card
  char in_celldepdis_location_path[file_name_size] = {};   // "in_celldepdis_location" card
  char albedo_path[file_name_size] = {};                   // "albedo" card
  char vheight_path[file_name_size] = {};                  // "vheight" card
  char tcoeff_path[file_name_size] = {};                   // "tcoeff" card
  char canopy_path[file_name_size] = {};                   // "canopy" card
  char wilting_point_path[file_name_size] = {};            // "wilting_point" card
  char materials_path[file_name_size] = {};                // "materials" card
  char soil_type_map_path[file_name_size] = {};            // "soil_type_map" card
  char soil_layer_input_file_path[file_name_size] = {};    // "soil_layer_input_file" card
  char exchange_day_name[file_name_size] = {};  // day name of the co-run exchange, "data1"

  // --------------------------------------- soil, groundwater and coupling ----
  int gw_first_call = 0;         // groundwater step not yet run
  int write_sat_source_map = 0;  // saturated-source map written at the run end
  int grass_float_maps = 0;      // GRASS maps are read as floating point
  int flush_buffer = 0;          // lines written between flushes of the output files
  guarded_file evap_out_file;    // hourly evapotranspiration summary "evap_out"
  map_writer snow_temp_writer;   // snow temperature maps

  // Overland boundary cells, maximum depths, groundwater and co-run switches.
  int *boundary_type = nullptr;         // overland boundary type per cell, 0 none
  double head_bound_loss_volume = 0.0;  // water given to head-boundary cells, m3
  double head_bound_gain_volume = 0.0;  // water taken from head-boundary cells, m3
  // The other boundary totals and the boundary step's work values.
  double slope_bound_volume = 0.0;          // water lost through normal-depth boundaries, m3
  double flow_bound_gain_volume = 0.0;      // water given by discharge boundaries, m3
  double flow_bound_loss_volume = 0.0;      // water taken by discharge boundaries, m3
  double flow_bound_unmet_volume = 0.0;     // withdrawals the boundary cells could not meet, m3
  double *ov_boundary_value = nullptr;      // boundary value of the interval, cells 1..num_cells
  double *ov_boundary_eff_rough = nullptr;  // effective roughness of the boundary step, cells
  int ov_boundary_call_count = 0;           // calls of update_ov_boundary_values this run
  int ov_boundary_apply_count = 0;          // calls of apply_ov_boundaries this run
  // Type-9 cells hold the depths of the XY inset input's overland points
  // (run_params.xy_input) and of its interpolated overland cells (no input
  // fills the latter yet).
  guarded_array<xy_ov_interp_cell> xy_ov_interp;  // interpolated overland cells 1..count
  double *max_ov_depth = nullptr;  // largest ov_depth of the run, m, cells 1..num_cells
  int exfil_present = 0;           // the last groundwater step brought water to the ground
  double gw_timestep = 0.0;        // "gw_timestep" card, s
  double gw_time_step = 0.0;       // groundwater interval, s
  double gw_interval = 0.0;        // groundwater interval, days
  double gw_next_time = 0.0;       // next groundwater step, Julian date
  int zvn_event_mode = 0;          // the host framework drives the run event by event

  // Infiltration and soil water: model switches, totals, clocks and columns.
  int green_ampt_on = 0;                // Green-Ampt infiltration
  int layered_soil_on = 0;              // multi-layer Green-Ampt infiltration
  int soil_et_withdrawal = 0;           // soil stores with evapotranspiration withdrawal
  int area_reduction_on = 0;            // area_factor scales the infiltration capacity
  int water_table_on = 0;               // "water_table": a water table is given
  int sacramento_on = 0;                // Sacramento sub-basin model
  int cgw_on = 0;                       // conceptual groundwater sub-basin model
  int snow_on = 0;                      // snow is simulated
  int et_calc_penman = 0;               // Penman-Monteith evapotranspiration
  int et_calc_deardorff = 0;            // Deardorff evapotranspiration
  double soil_moist_depth = 0.0;        // soil moisture (root-zone) depth, cm
  double soil_layer1_depth = 0.0;       // depth of the first store layer, cm
  double gw_leakage_rate = 0.0;         // loss of ponded water above a low water table, cm/h
  int redist_call_count = 0;            // calls of the redistribution model in this event
  double infil_volume_total = 0.0;      // water infiltrated in the run, m3
  double exfil_volume = 0.0;            // groundwater seepage to the surface in the run, m3
  double soil_et_depth_step = 0.0;      // evapotranspiration of the last soil step, m over cells
  double soil_et_volume_event = 0.0;    // soil evapotranspiration of the event, m3
  double soil_et_volume_run = 0.0;      // soil evapotranspiration of the run, m3
  double basin_input_sum = 0.0;         // infiltration for the Sacramento model, m over cells
  double cgw_recharge_sum = 0.0;        // infiltration for the conceptual groundwater, m over cells
  double gw_et_total = 0.0;             // evapotranspiration from the groundwater, m over cells
  double soil_input_total = 0.0;        // water added to the soil stores, m over cells
  double et_last_time = 0.0;            // last soil evapotranspiration step, Julian date
  double richards_water_sum = 0.0;      // water in the Richards columns at the event start, m3
  int richards_cell_count = 0;          // soil nodes summed into richards_water_sum
  double mean_top_saturation = 0.0;     // basin mean saturation of the top soil at the event start
  double richards_infil_volume = 0.0;   // infiltration into the Richards columns, m3
  double gw_exfil_volume_run = 0.0;     // seepage depths folded in at event starts, m3
  double gw_recharge_volume_run = 0.0;  // recharge depths folded in at event starts, m3
  double surface_et_volume_run = 0.0;   // surface evaporation folded in, m3
  double gw_to_unsat_volume_event = 0.0;  // groundwater to the unsaturated zone this event, m3
  richards_columns richards;              // Richards soil columns
  int exfil_flag = 0;                     // a water-table cell reaches the ground at the start
  double *gw_inf_redist_theta = nullptr;  // water content below the soil-moisture zone, cells
  double initial_soil_water = 0.0;        // water of the soil-moisture zones at the start, m3
  double initial_gw_storage = 0.0;        // water in the aquifer at the start, m3
  double initial_olake_volume = 0.0;      // water in the overland lakes at the start, m3
  double initial_richards_water = 0.0;    // water in the soil columns at the start, m3
  double initial_surface_volume = 0.0;    // water standing on the cells at the start, m3
  int *gwbound = nullptr;                 // groundwater boundary code, cells 1..num_cells
  double *gw_static_flux = nullptr;       // static flux, m/s, cells 1..num_cells
  double *gw_ksat = nullptr;              // aquifer conductivity, m/s, cells 1..num_cells
  double *gw_ksat_copy = nullptr;         // gw_ksat as read
  double *gw_porosity_copy = nullptr;     // gw_porosity as read
  double *gw_dx = nullptr;                // cell width in x, m, cells 1..num_cells
  double *gw_dy = nullptr;                // cell width in y, m, cells 1..num_cells
  double *gw_exchange = nullptr;          // water-table exchange of the soil and aquifer steps
  groundwater_state gw;                   // aquifer solver arrays, options and totals
  int num_well_outputs = 0;               // well-level output locations
  int *well_row = nullptr;                // their grid rows, 1..num_well_outputs
  int *well_column = nullptr;             // their grid columns
  double *upslope_area = nullptr;         // upslope area of the conceptual groundwater, m2, cells
  int topo_index_flag = 0;                // the sub-basin readers use the topographic index
  int *con_link = nullptr;                // link each cell drains to (link map), cells 1..
  int *con_node = nullptr;                // node each cell drains to, cells 1..
  int num_theta_locations = 0;            // soil moisture output locations
  int *cell_loc = nullptr;                // cell of each location, 1..num_theta_locations
  int *cell_num = nullptr;                // with Richards: node indices of each location
  int **cell_layers = nullptr;            // with Richards: node indices [location][1..]
  // Sacramento and conceptual groundwater sub-basin models, whole basin, hourly.
  struct sacramento_params sacramento_params;        // Sacramento stores and parameters, mm
  struct conceptual_gw_params conceptual_gw_params;  // conceptual groundwater stores, mm
  int num_basins = 0;              // "num_basins" of the Sacramento file (not used)
  double basin_pet = 0.0;          // basin potential evapotranspiration of the hour, cm
  int sac_call_count = 0;          // Sacramento intervals run
  double sac_input_prev = 0.0;     // basin_input_sum at the last Sacramento interval, m
  double sac_last_time = 0.0;      // last Sacramento interval, Julian date
  int cgw_call_count = 0;          // conceptual groundwater intervals run
  double cgw_recharge_prev = 0.0;  // cgw_recharge_sum at the last interval, m
  double cgw_last_time = 0.0;      // last conceptual groundwater interval, Julian date

  // ----------------------------------------------------------- step output ----
  guarded_file map_dataset_files[map_dataset_kind::count];  // map datasets by map_dataset_kind
  int map_counter = 0;                 // grid-file output times so far (file numbers from 0001)
  unsigned maps_written = 0;           // bit 1 << map_dataset_kind of each quantity mapped so far
  double *map_depth = nullptr;         // depth for maps, m, cells 1..num_cells
  double *map_discharge = nullptr;     // overland discharge for maps, cells 1..num_cells
  double *map_work = nullptr;          // derived sediment values for maps, cells 1..num_cells
  double *gw_recharge_prev = nullptr;  // gw_recharge_cum at the last map output, cm, cells
  int ktz_value_count = 0;             // rows written to the outlet hydrograph
  int chan_depth_ts = 0;               // blocks written to the channel depth dataset
  int chan_sed_flux_ts = 0;            // blocks written to the channel sediment-flux dataset
  int chan_discharge_ts = 0;           // blocks written to the channel discharge dataset
  int chan_velocity_ts = 0;            // blocks written to the channel velocity dataset
  int chan_stage_ts = 0;               // blocks written to the channel stage dataset
  int pipe_flow_ts = 0;                // blocks written to the superlink flow file
  int pipe_head_ts = 0;                // blocks written to the superlink head file
  int pipe_tile_ts = 0;                // blocks written to the superlink tile-flow file
  int constituent_output_count = 0;    // constituents with map and link/node writers
  guarded_array2d<map_writer> contam_map_writers;            // [row][1 conc, 2 mass]
  guarded_array2d<linknode_writer> contam_linknode_writers;  // [row][1 conc, 2 mass]
  int flush_counter = 0;                 // progress lines since the last flush of the console
  stream_extremes stream_info_extremes;  // channel nodes of extreme depth and discharge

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
  int **data = nullptr;                         // scratch grid of whole-grid integer maps
  double watershed_area = 0.0;                  // num_cells x cell_size^2, m2
  double *exchange_cell_buf = nullptr;          // map assembled by the co-run exchange, cells
  double *PHEADOLD = nullptr;                   // pressure-head work vector, cells or nodes
  double lapse_base_elev = 0.0;                 // weather-gauge elevation for the lapse rate, m
  double lapse_rate = 0.0;                      // air temperature lapse rate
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
  double *optim_peaks = nullptr;                // event peak per location of a calibrating run
  double *optim_volumes = nullptr;              // event volume per location of a calibrating run
  struct run_params *q5_params = nullptr;       // run_params, for its Q5 fields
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
