// Time controls and project-option checks, the two set-up steps between the
// project file and the input readers: check_project_options refuses option
// combinations that cannot run together; set_time_controls turns the grid and
// clock cards into the time step, output intervals, outlet and location.
#include "driver/driver.h"

#include <climits>
#include <cmath>
#include <cstdio>

#include "model/model_state.h"

namespace {

constexpr double min_time_step = 0.001;    // s; a shorter step is refused
constexpr double min_st_time_step = 0.01;  // s; a shorter second step means "not given"
constexpr double default_hyd_minutes = 60.0;
constexpr int default_map_minutes = 360;
constexpr double min_outlet_slope = 1e-9;
constexpr double max_latitude = 90.0;    // degrees north or south
constexpr double max_longitude = 180.0;  // degrees east or west

void clear_green_ampt_inputs(model_state &s) {
  s.moisture_on = 0;
  s.conductivity_on = 0;
  s.capillary_on = 0;
  s.porosity_on = 0;
  s.pore_index_on = 0;
  s.residual_sat_on = 0;
}

// Long-term runs need a soil water model and the evapotranspiration inputs;
// gives the code that stops the run, 0 when none.
int long_term_conflict(const model_state &s) {
  if (!s.inf_redist_on && !s.richards_on && !s.layered_soil_on) return 20;
  // Richards columns and the evapotranspiration table bring their own values.
  if (s.richards_on || s.table_present[table_check::evapotranspiration]) return 0;
  if (!s.albedo_on) return 21;
  if (!s.et_calc_penman) return 0;
  if (!s.vheight_on) return 22;
  if (!s.tcoeff_on) return 23;
  if (!s.canopy_on) return 24;
  if (!s.wilting_point_on) return 25;
  return 0;
}

// Groundwater inputs; warnings 39 and 41 are reported on the spot.
int groundwater_conflict(model_state &s) {
  if (s.gw_porosity_map_on && s.gw_unif_porosity_on) return 38;
  if (!s.gw_porosity_map_on && !s.gw_unif_porosity_on &&
      !s.table_present[table_check::groundwater]) {
    global_error.code = 39;
    report_error(global_error);
  }
  if (s.gw_hycond_map_on && s.gw_unif_hycond_on) return 40;
  if (!s.gw_hycond_map_on && !s.gw_unif_hycond_on && !s.table_present[table_check::groundwater]) {
    global_error.code = 41;
    report_error(global_error);
  }
  if (s.sacramento_on) return 42;
  return 0;
}

int host_conflict(const model_state &s) {
  std::printf("Running TOLVA in ZVN environment\n");
  if (s.quib_on)
    std::printf("TOLVA will share data with QUIB through file: %s\n", s.quib_day_file_path);
  if (s.zvn_event_mode)
    std::printf("This is an event call of TOLVA by ZVN, zvn_event_num=%d\n", s.zvn_event_number);
  if (!s.quib_on) return 43;
  if (s.zvn_event_mode && s.zvn_event_number < 0) return 44;
  if (s.gw_simulation_on) return 45;
  return 0;
}

// The checks in their order; gives the first conflict's code, 0 when none.
int first_conflict(model_state &s) {
  if (s.manning_n_on && s.roughness_on) return 6;
  if (s.long_term && s.et_calc_penman && s.et_calc_deardorff) return 7;
  if (s.hmet_surfaways_on + s.hmet_samson_on + s.hmet_zan_on >= 2) return 8;
  if (s.long_term && !s.et_calc_penman && !s.et_calc_deardorff) return 9;
  if (s.precip_from_file && s.uniform_rain) return 10;
  if (s.uniform_rain && (s.rain_intensity == 0.0 || s.rain_duration == 0.0)) return 11;
  if (s.long_term) {
    const int code = long_term_conflict(s);
    if (code != 0) return code;
  }
  if (s.layered_soil_on) clear_green_ampt_inputs(s);
  if (s.richards_on) {
    if (s.gw_simulation_on && s.aquifer_delta_z < 0.0) return 32;
    clear_green_ampt_inputs(s);
  }
  if (s.drain_routing) return 35;
  if (s.chan_routing_on && s.sediment_control.on) s.chan_sediment_on = 1;
  if (s.chan_discharge_out && !s.chan_routing_on) s.chan_discharge_out = 0;
  if (s.gw_simulation_on) {
    const int code = groundwater_conflict(s);
    if (code != 0) return code;
  }
  if (s.zvn_on) {
    const int code = host_conflict(s);
    if (code != 0) return code;
  }
  if (s.quib_on && !s.zvn_on) return 46;
  return 0;
}

// Output interval in steps of dt seconds, cut to a whole number; an interval
// beyond the int range never comes, as does one of INT_MAX steps.
int interval_steps(double minutes, double dt_seconds) {
  const double steps = 60.0 / dt_seconds * minutes;
  if (!(steps < static_cast<double>(INT_MAX))) return INT_MAX;
  return steps > 0.0 ? static_cast<int>(steps) : 0;
}

// A single-event run lasts tot_time minutes, and its step fits in it: no
// duration would run no step and report a balance of nothing.
bool event_duration_ok(const model_state &s) {
  if (s.long_term || s.zvn_on) return true;
  const int minutes = s.grid_time_params.tot_time;
  if (minutes < 1) {
    raise_explained(
        "Error: the simulation time (card tot_time) is %d minutes; a single-event run needs at "
        "least 1 minute.\n",
        minutes);
    return false;
  }
  if (s.dt_seconds > minutes * 60.0) {
    raise_explained(
        "Error: the time step of %g seconds is longer than the simulation time of %d minutes "
        "(card tot_time).\n",
        s.dt_seconds, minutes);
    return false;
  }
  return true;
}

void fail(int code) {
  global_error.code = code;
  global_error.error_flag = 1;
}

}  // namespace

void check_project_options(model_state &s) {
  const int code = first_conflict(s);
  if (code != 0) global_error.code = code;
}

void set_time_controls(model_state &s) {
  grid_time_params &g = s.grid_time_params;
  if (g.st_time_step < min_st_time_step) {
    g.st_time_step = g.timestep;
    s.dt_seconds = g.timestep;
  } else {
    s.dt_seconds = g.st_time_step < g.timestep ? g.st_time_step : g.timestep;
  }
  if (!(s.dt_seconds > min_time_step)) return fail(52);
  if (!event_duration_ok(s)) return;

  s.grid_rows = g.rows;
  s.grid_cols = g.cols;
  s.base_dt_seconds = s.dt_seconds;
  s.total_minutes = g.tot_time;

  double hyd_minutes = g.hyd_freq;
  if (hyd_minutes <= 0.0) {
    global_error.code = 55;
    report_error(global_error);
    hyd_minutes = default_hyd_minutes;
  }
  s.hyd_interval_steps = interval_steps(hyd_minutes, s.dt_seconds);
  if (s.hyd_interval_steps < 1) {
    // An interval shorter than the step cannot be kept: a row every step.
    warn_echo(
        "Warning: Write hydrograph time step (%g minutes) is shorter than the model "
        "time step (%g seconds); the hydrograph is written every time step.\n",
        hyd_minutes, s.dt_seconds);
    s.hyd_interval_steps = 1;
  }

  int map_minutes = g.map_freq;
  if (map_minutes == 0) {
    map_minutes = default_map_minutes;
    const char *text = "Warning: Write solution time step not specified, defaulting to 6 hours.\n";
    if (!s.super_quiet && global_run_control.process_index == 0) std::fputs(text, stdout);
    note_run_warning(text);
  }
  s.map_interval_steps = interval_steps(map_minutes, s.dt_seconds);

  s.outlet_row = g.outrow;
  s.outlet_col = g.outcol;
  s.outlet_slope = g.outslope;
  if (g.outslope < min_outlet_slope) return fail(56);

  s.latitude = g.latitude;
  s.longitude = g.longitude;
  s.cell_size = g.gridsize;
  // Any basin on the globe; the longitude is checked only for its range.
  const bool location_ok = g.latitude_given && g.longitude_given &&
                           std::fabs(g.latitude) <= max_latitude &&
                           std::fabs(g.longitude) <= max_longitude;
  if (s.long_term && !location_ok) return fail(57);

  s.gmt_offset = g.gmt;
  s.gmt_given = g.gmt_given;
  s.qout_cfs = g.qout_cfs;
  s.quiet = g.quiet;
  if (s.long_term && !s.gmt_given) return fail(58);

  s.mask_rows = s.grid_rows;
  s.mask_cols = s.grid_cols;
}
