// Map exchange with the co-run model QUIB inside the host framework ZVN at an
// event end: exchange_maps writes the soil, roughness, conductivity and
// porosity maps and the day file for QUIB, reads back the maps QUIB left for
// the next event, ends a ZVN event call or lets the clock jump to the next
// event, has the channel beds changed, and hands the ended event on to
// finish_event.
#include "output/output.h"

#include <cmath>
#include <cstdio>

#include "channel/channel.h"
#include "model/model_state.h"
#include "transport/transport.h"

namespace {

constexpr double cm_h_per_m_s = 360000.0;   // conductivity in cm/h per m/s
constexpr double kept_share = 0.99;         // a moisture above the porosity becomes this share
constexpr double lifted_share = 0.01;       // a moisture at the residual content rises by this
constexpr double event_min_moisture = 0.1;  // lowest moisture of an event run
constexpr double default_roughness = 0.04;  // Manning n of a cell QUIB gave no roughness

bool failed() {
  return global_error.error_flag != 0 || global_error.code != 0;
}

// One map for QUIB over the watershed mask; false after the reported failure.
bool write_map(model_state &s, const char *path, const double *values, const char *kind) {
  guarded_file f;
  if (values == nullptr || !f.open(path, "w")) {
    raise_explained("Can't open %s exchange file %s for writing\n", kind, path);
    return false;
  }
  write_grass_grid(f.file, s.mask, s.map_north, s.map_south, s.map_east, s.map_west, s.mask_rows,
                   s.mask_cols, values);
  f.close();
  return true;
}

bool write_maps_to_quib(model_state &s) {
  if (s.moist_to_quib_on && !write_map(s, s.quib_moist_out_path, s.cum_infil, "soil moisture"))
    return false;
  if (s.rough_to_quib_on && !write_map(s, s.quib_rough_out_path, s.dist_rough, "roughness"))
    return false;
  if (s.ksat_to_quib_on || s.poros_to_quib_on) {
    if (s.exchange_cell_buf == nullptr)
      alloc_vector_named(&s.exchange_cell_buf, s.num_cells, "exchange_cell_buf");
    if (s.exchange_cell_buf == nullptr) return false;
  }
  if (s.ksat_to_quib_on) {
    if (s.sat_hyd_cond != nullptr)
      for (int i = 1; i <= s.num_cells; ++i)
        s.exchange_cell_buf[i] = s.sat_hyd_cond[i] * cm_h_per_m_s;
    if (!write_map(s, s.quib_ksat_out_path, s.sat_hyd_cond ? s.exchange_cell_buf : nullptr, "Ksat"))
      return false;
  }
  // The porosity map has always been reported under the conductivity's name.
  return !s.poros_to_quib_on || write_map(s, s.quib_poros_out_path, s.soil_porosity, "Ksat");
}

bool events_remain(const model_state &s) {
  return s.event_time_table != nullptr && s.event_number >= 0 && s.event_number < s.num_events;
}

// "today next": days since 31 December of the previous year at 01:00, of
// now and of the next event's start; "999 999" after the last event.
bool write_day_file(model_state &s) {
  guarded_file f;
  if (!f.open(s.quib_day_file_path, "w")) {
    raise_explained("unable to open quib exchange file for writing\n");
    return false;
  }
  if (!events_remain(s)) {
    std::fprintf(f.file, "999 999\n");
    return true;
  }
  const double j0 = julian_date(s.cal_year - 1, 12, 31, 1, 0, 0.0);
  const int today = static_cast<int>(s.sim_time - j0);
  const int next = static_cast<int>(s.event_time_table[s.event_number] - j0);
  std::fprintf(f.file, "%3d %3d\n", today, next);
  return true;
}

bool read_map(model_state &s, const char *path, double *dest, const char *kind) {
  guarded_file f;
  if (dest == nullptr || !f.open(path, "r")) {
    raise_explained("2 Can't open %s exchange file %s for reading\n", kind, path);
    return false;
  }
  return read_ascii_map(f, path, map_real, s.map_north, s.map_south, s.map_east, s.map_west,
                        s.map_rows, s.map_cols, s.mask, dest, nullptr, nullptr, s.grid_rows,
                        s.grid_cols, s.optimiser_mode);
}

// The moisture from QUIB is held inside the soil's range.
void bound_moisture(model_state &s) {
  double *theta = s.theta_init;
  for (int i = 1; i <= s.num_cells; ++i) {
    const double phi = s.soil_porosity != nullptr ? s.soil_porosity[i] : 1.0;
    if (s.long_term) {
      const double low = s.theta_resid != nullptr ? s.theta_resid[i] : 0.0;
      if (theta[i] > phi)
        theta[i] = kept_share * (phi - low) + low;
      else if (theta[i] <= low)
        theta[i] = low + lifted_share * (phi - low);
    } else if (theta[i] > phi) {
      theta[i] = kept_share * phi;
    } else if (theta[i] < event_min_moisture) {
      theta[i] = event_min_moisture;
    }
  }
}

bool read_maps_from_quib(model_state &s) {
  std::printf("reading QUIB exchange maps\n");
  std::fflush(stdout);
  if (s.moist_from_quib_on) {
    if (!read_map(s, s.quib_moist_in_path, s.theta_init, "soil moisture")) return false;
    bound_moisture(s);
  }
  if (s.rough_from_quib_on) {
    if (!read_map(s, s.quib_rough_in_path, s.dist_rough, "roughness")) return false;
    for (int i = 1; i <= s.num_cells; ++i)
      if (s.dist_rough[i] <= 0.0) s.dist_rough[i] = default_roughness;
  }
  if (s.ksat_from_quib_on) {
    if (!read_map(s, s.quib_ksat_in_path, s.sat_hyd_cond, "Ksat")) return false;
    for (int i = 1; i <= s.num_cells; ++i) s.sat_hyd_cond[i] /= cm_h_per_m_s;
  }
  return true;
}

// Nothing is left to simulate between the events: the clock moves to one
// step before the next event's start, kept on the step grid, and the steps
// become due at that start.
void jump_to_next_event(model_state &s) {
  if (!events_remain(s) || !(s.dt_days > 0.0)) return;
  const double start = s.event_time_table[s.event_number];
  const long steps = std::lround((start - s.dt_days - s.sim_start_time) / s.dt_days);
  if (steps <= s.step_count) return;
  s.keep_running = 1;
  s.step_count = static_cast<int>(steps);
  s.sim_time = s.step_count * s.dt_days + s.sim_start_time;
  const double last = s.sim_time, next = s.sim_time + s.dt_days;
  s.ov_last_time = last;
  s.ov_next_time = next;
  s.inf_last_time = last;
  s.inf_next_time = next;
  if (s.chan_routing_on) {
    s.chan_last_time = last;
    s.chan_next_time = next;
    if (s.chan_con_trans) set_chan_constituent_clocks(s);
  }
  if (s.ov_con_trans) set_ov_constituent_clocks(s, next, last);
}

bool exchange_with_quib(model_state &s) {
  if (!write_maps_to_quib(s) || !write_day_file(s)) return false;
  if (events_remain(s) && !s.zvn_event_mode && !read_maps_from_quib(s)) return false;
  if (s.zvn_event_mode) {
    std::printf("End of ZVN event %d\n", s.event_number);
    s.keep_running = 0;
    return true;
  }
  const bool soil_state = s.richards_on || s.gw_simulation_on || s.inf_redist_on;
  if (!soil_state && !s.lake_above_min) jump_to_next_event(s);
  return true;
}

}  // namespace

void exchange_maps(model_state &state) {
  if (state.event_end != 1) return;
  if (state.zvn_on && state.quib_on && !exchange_with_quib(state)) return;
  channel_bed_change(state);
  if (failed()) return;
  state.event_end = 0;
  state.event_finished = 1;
}
