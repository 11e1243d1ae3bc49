// Sediment, contaminant and nutrient transport: the records the model state
// embeds or points to (sediment options, overland sediment, soil constituent
// store, nutrient module) and the constituent time-loop steps.
#pragma once

#include "core/core.h"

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
  int work_ready = 0;           // the work arrays exist
  double *slope_x = nullptr;    // water-surface slope to the right neighbour, cells 0..
  double *slope_y = nullptr;    // water-surface slope to the lower neighbour, cells 0..
  double *q_out = nullptr;      // discharge leaving the cell, m3/s, cells 0..
  double *cap_right = nullptr;  // capacity of the right face, the cell the source, m3
  double *cap_below = nullptr;  // capacity of the lower face, the cell the source, m3
  double *cap_left = nullptr;   // capacity of the left neighbour's right face, reversed, m3
  double *cap_above = nullptr;  // capacity of the upper neighbour's lower face, reversed, m3

  ov_sed_record() = default;
  ov_sed_record(const ov_sed_record &) = delete;
  ov_sed_record &operator=(const ov_sed_record &) = delete;
  ~ov_sed_record();
};

// Soil-layer constituent store.
struct soil_con_store {
  int first_use = -1;  // counts not yet fixed
};

constexpr int vqt_species_count = 9;   // water species NO2, NO3, NH4, ON, OP, DP, Alg, CBOD, DO
constexpr int vqt_ov_item_count = 12;  // overland slots: the species, DOC, its fraction, dispersion

// Initial-value modes of a nutrient slot.
constexpr int vqt_init_none = 0;     // card not given
constexpr int vqt_init_map = 1;      // a continuous map file
constexpr int vqt_init_table = 2;    // the mapping-table sections
constexpr int vqt_init_uniform = 3;  // one uniform value

// Aquatic environment part of the nutrient module.
struct vqt_aquatic_env {
  char aq_env_file[file_name_size] = {};  // "aq_env": aquatic environment file
};

// Overland species map outputs ("out_ov_..." cards).
struct vqt_map_outputs {
  int out_ov_given[vqt_species_count] = {};                  // species map asked for
  char out_ov_name[vqt_species_count][file_name_size] = {};  // base name of the maps
};

// Stream species link/node outputs ("out_st_..." cards).
struct vqt_linknode_outputs {
  int out_st_given[vqt_species_count] = {};                  // species link/node file asked for
  char out_st_name[vqt_species_count][file_name_size] = {};  // base name of the files
};

// Species hydrograph files ("out_hyd_..." cards).
struct vqt_hydrograph_files {
  int out_hyd_given[vqt_species_count] = {};                  // species hydrograph asked for
  char out_hyd_name[vqt_species_count][file_name_size] = {};  // file name
};

// Nutrient module, created by the "nutrients" card; slots are indexed by species
// (overland slots 9 to 11: dissolved organic carbon, its organic-carbon fraction,
// the dispersion coefficient).
class vqt_model {
 public:
  int num_cells = 0;                                          // cells of the run
  vqt_aquatic_env aquatic_env;                                // aquatic environment
  int ov_init_mode[vqt_ov_item_count] = {};                   // overland initial-value mode
  char ov_init_name[vqt_ov_item_count][file_name_size] = {};  // overland map (mode 1)
  double ov_init_value[vqt_ov_item_count] = {};               // overland value (mode 3)
  vqt_map_outputs map_outputs;                                // overland map outputs
  int st_init_mode[vqt_species_count] = {};                   // stream initial-value mode
  char st_init_name[vqt_species_count][file_name_size] = {};  // stream map (mode 1)
  double st_init_value[vqt_species_count] = {};               // stream value (mode 3)
  vqt_linknode_outputs linknode_outputs;                      // stream link/node outputs
  vqt_hydrograph_files hydrograph_files;                      // species hydrographs

  vqt_model();
  vqt_model(const vqt_model &) = delete;
  vqt_model &operator=(const vqt_model &) = delete;
  ~vqt_model();
};

// Time-loop steps, in the order the driver calls them.
void soil_contam_step(model_state &state);
void overland_sed_contam_step(model_state &state);
void overland_contam_processes(model_state &state);
void overland_contam_transport(model_state &state);
void channel_sed_contam_step(model_state &state);
void channel_contam_processes(model_state &state);
void channel_contam_transport(model_state &state);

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

// Nutrient set-up of the spatial inputs: the aquatic environment file and the
// nutrient values of the overland items, the groundwater and the soil.
void read_aquatic_env_file(model_state &state);
void assign_ov_constituents(vqt_model *model, model_state &state);
void assign_gw_nutrient_tables(model_state &state);
void assign_soil_nutrient_tables(model_state &state);
// Nutrient parts of the channel set-up: the stream part (and with lakes the
// lake part) is sized for the network, then set up with the network tables,
// given the stream ID table and the stream species' initial values.
void vqt_allocate_channel_parts(model_state &state);
void vqt_setup_channel_parts(model_state &state);
void assign_stream_constituents(vqt_model *model, model_state &state);
