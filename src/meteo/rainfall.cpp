// Rainfall on the cells: the time-loop step that turns each cell's rain
// intensity into water over the time since the last overland routing, after
// the canopy, and books it to lakes on links, overland lakes, head-boundary
// cells (as water lost to the head), the cell depth or, in long-term runs
// when it is cold, the snowpack. Exports: apply_rainfall and
// precip_falls_as_snow.
#include "meteo/meteo.h"

#include <cmath>

#include "meteo/meteo_loops.h"
#include "model/model_state.h"

namespace {

constexpr double seconds_per_day = 86400.0;
constexpr double mm_h_to_m = 3600000.0;  // (mm/h x s) / this = m
constexpr double depth_eps = 1e-16;      // m; lower depths are negative

bool head_boundary(int type) {
  return type == 2 || type == 3 || type == 9;
}

// Air temperature per cell from the gridded maps or the lapse rate.
bool cell_temperatures(const model_state &s) {
  return (s.hmet_ascii_on || s.hmet_lapse_option == 1) && s.grid_air_temperature.data != nullptr &&
         s.grid_air_temperature.count >= s.num_cells;
}

// Work arrays the step needs; allocated once, on the first call that needs them.
bool ready_work_arrays(model_state &s) {
  const int n = s.num_cells;
  if (s.interception_on) {
    if (s.icep_stor == nullptr || s.icep_coef == nullptr) {
      raise_explained(
          "Error: interception is simulated but its storage or coefficient is "
          "missing\n");
      return false;
    }
    if (s.ri_eff == nullptr) alloc_vector_named(&s.ri_eff, n, "ri_eff");
    if (s.icep_dep == nullptr) alloc_vector_named(&s.icep_dep, n, "icep_dep");
    if (s.ri_eff == nullptr || s.icep_dep == nullptr) return false;
  }
  if (s.olake_on && s.num_olakes > 0 && s.olake_step_rain == nullptr) {
    alloc_vector_named(&s.olake_step_rain, s.num_olakes, "olake_step_rain");
    if (s.olake_step_rain == nullptr) return false;
  }
  if (s.long_term && s.swe == nullptr) {
    alloc_vector_named(&s.swe, n, "swe");
    if (s.swe == nullptr) return false;
  }
  return true;
}

bool olake_cells(const model_state &s) {
  return s.olake_on && s.oland_lake_new != nullptr && s.olake_step_rain != nullptr &&
         s.olake_records.data != nullptr && s.olake_records.count >= s.num_olakes;
}

// Rain on lakes on links and on overland lakes, lake by lake. Serial, so each
// lake's sum is the same on any number of threads. An overland lake takes the
// rain that reaches the ground into its exchange volume, which its step books
// once as inflow; the lake cells' depths do not hold it a second time.
void book_lake_rain(model_state &s, double volume_factor) {
  const double *rain = s.cell_rain_rate;
  const double *ground = s.interception_on ? s.ri_eff : s.cell_rain_rate;
  if (s.olake_on && s.olake_step_rain != nullptr) {
    for (int k = 1; k <= s.num_olakes; k++) s.olake_step_rain[k] = 0.0;
  }
  const bool lakes = s.lakes_on && s.chan.lake_mask != nullptr;
  const bool olakes = olake_cells(s);
  if (!lakes && !olakes) return;
  for (int i = 1; i <= s.num_cells; i++) {
    const double v = volume_factor * rain[i];
    const int lake = lakes ? s.chan.lake_mask[i] : 0;
    if (lake > 0 && lake <= s.chan.num_lakes) {
      if (s.chan.lake_volume != nullptr) s.chan.lake_volume[lake] += v;
      s.lake_inflow_total += v;
      s.run_lake_rain_volume += v;
      s.event_lake_rain_volume += v;
      s.run_rain_volume += v;
      if (s.chan_con_trans && s.lake_con_rain_volume != nullptr) s.lake_con_rain_volume[lake] += v;
      continue;
    }
    const int olake = olakes ? s.oland_lake_new[i] : 0;
    if (olake > 0 && olake <= s.num_olakes) {
      const double w = volume_factor * ground[i];
      s.olake_step_rain[olake] += w;
      s.olake_rain_total += w;
      s.olake_records.data[olake].exchange_volume += w;
      s.olake_update_due = 1;
    }
  }
}

struct cell_pass_totals {
  double volume = 0.0;     // rain on the ground, m3
  double rate_sum = 0.0;   // intensities on the ground, mm/h
  double boundary = 0.0;   // rain on head-boundary cells, m3
  int snow = 0;            // some precipitation fell as snow
  int first_nan = 0;       // first cell with a depth that is not a number, 0 none
  int first_negative = 0;  // first cell with a negative depth, 0 none

  void add(const cell_pass_totals &later) {
    volume += later.volume;
    rate_sum += later.rate_sum;
    boundary += later.boundary;
    snow = snow || later.snow;
    if (first_nan == 0) first_nan = later.first_nan;
    if (first_negative == 0) first_negative = later.first_negative;
  }
};

// Every cell that is not part of a lake on a link, in parallel blocks whose
// sums are added in order, so the totals are the same on any thread count.
cell_pass_totals wet_cells(model_state &s, double dt) {
  const int n = s.num_cells;
  const double volume_per_rate = dt * s.cell_size * s.cell_size / mm_h_to_m;  // m3 per mm/h
  const double depth_per_rate = dt / mm_h_to_m;                               // m per mm/h
  const double area = s.cell_size * s.cell_size;
  const double *ground = s.interception_on ? s.ri_eff : s.cell_rain_rate;
  const int *lake_of = s.lakes_on ? s.chan.lake_mask : nullptr;
  const int num_lakes = s.chan.num_lakes;
  const int *olake_of = olake_cells(s) ? s.oland_lake_new : nullptr;
  const int num_olakes = s.num_olakes;
  const int *btype = s.ov_boundary_on ? s.boundary_type : nullptr;
  const bool eb_snow = s.eb_snow_on;
  double *swe = s.swe;
  double *scf = s.scf;
  double *depth = s.ov_depth;
  double *work = s.ov_work;
  return over_cell_blocks<cell_pass_totals>(
      n, meteo_min_thread_cells, [&](int i, cell_pass_totals &t) {
        if (lake_of != nullptr && lake_of[i] > 0 && lake_of[i] <= num_lakes) return;  // its lake's
        const double r = ground[i];  // mm/h on the ground
        t.volume += r * volume_per_rate;
        t.rate_sum += r;
        if (olake_of != nullptr && olake_of[i] > 0 && olake_of[i] <= num_olakes) {
          if (work != nullptr) clear_entry(work, i);
          return;  // its lake holds the water
        }
        if (precip_falls_as_snow(s, i)) {
          t.snow = 1;
          if (eb_snow && scf != nullptr) scf[i] = 1.0;
          const double factor = scf != nullptr ? scf[i] : 1.0;
          swe[i] += factor * r * depth_per_rate;
          // The correction makes up the snow the gauge missed: it is
          // precipitation the balances must count.
          t.volume += (factor - 1.0) * r * volume_per_rate;
        } else {
          const double d = r * depth_per_rate;  // m
          if (btype != nullptr && head_boundary(btype[i])) {
            t.boundary += area * d;
          } else {
            depth[i] += d;
            if (std::isnan(depth[i]) && t.first_nan == 0) t.first_nan = i;
          }
        }
        if (depth[i] < -depth_eps && t.first_negative == 0) t.first_negative = i;
        if (work != nullptr) clear_entry(work, i);
      });
}

}  // namespace

bool precip_falls_as_snow(const model_state &s, int cell) {
  if (!s.long_term || s.swe == nullptr) return false;
  const double t = cell_temperatures(s) ? s.grid_air_temperature.data[cell] : s.hmet_air_temp;
  return t <= s.snow_threshold;
}

void apply_rainfall(model_state &s) {
  if (std::fabs(s.ov_next_time - s.sim_time) >= s.time_eps || s.precip_event_state != 1) return;
  if (s.num_cells < 1 || s.cell_rain_rate == nullptr || s.ov_depth == nullptr) return;
  const double dt = (s.sim_time - s.ov_last_time) * seconds_per_day;
  if (s.uniform_rain) s.uniform_step_count += 1;
  if (!ready_work_arrays(s)) return;
  if (s.interception_on)
    rain_interception(s.num_cells, dt, s.icep_stor, s.icep_coef, s.cell_rain_rate, s.ri_eff,
                      s.icep_dep, s.interception_volume, s.cell_size, s.cal_month, s.seasonal_rs_on,
                      s.latitude, s.lakes_on, s.chan.lake_mask);

  book_lake_rain(s, dt * s.cell_size * s.cell_size / mm_h_to_m);
  const cell_pass_totals totals = wet_cells(s, dt);
  s.event_rain_volume += totals.volume;
  s.run_rain_volume += totals.volume;
  s.event_rain_sum += totals.rate_sum;
  // A head-boundary cell keeps its depth: the head takes the rain away, so
  // the balances count it as water lost to the specified head.
  s.boundary_total += totals.boundary;
  s.head_bound_loss_volume += totals.boundary;
  if (totals.snow) s.snow_present = 1;

  if (totals.first_nan > 0) {
    raise_explained(
        "A non-real number for water depth has been detected for overland cell %d after applying "
        "rainfall\n",
        totals.first_nan);
    return;
  }
  if (totals.first_negative > 0) {
    raise_explained(
        "A negative depth has been detected for overland cell %d after applying rainfall, check "
        "your rainfall input for negative values\n",
        totals.first_negative);
    return;
  }
  if (s.event_rain_sum > 0.0) {
    s.rain_steps += 1;
    if (s.first_rain_pending) {
      s.first_rain_pending = 0;
      s.first_rain_minutes = s.elapsed_minutes;
    }
  }
  const int last = s.num_cells;
  const bool per_cell_t = cell_temperatures(s);
  const double last_t = per_cell_t ? s.grid_air_temperature.data[last] : s.hmet_air_temp;
  if (s.snow_present && (last_t > s.snow_threshold || !s.eb_snow_on))
    s.snow_present = snow_melt(s, dt, 0);
}
