// Sediment, contaminant and nutrient transport: the records the model state
// embeds or points to (sediment options, overland sediment, soil constituent
// store, nutrient module) and the constituent time-loop steps.
#pragma once

#include "core/core.h"
#include "transport/vqt.h"

struct model_state;

// Sediment options and sediment output files of a run.
struct sediment_control {
  int on = 0;           // overland erosion and sediment transport are simulated
  int elev_update = 0;  // 1: net overland deposition changes ground_elev ("adjust_elev")
};

// Sediment size classes and per-cell overland sediment arrays; created by the
// sediment set-up and released by the model-state destructor, which frees
// its arrays with it.
struct ov_sed_record {
  int num_classes = 0;                      // sediment size classes
  double **ov_qsvol = nullptr;              // net deposit since the run start [cell][class], m3
  double **ov_sed_vol_eroded = nullptr;     // eroded over the last overland step, m3, same shape
  double **ov_sed_vol_deposited = nullptr;  // deposited over the last overland step, m3, same shape
  // With sediment-bound constituents: signed volume across the right (x) and
  // lower (y) face of each cell, positive to the right or down, and the
  // volume through the outlet face, per class; summed until their user clears them.
  double **ov_sed_vol_qsx = nullptr;    // [cell][class 0..], m3
  double **ov_sed_vol_qsy = nullptr;    // [cell][class 0..], m3
  double *ov_outlet_sed_vol = nullptr;  // [class 0..], m3
  // Work arrays of overland_sediment_transport, made on its first call of the run.
  int work_ready = 0;         // the work arrays exist
  double *slope_x = nullptr;  // water-surface slope to the right neighbour, cells 0..
  double *slope_y = nullptr;  // water-surface slope to the lower neighbour, cells 0..
  double *q_out = nullptr;    // discharge leaving the cell, m3/s, cells 0..
  // Order of the face pass on several threads: the grid rows in bands (one
  // thread a band), each band's cells in skewed tiles, each cell of a
  // band's first row taken once the cells of the band above that share a
  // cell with it have been.
  int face_bands = 0;                 // bands; 0 keeps the face pass on one thread in cell order
  int *face_band_start = nullptr;     // first position of band 0..face_bands-1; [face_bands] n + 1
  int *face_band_last_row = nullptr;  // per band: the first cell of its last row
  int *face_order = nullptr;          // positions 1..n: the cells in the bands' orders
  int *face_wait = nullptr;           // per cell: the band above's last cell to wait for, 0 none
  int *face_progress = nullptr;       // per band, padded apart: its last row's last cell done

  ov_sed_record() = default;
  ov_sed_record(const ov_sed_record &) = delete;
  ov_sed_record &operator=(const ov_sed_record &) = delete;
  ~ov_sed_record();
};

// Soil-layer constituent store: the layer water contents of every cell, fixed
// in size at the first soil constituent step of the run.
struct soil_con_store {
  int num_cells = -1;            // cells of the table; -1 until the first step
  int num_layers = 0;            // constituent layers per cell, 1..3
  int soil_model = 0;            // 1 redistribution, 2 multi-layer, 0 one layer
  double **theta = nullptr;      // water content [cell][layer]
  double **theta_sat = nullptr;  // saturated water content [cell][layer], multi-layer model
  double **thickness = nullptr;  // layer thickness [cell][layer], m
  double *block_sums = nullptr;  // a step's sums per block of cells and constituent, so that
                                 // any thread count adds them up alike
  int sum_constituents = 0;      // constituents the block sums hold

  soil_con_store() = default;
  soil_con_store(const soil_con_store &) = delete;
  soil_con_store &operator=(const soil_con_store &) = delete;
  ~soil_con_store();
};

// ---------------------------------------------------------- constituents ----

// Kinds of constituent_type.
constexpr int con_contaminant = 1;    // a contaminant of the contaminant table
constexpr int con_nutrient = 2;       // one of the nine water items of the nutrient module
constexpr int con_nutrient_soil = 3;  // a further nutrient item of the soil

// Clock of one constituent process: next-due and last-run times (Julian
// days) and the length of its last run (s).
struct con_clock {
  double next = 0.0;
  double last = 0.0;
  double elapsed = 0.0;
};

// Per-constituent mass accounts of the soil, overland, channel and lake
// balances that the OV_, event_ov_ and GLOBAL_ arrays of the model state do
// not hold: rows of constituent_state::acct, kg (errors in percent). The rows
// before event_count are event accounts, zeroed at every event start.
namespace con_acct {
enum : int {
  event_soil_mass_init,
  event_soil_mass_final,
  event_soil_infil_mass,
  event_soil_seep_in_mass,
  event_soil_seep_out_mass,
  event_soil_decay_mass,
  event_soil_exch_out_mass,  // soil water to the surface water
  event_soil_exch_in_mass,   // surface water to the soil water
  event_soil_sed_mass,       // eroded (-) and deposited (+) attached mass of the top layer
  event_ov_lake_mass,        // surface water into the channel lakes
  event_ov_sed_src_mass,     // released (+) or bound (-) by the suspended sediment
  event_ov_vqt_in_mass,
  event_ov_vqt_out_mass,
  event_ov_sed_out_mass,  // attached mass out of the overland outlet
  event_ov_dry_mass,      // dissolved mass of drying cells with nowhere to go
  event_ov_lake_sed_contam_mass,
  event_chan_mass_init,
  event_chan_mass_final,
  event_chan_point_mass,
  event_chan_ov_mass,
  event_chan_gw_mass,
  event_chan_decay_mass,
  event_chan_out_mass,
  event_chan_sed_exch_mass,
  event_chan_vqt_in_mass,
  event_chan_vqt_out_mass,
  event_chan_sed_in_mass,
  event_chan_sed_out_mass,
  event_chan_sed_susp_mass,
  event_chan_lake_sed_contam_mass,
  event_chan_total_mass,
  event_chan_dry_mass,  // dissolved mass of nodes left without water
  event_lake_mass_init,
  event_lake_mass_final,
  event_lake_precip_mass,
  event_lake_inflow_mass,
  event_lake_outflow_mass,
  event_lake_chan_exch_mass,
  event_lake_gw_mass,
  event_lake_decay_mass,
  event_lake_point_mass,
  event_lake_sed_contam_source_mass,
  event_lake_settled_sed_mass,
  event_count,
  // Run accounts, never reset.
  run_soil_infil_mass = event_count,
  run_soil_seep_up_mass,
  run_soil_seep_down_mass,
  run_soil_exfil_mass,
  run_soil_decay_mass,
  run_soil_vqt_uptake_mass,
  run_soil_sed_mass,
  run_ov_lake_mass,
  run_ov_sed_src_mass,
  run_ov_vqt_in_mass,
  run_ov_vqt_out_mass,
  run_ov_sed_out_mass,
  run_ov_dry_mass,
  run_ov_neg_mass,
  ov_sed_attached_mass,
  ov_total_mass,
  ov_lake_sed_contam_run,  // OV_LAKE_SED_CONTAM_MASS
  run_chan_point_mass,
  run_chan_ov_mass,
  run_chan_gw_mass,
  run_chan_decay_mass,
  run_chan_out_mass,
  run_chan_sed_exch_mass,
  run_chan_vqt_in_mass,
  run_chan_vqt_out_mass,
  run_chan_sed_in_mass,
  run_chan_sed_out_mass,
  run_chan_dry_mass,
  chan_lake_sed_contam_run,  // CHAN_LAKE_SED_CONTAM_MASS
  run_lake_mass_final,
  run_lake_precip_mass,
  run_lake_inflow_mass,
  run_lake_outflow_mass,
  run_lake_chan_exch_mass,
  run_lake_gw_mass,
  run_lake_decay_mass,
  run_lake_point_mass,
  run_lake_vqt_in_mass,
  run_lake_vqt_out_mass,
  run_lake_sed_contam_source_mass,
  run_precip_mass,
  // Balance errors, percent: the event block's, overwritten at the run end.
  event_soil_mass_error,
  event_chan_mass_error,
  event_lake_mass_error,
  run_lake_mass_error,
  count
};
}  // namespace con_acct

// Channel routing work tables of chan_wq_route, made on its first call;
// node tables by node address, lake tables by lake.
struct chan_wq_tables {
  int ready = 0;
  double *conc_start = nullptr;     // concentration at the sub-step start, g/m3
  double *mass_start = nullptr;     // mass at the sub-step start, g
  double *conc = nullptr;           // latest concentration, g/m3
  double *mass = nullptr;           // latest mass, g
  double *conc_prev = nullptr;      // concentration of the previous corrector pass
  double *area_adt = nullptr;       // flow area interpolated over the interval, m2
  double *adv = nullptr;            // advective mass across the face below, g per sub-step
  double *adv_prev = nullptr;       // the same of the previous pass
  double *disp = nullptr;           // dispersive rate across the face below, g/s
  double *disp_prev = nullptr;      // the same of the previous pass
  double *rate = nullptr;           // node source rate, g/s
  double *disp_coef = nullptr;      // node dispersion coefficient, m2/s
  double *lake_vol = nullptr;       // interpolated lake volume, m3
  double *lake_conc = nullptr;      // lake concentration, g/m3
  double *lake_mass = nullptr;      // lake mass, g
  double *lake_rate = nullptr;      // lake source rate, g/s
  double *lake_in = nullptr;        // mass into each lake over the interval, g
  double *lake_out = nullptr;       // mass out of each lake over the interval, g
  double *passed = nullptr;         // water through the node since the last transport, m3
  double *area = nullptr;           // flow area at the end of the interval, m2
  double *area_old = nullptr;       // flow area at its start, m2
  double *flux_sum = nullptr;       // advective mass across the face below over the interval, g
  double *taken = nullptr;          // mass a point withdrawal took in the sub-step, g
  double *lake_vol_now = nullptr;   // lake volume now, m3
  double *lake_vol_last = nullptr;  // lake volume at the last transport, m3
  int last_substeps = 0;            // sub-steps of the last route
  double last_min_substep = 0.0;    // shortest sub-step of the last route, s
  double last_max_courant = 0.0;    // largest Courant number of its sub-steps
};

// The constituent members of a run: process clocks, pending masses, the
// attached phase of the sediment-bound option, the transport work tables and
// the mass accounts. Per-constituent rows run 1..num_constituents; per-cell
// columns 1..num_cells, node columns by node address, lakes 1..num_lakes.
// setup_constituent_transport makes the arrays; the record frees them.
struct constituent_state {
  int ready = 0;    // arrays made for this run
  int nc = 0;       // constituents
  int cells = 0;    // cells
  int nodes = 0;    // node addresses 0..nodes - 1 of the channel rows (network_size)
  int lakes = 0;    // lakes on links
  int classes = 0;  // sediment classes of the attached phase
  // Clocks (Julian days; elapsed s).
  double ov_con_interval = 0.0;          // overland constituent interval, days
  double ov_con_interval_seconds = 0.0;  // the same, s
  double soil_kinetics_factor = 1.0;     // stretch of the soil kinetics clock
  con_clock ov_transport_clock;
  con_clock ov_rain_clock;
  con_clock ov_infil_clock;
  con_clock ov_soil_exch_clock;
  con_clock ov_decay_clock;
  con_clock ov_nutrient_clock;
  con_clock ov_soil_release_clock;
  con_clock ov_outlet_clock;
  con_clock ov_chan_exch_clock;
  con_clock chan_transport_clock;
  con_clock chan_decay_clock;
  con_clock chan_nutrient_clock;
  con_clock chan_outlet_clock;
  con_clock chan_lateral_clock;
  con_clock soil_con_clock;
  con_clock soil_kinetics_clock;
  // Overland pending masses and state [constituent][cell], g.
  double **ov_con_land_mass = nullptr;    // mass of the land surface (soil layers, or dried out)
  double **ov_rain_mass = nullptr;        // rain mass (accounts only)
  double **ov_infil_mass = nullptr;       // infiltration (loss)
  double **ov_soil_exch_mass = nullptr;   // exchange with the soil water (+ gain)
  double **ov_decay_mass = nullptr;       // decay (loss)
  double **ov_lateral_mass = nullptr;     // exchange with the channel nodes (+ loss)
  double **ov_vqt_source = nullptr;       // nutrient module (+ gain)
  double *ov_outlet_mass = nullptr;       // outlet (loss), per constituent
  double *ov_depth_last = nullptr;        // depth at the last transport, m, cells
  double *cell_lateral_volume = nullptr;  // water the cell gave the channels since the exchange, m3
  // Soil exchange with the overland [constituent][cell], g.
  double **soil_infil_input = nullptr;        // infiltrated into the top layer
  double **soil_exch_output = nullptr;        // drawn (+) or given (-) by the surface water
  double **soil_sed_exchange_mass = nullptr;  // eroded (-) or deposited (+) attached mass
  double ***soil_fd = nullptr;                // dissolved fraction [constituent][cell][layer]
  // Overland transport work tables, cells.
  double *w_conc = nullptr, *w_mass = nullptr, *w_mass_start = nullptr;
  double *w_conc_pred = nullptr, *w_adv = nullptr, *w_disp = nullptr;
  double *w_adv_pred = nullptr, *w_disp_pred = nullptr, *w_depth = nullptr;
  double *w_depth_next = nullptr;
  // Channel pending masses [constituent][node address], g.
  double **chan_mass = nullptr;        // decay (loss)
  double *chan_outlet_mass = nullptr;  // outlet (loss), per constituent
  double chan_outlet_volume = 0.0;     // water through the outlet since the outlet mass, m3
  chan_wq_tables wq;                   // routing work tables
  // Sediment-bound phase: overland [constituent][cell] and [constituent][cell][class].
  double **ov_tot_cell_mass = nullptr;
  double **ov_cell_fraction_dissolved = nullptr;
  double ***ov_sed_fract_attached = nullptr;
  double ***ov_sed_contam_cell_conc = nullptr;  // g per m3 of suspended sediment
  double **ov_cell_sed_source_mass = nullptr;
  double **ov_outlet_sed_contam_mass = nullptr;
  double **ov_sed_vol_susp = nullptr;  // suspended volume [cell][class], m3
  double **ov_vol_sed_susp = nullptr;  // work estimate of it [cell][class], m3
  double *ov_face_share = nullptr;     // share of its face outflow a cell's attached mass pays
  double *chan_sed_flux = nullptr;     // attached flux of the interval per node address, g
  double *chan_sed_lateral = nullptr;  // attached lateral input per node address, g
  // Accounts [con_acct][constituent].
  double **acct = nullptr;

  constituent_state() = default;
  constituent_state(const constituent_state &) = delete;
  constituent_state &operator=(const constituent_state &) = delete;
  ~constituent_state();
};

// True when clock c is due: the model time has reached its next time.
bool con_clock_due(const con_clock &c, double sim_time, double time_eps);
// Part of a pending amount that a transport interval of dt s applies: all of
// it when the process's window still open (remaining s) is no longer than dt
// within `tolerance` s, else the share dt / remaining.
double scale_to_substep(double dt, double remaining, double amount, double tolerance);

// Time-loop steps, in the order the driver calls them.
void soil_contam_step(model_state &state);
void overland_sed_contam_step(model_state &state);
void overland_contam_processes(model_state &state);
void overland_contam_transport(model_state &state);
void channel_sed_contam_step(model_state &state);
void channel_contam_processes(model_state &state);
void channel_contam_transport(model_state &state);

// Constituent set-up after the spatial inputs: sizes constituent_state for
// the constituent, cell, node and lake counts and flags every constituent for
// output with "all_contam_output"; failures are reported (code 4000).
void setup_constituent_transport(model_state &state);
// Totals of the sediment-bound option (dissolved plus attached) at the run
// start: the dissolved masses the cells, nodes and lakes start with.
void start_attached_totals(model_state &state);
// First values of every constituent clock from the hydrologic clocks
// (set_start_time), and the clock move at an event end to the next event
// starting at t (variant_a: the event never reached its minimum discharge).
void start_constituent_clocks(model_state &state, double t);
void move_constituent_clocks(model_state &state, double t, bool variant_a);
// Every overland constituent clock to the given next and last times, when a
// hydrologic step moves the overland clock out of turn.
void set_ov_constituent_clocks(model_state &state, double next, double last);
// Every constituent clock in use restarts at t with a first interval of
// step_s seconds, when the groundwater starts an event out of turn.
void restart_constituent_clocks(model_state &state, double t, double step_s);
// Channel part of the event start: clocks, channel event accounts and the
// channel and lake starting masses.
void init_event_chan_constituents(model_state &state);
// Layer water contents of every cell into the soil_con_store (sized by the
// first soil constituent step).
void fill_layer_moisture(model_state &state);
// Constituent part of the event end and of the run end: the final masses.
void finish_event_constituents(model_state &state);
void finish_run_constituents(model_state &state);
// Channel step hooks: the attached mass that stream-cell sediment of class c
// (suspended volume v_susp, deposited v_depo) carries into node (link, node).
void chan_sed_contam_inflow(model_state &state, int link, int node, int cell, int c, double v_susp,
                            double v_depo);

// Event-start and event-end hooks of the constituents and sediment:
// init_event_constituents restarts the overland constituent clocks and zeroes
// the event totals; init_event_sediment settles the suspended load of the
// cells and takes the event-start sediment totals; set_chan_constituent_clocks gives every channel
// constituent clock in use the channel clock's last and next time.
void init_event_constituents(model_state &state);
void init_event_sediment(model_state &state);
void set_chan_constituent_clocks(model_state &state);

// Moves the suspended sediment of each cell into the pipe network in the
// share of its water the inlets captured (the network's cell_to_superlink_vol
// against its depth before the pipe step), books the pipe sediment totals
// and clears cell_to_superlink_vol; called by the pipe step when sediment is
// simulated.
void superlink_sediment_transfer(model_state &state);

// Erosion, deposition and transport by size class over an overland interval of
// t seconds, from the face discharges the overland step has just computed.
void overland_sediment_transport(model_state &state, double t);
// Channel sediment of one channel step of dt seconds, after the cell-to-node
// exchange: the sand classes as bed load, then the fine classes in
// suspension, with the lakes on links. Failures are reported (code 4000).
void chan_bed_load(model_state &state, double dt);
void advect_stream_sediment(model_state &state, double dt);
// Sediment totals of an event end: the overland class records and the
// sand and wash load left in the channels.
void finish_event_sediment(model_state &state);

// Nutrient parts of the channel set-up: the stream part (and with lakes the
// lake part) is sized for the network, then set up with the network tables,
// given the stream ID table and the stream species' initial values.
void vqt_allocate_channel_parts(model_state &state);
void vqt_setup_channel_parts(model_state &state);
// Nutrient share of the spatial inputs: vqt_allocate_overland sizes the
// overland part once the aquatic environment file is read;
// vqt_share_constituent_arrays makes the nutrient rows of the overland
// constituent arrays (and with soil constituents the soil planes) the
// species' own storage; vqt_setup_overland finishes the part once its
// values are assigned. Failures are reported (code 4000).
void vqt_allocate_overland(model_state &state);
void vqt_share_constituent_arrays(model_state &state);
void vqt_setup_overland(model_state &state);
