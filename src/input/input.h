// Project input and initialisation: the card records filled from the project
// file, the project reader, and the set-up steps that read the spatial inputs
// and initialise the model state before the time loop.
#pragma once

#include "core/core.h"
#include "output/output.h"

struct model_state;

// Plain card values of the project file; reset as a whole before reading.
struct run_params_values {
  char summary[file_name_size] = {};  // "summary": name of the run summary file
};

// Values of all project cards, with the objects that cards read into.
struct run_params : run_params_values {
  struct xy_output xy_output;         // output of this model for an inset model
  struct xy_input xy_input;           // XY boundary input of this model as an inset
  double *nutrient_km_koc = nullptr;  // twelve Km and Koc values (new[]), first Km or Koc card

  run_params() = default;
  run_params(const run_params &) = delete;
  run_params &operator=(const run_params &) = delete;
  ~run_params();

  // Resets every card value; the XY objects and owned pointers stay as built.
  void clear() { static_cast<run_params_values &>(*this) = run_params_values{}; }
};

// Grid, clock, outlet and output-interval cards.
struct grid_time_params {
  int project_open_failed = 0;  // the project file did not open

  void clear() { *this = grid_time_params{}; }
};

// Precipitation cards.
struct precip_params {
  int precip_mode = 0;                    // 0 uniform rain from the cards, 1 event file
  int rain_interpolation = 0;             // 0 inverse distance, 1 nearest gauge
  double rain_intensity = 0.0;            // uniform rain, mm/h
  int rain_duration = 0;                  // uniform rain, min
  char precip_file[file_name_size] = {};  // precipitation event file

  void clear() { *this = precip_params{}; }
};

// Mapping-table set list of the model state (no step creates a set).
struct map_table_set;
void free_map_table_sets(map_table_set **head);

// Reads the project file into the three card records.
void read_project_file(const char *path, run_params &params, grid_time_params &grid_time,
                       precip_params &precip, int optimiser_mode);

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
