// Time-series output at the hydrograph interval: write_step_output writes the
// Q5 rows, the outlet hydrograph and sediment rows, the series at
// hydrograph, groundwater-flux and cell locations, superjunctions and
// superlink nodes, the constituent series at the hydrograph locations, theta
// points, wells, overland points, lakes and sediment locations, then the
// link/node datasets, the nutrient series and the XY output; also
// put_location_time, outlet_row_time and long_term_time (row times).
#include "output/output.h"

#include <cmath>
#include <cstdio>

#include "model/model_state.h"
#include "output/step_output_internal.h"

namespace {

// 366 and 365 days of 1440 minutes. long_term_time divides by one of them to turn the minutes into
// the year into a fraction of that year.
constexpr double minutes_leap_year = 527040.0;
constexpr double minutes_common_year = 525600.0;
// Added to sim_time before the lake row's date is taken, because that row prints whole minutes and
// drops the seconds: 10:59:59.995 becomes 11:00:00.005 and prints as 11 0, not 10 59.
constexpr double lake_date_offset = 1.1574074074074074e-7;  // 0.01 s in days

// Flows are scaled only as they are printed, so the stored state keeps the model's own units;
// without qout_cfs the factor of 1.0 leaves them unchanged.
double cfs(const model_state &s) {
  return s.qout_cfs ? s.cfs_factor : 1.0;
}

// Element [node][link] of a channel matrix; 0 while the matrix is not made.
double at(double *const *m, int node, int link) {
  return m != nullptr ? m[node][link] : 0.0;
}

// Rows and columns count from 1. A position off the grid, or a missing mask, gives cell 0, which
// cell_value and olake_at take as no cell, so a bad location prints a number instead of reading
// outside the mask.
int cell_at(const model_state &s, int row, int col) {
  if (s.mask == nullptr || row < 1 || row > s.mask_rows || col < 1 || col > s.mask_cols) return 0;
  return s.mask[row][col];
}

double cell_value(const double *v, int cell) {
  return v != nullptr && cell > 0 ? v[cell] : 0.0;
}

// Day of the year with its fraction, the time of the Q5 rows.
double q5_day(const model_state &s) {
  // Day 10 at 18:36 gives 10 + 0.75 + 0.025 = 10.775, which the inflow row prints to one decimal.
  return s.day_of_year + s.cal_hour / 24.0 + s.cal_minute / 1440.0;
}

void write_q5_rows(model_state &s) {
  const run_params &p = s.run_params;
  if (!p.q5_input_given) return;
  const double day = q5_day(s);
  // This flow is written without the cfs factor, unlike the outlet hydrograph row, so qout_cfs
  // does not change it.
  if (q5_inflow_output.is_open())
    std::fprintf(q5_inflow_output.file, "%-8.1lf %-7.1f\n", day, static_cast<float>(s.q_out));
  if (p.q5_fluxes) q5_write_segment_fluxes(s.q5_data, day);
}

void write_outlet_rows(model_state &s, double t_lt) {
  const double q = s.q_out * cfs(s);
  const double t = outlet_row_time(s, t_lt);
  if (std::FILE *f = s.outlet_hydro_file.file) {
    if (s.long_term) {
      std::fprintf(f, "%16.8lf %11.4lf\n", t, q);
    } else {
      std::fprintf(f, s.strict_julian_date_on ? "%16.8lf" : "%8.2lf", t);
      std::fprintf(f, s.qout_cfs ? " %10.3lf\n" : " %9.3lf\n", q);
    }
  }
  if (s.sig_outlet_hydro_file.is_open())
    std::fprintf(s.sig_outlet_hydro_file.file, "%8.2lf %12.6lf\n", t, q);
  // Counts output times, not rows on file: it goes up even when neither outlet file is open.
  ++s.ktz_value_count;
}

void write_channel_locations(model_state &s, double t_lt) {
  channel_network &net = s.chan;
  if (std::FILE *f = s.hyd_location_out_file.file) {
    put_location_time(f, s, t_lt);
    for (int i = 1; i <= net.num_hyd_locations; ++i)
      std::fprintf(f, "%12.6lf ", at(net.qp, net.hnode[i], net.hlink[i]) * cfs(s));
    std::fputc('\n', f);
  }
  if (std::FILE *f = s.gwflux_location_out_file.file) {
    put_location_time(f, s, t_lt);
    for (int i = 1; i <= net.num_gwflux_locations; ++i) {
      const int node = net.gwfnode[i], link = net.gwflink[i];
      // av_qriv is divided by the steps of the interval for a mean, then multiplied by the node's
      // dx. A stored 0.6 over 30 steps with dx 100 gives 0.6 / 30 * 100 = 2.0. The division relies
      // on write_step_output having returned early for an interval of zero or less.
      const double flux = at(net.av_qriv, node, link) / s.hyd_interval_steps * net.dx[link];
      std::fprintf(f, "%12.6lf ", flux * cfs(s));
      // Cleared once printed so that the next interval starts from zero; without this each mean
      // would still carry the earlier intervals.
      if (net.av_qriv != nullptr) net.av_qriv[node][link] = 0.0;
    }
    std::fputc('\n', f);
  }
  if (std::FILE *f = s.dep_location_out_file.file) {
    put_location_time(f, s, t_lt);
    for (int i = 1; i <= net.num_hyd_locations; ++i) {
      const int node = net.hnode[i], link = net.hlink[i];
      // Depth is the difference of two elevations, yp less the bed bel, and is not touched by the
      // cfs factor.
      std::fprintf(f, "%12.6lf ", at(net.yp, node, link) - at(net.bel, node, link));
    }
    std::fputc('\n', f);
  }
}

// Value of constituent k at a node; 0 while the table is not made.
double node_entry(double *const *table, int k, const channel_network &net, int node, int link) {
  // Each constituent has one flat row holding all links end to end: with a node_stride of 50, node
  // 7 of link 2 is at 2 * 50 + 7 = 107.
  return table != nullptr ? table[k][link * net.node_stride + node] : 0.0;
}

// Concentrations and mass fluxes of every constituent at the hydrograph locations.
void write_constituent_locations(model_state &s, double t_lt) {
  const channel_network &net = s.chan;
  if (std::FILE *f = s.con_location_out_file.file) {
    put_location_time(f, s, t_lt);
    // Constituents vary fastest: with 3 of them, the first constituent of location 2 is the fourth
    // value after the time.
    for (int i = 1; i <= net.num_hyd_locations; ++i)
      for (int k = 1; k <= s.num_constituents; ++k)
        std::fprintf(f, "%12.6lf ",
                     node_entry(s.chan_node_conc, k, net, net.hnode[i], net.hlink[i]));
    std::fputc('\n', f);
  }
  if (std::FILE *f = s.mass_location_out_file.file) {
    put_location_time(f, s, t_lt);
    for (int i = 1; i <= net.num_hyd_locations; ++i)
      for (int k = 1; k <= s.num_constituents; ++k) {
        const int node = net.hnode[i], link = net.hlink[i];
        std::fprintf(f, "%12.6lf ", node_entry(s.dissolved_chan_flux, k, net, node, link));
        // With this option each constituent takes two adjacent columns, dissolved then attached,
        // so the number of columns per location doubles.
        if (s.sed_contam_option)
          std::fprintf(f, "%12.6lf ", node_entry(s.attached_chan_flux, k, net, node, link));
      }
    std::fputc('\n', f);
  }
}

void write_cell_locations(model_state &s, double t_lt) {
  std::FILE *f = s.cell_location_out_file.file;
  if (f == nullptr) return;
  const channel_network &net = s.chan;
  std::fprintf(f, s.long_term ? "%16.8lf     " : "%14.8lf     ",
               s.long_term ? t_lt : s.elapsed_minutes);
  // Depths are left out when flows are in cfs, so a row holds either depths followed by flows or
  // flows alone; a reader of the file must know which.
  if (!s.qout_cfs)
    for (int i = 1; i <= net.num_cell_locations; ++i)
      std::fprintf(f, "%12.6lf  ", cell_map_depth(s, net.gnumlocater[i]));
  std::fputs("        ", f);
  for (int i = 1; i <= net.num_cell_locations; ++i) {
    const int c = net.gnumlocater[i];
    // The size of the flow from its x and y parts, so the direction is lost: parts of 3 and -4
    // print as 5.
    const double q = std::hypot(cell_value(s.ov_qx, c), cell_value(s.ov_qy, c));
    std::fprintf(f, "%12.6lf  ", q * cfs(s));
  }
  std::fputc('\n', f);
}

void write_superlink_locations(model_state &s, double t_lt) {
  const superlink_network &pipes = s.superlink;
  if (!s.superlink_on || pipes.sjunc_inflow == nullptr) return;
  const channel_network &net = s.chan;
  if (std::FILE *f = s.sjunc_flow_file.file) {
    put_location_time(f, s, t_lt);
    for (int i = 1; i <= net.num_sjunc_locations; ++i)
      std::fprintf(f, "%12.6lf ", pipes.sjunc_inflow[net.sjunc[i]] * cfs(s));
    std::fputc('\n', f);
  }
  if (std::FILE *f = s.slnode_flow_file.file) {
    put_location_time(f, s, t_lt);
    for (int i = 1; i <= net.num_slnode_locations; ++i) {
      const int link = net.sl_link[i];
      int node = net.sl_node[i];
      // With this option the listed node number is translated through otc_node for its link before
      // Q_node is indexed; otherwise it is used as it stands.
      if (pipes.superlink_c_opt && pipes.otc_node != nullptr) node = pipes.otc_node[node][link];
      std::fprintf(f, "%12.6lf ", pipes.Q_node[node][link] * cfs(s));
    }
    std::fputc('\n', f);
  }
}

// Top-zone and lower-zone water contents of a layered soil cell.
void put_layer_thetas(std::FILE *f, const model_state &s, int c) {
  const int model = s.grid_time_params.infiltration_model;
  double top = s.soil_layer1_depth;
  double depth = s.soil_moist_depth;
  // The multi-layer store of a cell is the two layers of its own soil type.
  if (model == 3 && s.soiltype != nullptr) {
    const int id = s.soiltype[c];
    if (id >= 0 && id < soil_table_size) {
      top = s.soil_layer_table[id].thickness[1];
      // The depth is measured from the surface, so it is the sum of both thicknesses. A soil id
      // outside the table keeps the run-wide depths set above.
      depth = top + s.soil_layer_table[id].thickness[2];
    }
  }
  const double upper = cell_value(s.soil_layer1_water, c);
  const double lower = cell_value(s.soil_layer2_water, c);
  // The stores are depths of water, so dividing by zone thickness gives a content: top 0.1, depth
  // 0.5 and stores 0.03 and 0.08 print 0.3 and 0.2. When the top zone reaches below the whole
  // depth there is no lower zone; the upper store is spread over the depth and 999.99 fills the
  // second column.
  if (top > depth)
    std::fprintf(f, "%12.6lf %12.6lf ", depth > 0.0 ? upper / depth : 0.0, 999.99);
  else
    std::fprintf(f, "%12.6lf %12.6lf ", top > 0.0 ? upper / top : 0.0,
                 depth > top ? lower / (depth - top) : 0.0);
}

void write_theta_points(model_state &s, double t_lt) {
  std::FILE *f = s.theta_location_out_file.file;
  if (f == nullptr) return;
  put_location_time(f, s, t_lt);
  const int model = s.grid_time_params.infiltration_model;
  for (int p = 1; p <= s.num_theta_locations; ++p) {
    const int c = s.cell_loc != nullptr ? s.cell_loc[p] : 0;
    // The model sets the columns per point: one for each listed layer with model 4, two for models
    // 2 and 3 in long-term runs, otherwise one.
    if (model == 4) {
      const int n = s.cell_num != nullptr ? s.cell_num[p] : 0;
      // Here the helper's two indexes are cell and layer, not node and link.
      for (int k = 1; k <= n && s.cell_layers != nullptr; ++k)
        std::fprintf(f, "%12.6lf ", at(s.richards.THETA, c, s.cell_layers[p][k]));
    } else if ((model == 2 || model == 3) && s.long_term) {
      put_layer_thetas(f, s, c);
    } else {
      std::fprintf(f, "%12.6lf ", cell_value(s.surface_moisture, c));
    }
  }
  std::fputc('\n', f);
}

// The overland lake of a cell, 0 outside them.
int olake_at(const model_state &s, int c) {
  if (!s.olake_on || s.oland_lake_new == nullptr || s.olake_records.data == nullptr || c < 1)
    return 0;
  const int k = s.oland_lake_new[c];
  // A lake number outside 1 to num_olakes counts as no lake, which keeps the caller's index into
  // the records in range.
  return k >= 1 && k <= s.num_olakes ? k : 0;
}

// One row of a value per grid point; `wse` adds the ground elevation. A cell
// of an overland lake stands at its lake's level, whatever its own depth.
void write_point_row(model_state &s, guarded_file &file, double t_lt, int n, const int *rows,
                     const int *cols, const double *values, bool wse) {
  if (!file.is_open()) return;
  put_location_time(file.file, s, t_lt);
  // Without row or column lists the loop is skipped and the row holds only its time.
  for (int i = 1; i <= n && rows != nullptr && cols != nullptr; ++i) {
    const int c = cell_at(s, rows[i], cols[i]);
    double v = cell_value(values, c);
    const int lake = olake_at(s, c);
    // The ground is taken off here because the wse branch adds it back: a lake at 105.0 over
    // ground at 103.2 gives a depth of 1.8 and a surface of 105.0.
    if (lake > 0) v = s.olake_records.data[lake].wse - cell_value(s.ground_elev, c);
    if (wse) v += cell_value(s.ground_elev, c);
    std::fprintf(file.file, "%12.6lf ", v);
  }
  std::fputc('\n', file.file);
}

void write_lake_row(model_state &s) {
  std::FILE *f = s.lake_output_file.file;
  const channel_network &net = s.chan;
  if (f == nullptr || !net.lakes_on) return;
  if (s.long_term) {
    int year, month, day, hour, minute;
    double seconds;
    // A clock a hair short of a whole minute must not print the minute before.
    calendar_date(s.sim_time + lake_date_offset, &year, &month, &day, &hour, &minute, &seconds);
    std::fprintf(f, "%4d %2d %2d %2d %2d ", year, month, day, hour, minute);
  } else {
    std::fprintf(f, "%14.8lf ", s.elapsed_minutes);
  }
  for (int j = 1; j <= net.num_lakes; ++j)
    std::fprintf(f, "%9.3lf  %9.3lf ", cell_value(net.lake_elev, j),
                 cell_value(net.lake_volume, j));
  std::fputc('\n', f);
}

}  // namespace

// t_lt counts only in long-term runs. Otherwise the elapsed minutes are printed even with strict
// Julian dates, where the outlet row shows the Julian date instead.
void put_location_time(std::FILE *f, const model_state &state, double t_lt) {
  if (state.long_term)
    std::fprintf(f, "%16.8lf ", t_lt);
  else
    std::fprintf(f, "%14.8lf ", state.elapsed_minutes);
}

double outlet_row_time(const model_state &state, double t_lt) {
  if (state.long_term) return t_lt;
  return state.strict_julian_date_on ? state.sim_time : state.elapsed_minutes;
}

double long_term_time(const model_state &state) {
  if (state.strict_julian_date_on) return state.sim_time;
  const double minutes = state.cal_year % 4 == 0 ? minutes_leap_year : minutes_common_year;
  // For a common year, 2001, day 183 at 12:00 is 183 * 1440 + 720 = 264240 minutes, and 264240 /
  // 525600 gives 2001.50274.
  return state.cal_year +
         (state.day_of_year * 1440.0 + state.cal_hour * 60.0 + state.cal_minute) / minutes;
}

void write_step_output(model_state &state) {
  const run_params &p = state.run_params;
  // Must stay above the interval test so that every step's flows are gathered; below it, only the
  // output steps would count.
  if (p.q5_input_given && p.q5_fluxes)
    q5_accumulate_segment_fluxes(state.q5_data, state.ov_qx, state.ov_qy, state.num_cells,
                                 state.rightcon, state.belowcon, state.chan_routing_on,
                                 state.chan.qp);
  // Also needed at each step: it takes the change in a running total since its last call, so
  // calling it only at output times would book a whole interval's sediment to one step.
  track_outlet_sediment(state);
  // The test for a positive interval comes first, which also keeps the remainder from dividing by
  // zero. An interval of 30 writes at steps 30, 60 and so on.
  if (state.hyd_interval_steps <= 0 || state.step_count % state.hyd_interval_steps != 0) return;
  const double t_lt = state.long_term ? long_term_time(state) : 0.0;
  write_q5_rows(state);
  write_outlet_rows(state, t_lt);
  write_step_sediment_output(state, t_lt);
  write_channel_locations(state, t_lt);
  write_cell_locations(state, t_lt);
  write_superlink_locations(state, t_lt);
  write_constituent_locations(state, t_lt);
  write_theta_points(state, t_lt);
  write_point_row(state, state.well_level_file, t_lt, state.num_well_outputs, state.well_row,
                  state.well_column, state.elevgw, false);
  write_point_row(state, state.overland_depths_file, t_lt, state.num_depth_locations,
                  state.overland_depth_row, state.overland_depth_col, state.ov_depth, false);
  // Same depths as the row before, but the final true adds the ground elevation to give the water
  // surface.
  write_point_row(state, state.overland_wse_file, t_lt, state.num_wse_locations,
                  state.overland_wse_row, state.overland_wse_col, state.ov_depth, true);
  write_lake_row(state);
  write_sediment_location_rows(state, t_lt);
  // Pushes the outlet rows out of the stdio buffer at each output time, so they can be read while
  // the run goes on.
  if (state.outlet_hydro_file.is_open()) std::fflush(state.outlet_hydro_file.file);
  if (state.sig_outlet_hydro_file.is_open()) std::fflush(state.sig_outlet_hydro_file.file);
  write_step_linknode_output(state);
  if (state.vqt != nullptr) write_nutrient_outlet(state);
  write_constituent_linknode_steps(state);
  if (p.xy_output_on) state.run_params.xy_output.write_step(state.sim_time);
}
