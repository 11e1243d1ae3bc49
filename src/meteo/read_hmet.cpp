// The hourly weather reader read_hmet: chooses the input form of the cards,
// checks the whole file on the first call (every hour is decoded once with
// a scratch memory, so a bad line stops the run at its set-up), and loads
// the next hour into the hourly record on every later call.
#include "meteo/meteo.h"

#include <cstdio>

#include "meteo/hmet_internal.h"
#include "model/model_state.h"

namespace {

constexpr int orog_header_lines = 3;  // read by the set-up before the first call
constexpr int zan_fields_read = 11;

enum class hmet_source { none, zan, grids, surfaways, samson };

// The first call tries the forms in this order.
hmet_source first_call_source(const model_state &s) {
  if (s.hmet_zan_on) return hmet_source::zan;
  if (s.hmet_ascii_on) return hmet_source::grids;
  if (s.hmet_surfaways_on) return hmet_source::surfaways;
  if (s.hmet_samson_on) return hmet_source::samson;
  return hmet_source::none;
}

// Hourly calls try them in this order.
hmet_source hourly_source(const model_state &s) {
  if (s.hmet_zan_on) return hmet_source::zan;
  if (s.hmet_ascii_on) return hmet_source::grids;
  if (s.hmet_samson_on) return hmet_source::samson;
  if (s.hmet_surfaways_on) return hmet_source::surfaways;
  return hmet_source::none;
}

int next_hour(hmet_source source, guarded_file &file, hmet_station_memory &m, hmet_hour &h) {
  switch (source) {
    case hmet_source::zan:
      return next_zan_hour(file, m, h);
    case hmet_source::samson:
      return next_samson_hour(file, m, h);
    case hmet_source::surfaways:
      return next_surfaways_hour(file, m, h);
    default:
      return 0;
  }
}

void store_hour(model_state &s, const hmet_hour &h) {
  s.hmet_year = h.year;
  s.hmet_month = h.month;
  s.hmet_day = h.day;
  s.hmet_hour = h.hour;
  s.hmet_direct_rad = h.value[hmet_field::direct_rad];
  s.hmet_global_rad = h.value[hmet_field::global_rad];
  s.hmet_pressure = h.value[hmet_field::pressure];
  s.hmet_rel_humidity = h.value[hmet_field::humidity];
  s.hmet_cloud_cover = h.value[hmet_field::cloud];
  s.hmet_wind_speed = h.value[hmet_field::wind];
  s.hmet_air_temp = h.value[hmet_field::temperature];
  s.hmet_missing_count += h.replaced;
}

// First call on a station file: every hour decoded once, the first and last
// dates and the count kept; the file rewound and the memory fresh.
int scan_station_file(model_state &s, hmet_source source) {
  guarded_file &file = s.hmet_input_file;
  hmet_station_memory scratch;
  if (source == hmet_source::samson) {
    if (!read_samson_header(s)) return -1;
    scratch.line_number = samson_header_lines;
  } else if (source == hmet_source::surfaways) {
    if (!scan_surfaways_lines(s, scratch)) return -1;
    std::rewind(file.file);
    const int offset = scratch.surfaways_hour_offset;
    scratch = hmet_station_memory{};
    scratch.surfaways_hour_offset = offset;
  }
  const int offset = scratch.surfaways_hour_offset;
  int count = 0, r = 0;
  hmet_hour h;
  while ((r = next_hour(source, file, scratch, h)) == 1) {
    if (++count == 1) {
      s.hmet_year = h.year, s.hmet_month = h.month, s.hmet_day = h.day, s.hmet_hour = h.hour;
    }
    s.hmet_end_year = h.year, s.hmet_end_month = h.month, s.hmet_end_day = h.day;
    s.hmet_end_hour = h.hour;
  }
  if (r < 0) return -1;
  if (source == hmet_source::zan && !s.super_quiet && s.optimiser_mode != 1)
    echo_printf("End of hmet_ZAN file encountered after %d lines\n", count);
  s.hmet_record_count = count;
  std::rewind(file.file);
  hmet_station_memory &m = s.hmet_reader.station;
  m = hmet_station_memory{};
  m.surfaways_hour_offset = offset;
  if (source == hmet_source::samson) m.samson_header_pending = samson_header_lines;
  return 0;
}

int first_call(model_state &s) {
  s.hmet_reader = hmet_reader_state{};
  s.hmet_reader.orog.line_number = orog_header_lines;
  s.hmet_record_count = 0;
  const hmet_source source = first_call_source(s);
  if (source == hmet_source::none) {
    raise_explained(
        "Error: a long-term run needs hourly weather: give one of the cards hmet_zan,\n"
        "hmet_ascii, hmet_surfaways or hmet_samson with its file.\n");
    return -1;
  }
  if (!s.hmet_input_file.is_open()) {
    raise_explained("Error: the hourly weather file %s is not open.\n", s.hmet_file_path);
    return -1;
  }
  if (source != hmet_source::grids) return scan_station_file(s, source);
  const int r = scan_grid_dates(s);
  if (r < 0) return -1;
  std::rewind(s.hmet_input_file.file);
  s.hmet_reader.grids = hmet_grid_memory{};
  return 0;
}

}  // namespace

int read_hmet(model_state &s) {
  const bool first = s.hmet_call_count <= 1;
  if (first && s.hmet_lapse_option && !s.hmet_ascii_on) {
    guarded_array<double> &t = s.grid_air_temperature;
    if (t.count < s.num_cells && t.grow(s.num_cells - t.count) < s.num_cells) {
      raise_explained("\nERROR!!  Memory NOT Allocated!\n");
      return -1;
    }
  }
  if (first) return first_call(s);
  const hmet_source source = hourly_source(s);
  if (source == hmet_source::grids) return read_grid_hour(s);
  hmet_hour h;
  if (next_hour(source, s.hmet_input_file, s.hmet_reader.station, h) != 1) return -1;
  // The orographic file gives the same hour of its second station.
  if (s.hmet_orog_on && !read_orographic_line(s)) return -1;
  store_hour(s, h);
  if (!hmet_temperature_step(s)) return -1;
  if (source == hmet_source::zan) return zan_fields_read;
  return source == hmet_source::samson ? 1 : 0;
}
