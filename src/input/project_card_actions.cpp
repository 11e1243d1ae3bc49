// Project cards that act at once, at their place in the file: the series and
// replacement files, the folders, the thread count, the super-quiet flag, the
// XY boundary files and outputs, and the cards that print their value.
// Exports the *_card handlers of those cards (see project_cards.h).
#include "input/project_cards.h"

#include <omp.h>

#include <climits>
#include <cstdio>

namespace {

constexpr int max_thread_count = 4096;

void folder_too_long(card_context &c, const char *folder) {
  raise_explained("Error: the folder of the project card %s is too long: %s\n", c.word, folder);
  c.stop = true;
}

}  // namespace

// ------------------------------------------------ program-wide settings ----

void units_card(card_context &c) {
  c.grid_time.units = take_int(c);
  msg_printf("Units flag = %d\n", c.grid_time.units);
}

void num_threads_card(card_context &c) {
  const int n = take_int(c);
  // A typo's thousands of threads would fail to start (or exhaust memory)
  // in the first parallel loop.
  if (n < 1 || n > max_thread_count) {
    std::printf("Error: unable to set the thread level to %d.\n", n);
    return;
  }
  msg_printf("Setting the thread level to %d.\n", n);
  // The environment's allowance holds for the card too.
  const int allowance = environment_thread_allowance();
  const int used = allowance > 0 && allowance < n ? allowance : n;
  if (used != n) msg_printf("OMP_NUM_THREADS=%d caps the thread level at %d.\n", allowance, used);
  global_run_control.thread_count = used;
  omp_set_num_threads(used);
}

void super_quiet_card(card_context &c) {
  c.params.super_quiet = 1;
  super_quiet_flag = true;
}

void project_path_card(card_context &c) {
  if (!take_text(c, c.params.project_folder)) return;
  if (c.params.project_folder[0] != '\0' && !set_project_directory(c.params.project_folder))
    folder_too_long(c, c.params.project_folder);
}

void output_folder_card(card_context &c) {
  char folder[file_name_size];
  if (take_text(c, folder) && !set_output_directory(folder)) folder_too_long(c, folder);
}

// A list that does not parse would leave the keys of the input files without
// values, so the reading ends here.
void replace_params_card(card_context &c) {
  char name[file_name_size];
  if (!take_text(c, name)) return;
  if (read_replace_params(name) < 0) {
    raise_explained(
        "Error: the replacement parameter list %s of the project card %s was not read.\n", name,
        c.word);
    c.stop = true;
  }
}

// Without its values every later key would be read as written, so a value
// file that cannot be used ends the reading as well.
void replace_vals_card(card_context &c) {
  char name[file_name_size];
  if (!take_text(c, name)) return;
  if (read_replace_values(name) < 0) {
    raise_explained("Error: the replacement value file %s of the project card %s was not read.\n",
                    name, c.word);
    c.stop = true;
  }
}

void replace_line_card(card_context &c) {
  const int line = take_int(c);
  replace_line_index = line > INT_MIN ? line - 1 : INT_MIN;
}

void time_series_file_card(card_context &c) {
  char name[file_name_size];
  if (take_text(c, name)) read_time_series_file(name);
}

void elev_series_file_card(card_context &c) {
  char name[file_name_size];
  if (take_text(c, name)) read_elev_series_file(name);
}

// --------------------------------------------------- cards that print ----

void alpha_card(card_context &c) {
  msg_printf("Alpha = %lf\n", take_double(c));
}
void beta_card(card_context &c) {
  msg_printf("Beta = %lf\n", take_double(c));
}
void theta_card(card_context &c) {
  msg_printf("Theta = %lf\n", take_double(c));
}
void channel_gridsize_card(card_context &c) {
  msg_printf("Channel grid size = %lf\n", take_double(c));
}
void channel_deltat_card(card_context &c) {
  msg_printf("Channel time step = %d\n", take_int(c));
}
void drain_time_card(card_context &c) {
  msg_printf("Drainage time = %d\n", take_int(c));
}
void q_min_card(card_context &c) {
  msg_printf("Minimum channel flow = %lf\n", take_double(c));
}
void n_links_card(card_context &c) {
  msg_printf("Number of links = %d\n", take_int(c));
}
void max_nodes_card(card_context &c) {
  msg_printf("Number of nodes = %d\n", take_int(c));
}

// ---------------------------------------------------------- XY boundaries ----

void xy_output_pts_card(card_context &c) {
  if (!take_text(c, c.params.xy_output.points_file)) return;
  c.params.xy_output_on = 1;
  c.params.xy_output.mask_switch = 0;
}

void xy_output_mask_card(card_context &c) {
  if (!take_text(c, c.params.xy_output.points_file)) return;
  c.params.xy_output_on = 1;
  c.params.xy_output.mask_switch = 1;
}

void xy_output_ovdep_card(card_context &c) {
  take_text(c, c.params.xy_output.ov_depth_file);
}

void xy_output_gwhead_card(card_context &c) {
  take_text(c, c.params.xy_output.gw_head_file);
}

void xy_output_stflow_card(card_context &c) {
  take_text(c, c.params.xy_output.stream_flow_file);
}

void xy_input_ovdep_card(card_context &c) {
  char name[file_name_size];
  if (!take_text(c, name)) return;
  xy_input &xy = c.params.xy_input;
  xy.read_bdy_file(name, "overland", "XY_OV_DEPTH", xy.ovpts, xy.num_ovpts, true);
  c.params.ov_boundary = 1;
  c.params.xy_ov_depth_input = 1;
}

void xy_input_gwhead_card(card_context &c) {
  char name[file_name_size];
  if (!take_text(c, name)) return;
  xy_input &xy = c.params.xy_input;
  xy.read_bdy_file(name, "groundwater", "XY_GW_HEAD", xy.gwpts, xy.num_gwpts, true);
}

void xy_input_gwheadinterp_card(card_context &c) {
  char name[file_name_size];
  if (!take_text(c, name)) return;
  xy_input &xy = c.params.xy_input;
  xy.read_bdy_file(name, "groundwater", "XY_GW_HEAD_INTERP", xy.gw_coord_pts, xy.num_gw_coord_pts,
                   false);
}

void xy_input_stflow_card(card_context &c) {
  char name[file_name_size];
  if (take_text(c, name)) c.params.xy_input.read_stream_bdy_file(name);
}

void xy_input_sttimeseries_card(card_context &c) {
  char name[file_name_size];
  if (take_text(c, name)) c.params.xy_input.read_stream_ts_bdy_file(name);
}
