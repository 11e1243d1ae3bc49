// Output, summaries and coupling: the writer records and XY boundary objects
// that other records embed, and the set-up, time-loop and run-end steps of
// the run files, writers, summaries and co-run exchange.
#pragma once

#include "core/core.h"

struct model_state;

// Writer of one gridded quantity over a run.
struct map_writer {
  guarded_file file;         // grid or dataset file of the quantity
  int kind = 0;              // 0 grid files, 1 ASCII map dataset, 2 binary map dataset
  int step_counter = 1;      // dataset step written next
  double no_data = -999.99;  // value written outside the watershed
  double scale = 1.0;        // factor applied to every value written

  map_writer() = default;
  map_writer(const map_writer &) = delete;
  map_writer &operator=(const map_writer &) = delete;
  ~map_writer();
};

// XY output of a model that feeds an inset model.
struct xy_output {
  int mask_switch = -1;                     // 0 points from a point file, 1 from an inset mask map
  char points_file[file_name_size] = {};    // point file or inset mask map
  char ov_depth_file[file_name_size] = {};  // overland depth output for the inset model
  char gw_head_file[file_name_size] = {};   // groundwater head output for the inset model
  char stream_flow_file[file_name_size] = {};  // stream flow output for the inset model
};

// One XY boundary point of an inset model.
struct xy_point {
  int cell = 0;    // cell number of the point
  double x = 0.0;  // easting, m
  double y = 0.0;  // northing, m
};

// One stream point of the XY boundary input, with its inflow series.
struct xy_stream_point {
  double x = 0.0;                 // easting, m
  double y = 0.0;                 // northing, m
  time_series *series = nullptr;  // inflow series of the point (owned by time_series_list)
};

// Groundwater interpolation point: a cell and its nearest XY points.
struct interp_point {
  int cell = 0;                   // cell number
  int point_count = 0;            // XY points used
  guarded_array<int> ids;         // ids of the XY points
  guarded_array<double> weights;  // weights 1 / d^2 of the XY points
};

// XY boundary input of an inset model.
struct xy_input {
  guarded_array<xy_point> ovpts;            // overland depth points, indexed from 0
  guarded_array<xy_point> gwpts;            // groundwater head points, indexed from 0
  guarded_array<xy_stream_point> stpts;     // stream inflow points, indexed from 0
  guarded_array<interp_point> gwInterpPts;  // groundwater interpolation points
  guarded_array<xy_point> gw_coord_pts;     // coordinate points of the interpolated heads
  int num_ovpts = 0;                        // overland depth points read
  int num_gwpts = 0;                        // groundwater head points read
  int num_gw_coord_pts = 0;                 // coordinate points read
  int num_stpts = 0;                        // stream points of the stream boundary file

  xy_input();
  xy_input(const xy_input &) = delete;
  xy_input &operator=(const xy_input &) = delete;

  // Boundary files of the XY input cards, read while the project file is read;
  // a file that fails is reported on the console and gives no points.
  void read_bdy_file(const char *file_name, const char *role, const char *header,
                     guarded_array<xy_point> &points, int &count, bool id_form);
  void read_stream_bdy_file(const char *file_name);
  void read_stream_ts_bdy_file(const char *file_name);
};

// Coupling record of the segment-based model Q5; only reached through a pointer.
struct q5_data;

// Frees the record (when there is one) and sets the pointer to null.
void q5_data_free(q5_data **record);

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

// Run-end step after a normal end.
void write_final_summary(model_state &state);
