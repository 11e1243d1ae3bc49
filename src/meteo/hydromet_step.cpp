// The hourly hydrometeorology step of long-term runs, update_hydromet: once
// per model hour it loads the hour's weather record (after seeking the
// record of a START_DATE in the run's first hour), ends the run or parks the
// schedule when the data run out, writes the hour's console and "evap_out"
// lines, and runs evapotranspiration, lake evaporation, the frozen-ground
// index and the hourly snow step, then clears the storm history of snow-free
// cells between events. An hour that falls between two time steps is taken
// at the first step past it.
#include "meteo/meteo.h"

#include <cmath>
#include <cstdio>

#include "meteo/meteo_loops.h"
#include "model/model_state.h"
#include "overland/overland.h"

namespace {

constexpr double seconds_per_day = 86400.0;
constexpr double hour_days = 1.0 / 24.0;
constexpr double hmet_data_ended = -10.0;  // next_hmet_time once the data ended in the last event
constexpr double depth_eps = 1e-16;        // cm of root zone that count
constexpr double no_layer_value = 999.99;  // layer mean without a counted cell

bool console_lines(const model_state &s) {
  return !s.super_quiet && !s.quiet && s.optimiser_mode != 1;
}

bool lake_cell(const model_state &s, int i) {
  return (s.olake_on && s.oland_lake_new != nullptr && s.oland_lake_new[i] > 0) ||
         (s.lakes_on && s.chan.lake_mask != nullptr && s.chan.lake_mask[i] > 0);
}

double record_time(const model_state &s) {
  return julian_date(s.hmet_year, s.hmet_month, s.hmet_day, s.hmet_hour, 0, 0.0);
}

// Reads the record of the model hour: with a START_DATE the run's first
// hour skips the records before it. 0 a record is loaded, -1 none is left.
int load_hour(model_state &s) {
  if (s.hmet_start_mode && !s.hmet_seek_done) {
    s.hmet_seek_done = 1;
    do {
      if (read_hmet(s) < 0) return -1;
    } while (s.sim_time - record_time(s) > s.time_eps);
    return 0;
  }
  return read_hmet(s) < 0 ? -1 : 0;
}

void end_of_data(model_state &s) {
  if (s.event_active && s.event_number == s.num_events) {
    // The last event's water is still being routed: go on without weather.
    s.next_hmet_time = hmet_data_ended;
    return;
  }
  s.keep_running = 0;
  echo_printf("End of meteorology data reached.  TOLVA terminated\n");
  if (s.event_active) {
    // The event ends with the run, so that its summary is written.
    s.event_active = 0;
    s.event_end = 1;
    s.event_finished = 1;
  }
}

struct hour_means {
  double theta = 0.0, pet = 0.0, et = 0.0, infil = 0.0, bottom = 0.0, cfgi = 0.0;
  double layer1 = 0.0, layer2 = 0.0;
};

double at(const double *v, int i) {
  return v != nullptr ? v[i] : 0.0;
}

// The soil means of the hour over the cells outside lakes.
hour_means soil_means(model_state &s) {
  hour_means m;
  int n = 0, n1 = 0, n2 = 0;
  const bool richards = s.richards_on && s.richards.THETA != nullptr;
  for (int i = 1; i <= s.num_cells; i++) {
    if (lake_cell(s, i)) continue;
    if (richards && s.surface_moisture != nullptr) s.surface_moisture[i] = s.richards.THETA[i][1];
    const double theta = at(s.surface_moisture, i);
    if (std::isnan(theta)) echo_printf("Theta_all for cell %d is not a number \n", i);
    n++;
    m.theta += theta;
    m.pet += at(s.pet_surface_rate, i) * 3600.0;
    m.infil += at(s.infiltration_rate, i);
    m.bottom += at(s.soil_drain_bottom, i);
    m.cfgi += at(s.frozen_ground_index, i);
    if (!s.soil_moist_on || s.soil_layer1_water == nullptr) continue;
    const double l1 = s.layered_soil_on && s.soiltype != nullptr
                          ? s.soil_layer_table[s.soiltype[i]].thickness[1]
                          : s.soil_layer1_depth;
    const double root = at(s.root_depth, i) > 0.0 ? s.root_depth[i] * 100.0 : s.soil_moist_depth;
    if (root > l1 && l1 > 0.0) {
      m.layer1 += s.soil_layer1_water[i] / l1;
      m.layer2 += at(s.soil_layer2_water, i) / (root - l1);
      n1++;
      n2++;
    } else if (root > depth_eps) {
      m.layer1 += s.soil_layer1_water[i] / root;
      n1++;
    }
  }
  const double cells = n;
  m.theta /= cells, m.pet /= cells, m.infil /= cells, m.bottom /= cells, m.cfgi /= cells;
  const double et_volume = s.soil_et_volume_run;
  m.et = (et_volume - s.hmet_et_volume_prev) / (s.cell_size * s.cell_size * cells) * 100.0;
  s.hmet_et_volume_prev = et_volume;
  m.layer1 = n1 > 0 ? m.layer1 / n1 : no_layer_value;
  m.layer2 = n2 > 0 ? m.layer2 / n2 : no_layer_value;
  return m;
}

void count_console_line(model_state &s) {
  if (!s.flush_buffer_on || s.flush_buffer <= 0) return;
  if (++s.flush_counter >= s.flush_buffer) {
    std::fflush(stdout);
    s.flush_counter = 0;
  }
}

void hour_lines(model_state &s) {
  const bool soil_model = s.richards_on || s.soil_moist_on;
  if (!soil_model) {
    if (console_lines(s))
      std::printf("longterm %d/%d/%d  %2d:00 Avg. Soil Moisture: %7.2lf  \n", s.cal_year,
                  s.cal_month, s.cal_day, s.cal_hour, s.mean_top_saturation);
    count_console_line(s);
    return;
  }
  const hour_means m = soil_means(s);
  if (console_lines(s))
    std::printf("%d/%d/%d %2d:00 PET cm/h %6.4lf AET cm/h %6.4lf Infil cm/h %6.4lf Theta %5.2lf \n",
                s.cal_year, s.cal_month, s.cal_day, s.cal_hour, m.pet, m.et, m.infil, m.theta);
  count_console_line(s);
  if (!s.evap_out_file.is_open()) return;
  std::FILE *f = s.evap_out_file.file;
  std::fprintf(f, "%d/%d/%d  %2d:00 %12.6lf %12.6lf %12.6lf %12.6lf %12.6lf %12.6lf %12.6lf",
               s.cal_year, s.cal_month, s.cal_day, s.cal_hour, m.theta, m.pet, m.et, m.infil,
               m.bottom, m.cfgi, s.hmet_air_temp);
  if (s.soil_moist_on) std::fprintf(f, "%12.6lf   %12.6lf", m.layer1, m.layer2);
  std::fputc('\n', f);
}

// Between events, cells without snow start their next storm afresh.
void clear_storm_history(model_state &s) {
  snow_cells &c = s.snow;
  if (s.eb_snow_on || s.precip_event_state != 0 || s.snow_present || c.St_Event == nullptr) return;
  const int n = s.num_cells;
#pragma omp parallel for schedule(static) default(none) shared(c, n) \
    num_threads(loop_threads(n, meteo_min_thread_cells))
  for (int i = 1; i <= n; i++) {
    c.St_Event[i] = 0;
    c.snow_precip_acc[i] = 0.0;
    for (int h = 1; h <= snow_history_hours; h++) c.snow_precip_h[h][i] = 0.0;
  }
}

// Potential evapotranspiration of the hour over the basin's cells outside
// lakes, cm; the Sacramento sub-basin takes it as its demand.
double basin_potential_et(const model_state &s) {
  if (s.pet_surface_rate == nullptr) return 0.0;
  double sum = 0.0;
  int n = 0;
  for (int i = 1; i <= s.num_cells; i++) {
    if (lake_cell(s, i)) continue;
    sum += s.pet_surface_rate[i] * 3600.0;
    n++;
  }
  return n > 0 ? sum / n : 0.0;
}

}  // namespace

void update_hydromet(model_state &s) {
  if (!s.long_term || s.next_hmet_time == hmet_data_ended) return;
  if (!(s.sim_time > s.next_hmet_time - s.time_eps)) return;
  const double since_last = (s.sim_time - s.last_hmet_time) * seconds_per_day;
  const double interval = s.hmet_interval > 0.0 ? s.hmet_interval : hour_days;

  const int loaded = load_hour(s);
  if (global_error.error_flag || global_error.code != 0) return;
  if (loaded < 0) {
    end_of_data(s);
  } else {
    hour_lines(s);
    s.hmet_air_temp = evapo_trans(s);
    if (global_error.error_flag || global_error.code != 0) return;
    s.basin_pet = basin_potential_et(s);
    if (s.lakes_on) lake_evaporation(s, s.hmet_wind_speed, s.hmet_air_temp, s.hmet_rel_humidity);
    s.last_hmet_time = s.sim_time;
    // The hours keep their grid however the time steps fall.
    s.next_hmet_time += interval;
    while (s.next_hmet_time <= s.sim_time + s.time_eps) s.next_hmet_time += interval;
    s.hmet_call_count += 1;
  }
  update_frozen_ground_index(s);
  if (global_error.error_flag || global_error.code != 0) return;
  if (s.snow_present && !(s.event_active && s.precip_event_state)) {
    s.snow_hourly_call = 1;
    s.snow_present = snow_melt(s, since_last, 1);
    // Melt between events runs off and infiltrates as it comes.
    if (s.snow_delivered_step > 0.0) wake_surface_steps(s);
  }
  clear_storm_history(s);
  s.snow_hourly_call = 0;
}
