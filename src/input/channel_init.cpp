// Channel initial state and co-run exchange maps: init_channel_state sets the
// outlet's stream head boundary (through the channel's
// apply_stream_head_boundary), the cross-sections of every node from its
// initial depth, the initial channel volume and channel constituent masses,
// opens the channel point-source file and marks the channel cells of sediment
// runs; read_quib_exchange_maps reads the maps the co-run model left for the
// first event of a host-driven run.
#include "input/input.h"

#include "channel/channel.h"
#include "model/model_state.h"

namespace {

constexpr double area_eps = 1e-16;         // m2
constexpr double cm_h_per_m_s = 360000.0;  // conductivity in cm/h per m/s
constexpr int series_kind_chars = 59;      // of the series name kept in the kind text
constexpr int missing_bound_series = 127;

bool failed() {
  return global_error.error_flag != 0;
}

// Channel constituent tables [constituent][flat node]; false when missing.
bool have_chan_constituent_tables(model_state &s) {
  const int n = s.chan.network_size;
  if (s.num_constituents <= 0 || n <= 0) return false;
  if (s.chan_node_conc == nullptr)
    alloc_matrix_named(s.num_constituents, n, &s.chan_node_conc, "chan_node_conc");
  if (s.chan_node_mass == nullptr)
    alloc_matrix_named(s.num_constituents, n, &s.chan_node_mass, "chan_node_mass");
  if (s.chan_mass_init.count < s.num_constituents) {
    s.chan_mass_init.set_name("chan_mass_init");
    s.chan_mass_init.grow_fill(s.num_constituents - s.chan_mass_init.count, 0.0);
  }
  return s.chan_node_conc != nullptr && s.chan_node_mass != nullptr &&
         s.chan_mass_init.count >= s.num_constituents;
}

void add_node_mass(model_state &s, int link, int node, double volume, double area) {
  const int flat = link * s.chan.node_stride + node;
  for (int k = 1; k <= s.num_constituents; k++) {
    double &mass = s.chan_node_mass[k][flat];
    double &conc = s.chan_node_conc[k][flat];
    if (area > area_eps) {
      mass = volume * conc;
    } else {
      mass = 0.0;
      conc = 0.0;
    }
    s.chan_mass_init[k] += mass / 1000.0;
    s.global_mass_init[k] += mass / 1000.0;
  }
}

// Cross-sections from the initial depths, then the water (and constituent
// mass) of every routed link.
void sum_channel_storage(model_state &s) {
  channel_network &net = s.chan;
  ex_section(net, 2);
  if (failed() || net.area == nullptr || net.ltype == nullptr || net.nx == nullptr ||
      net.dx == nullptr)
    return;
  const bool constituents = s.chan_con_trans && have_chan_constituent_tables(s);
  for (int link = 1; link <= net.links; link++) {
    if (!is_routed_link(net.ltype[link])) continue;
    for (int node = 1; node <= net.nx[link]; node++) {
      const double area = net.area[node][link];
      const double volume = area * net.dx[link];
      s.initial_channel_volume += volume;
      if (constituents) add_node_mass(s, link, node, volume, area);
    }
  }
}

void mark_channel_cells(model_state &s) {
  const channel_network &net = s.chan;
  if (s.channel_cells == nullptr) return;
  auto mark = [&](int cell) {
    if (cell >= 1 && cell <= s.num_cells) s.channel_cells[cell] = 1;
  };
  if (net.grid_stream_on && net.gst_ncellsingrid != nullptr && net.gst_gnum != nullptr) {
    for (int c = 1; c <= net.stream_cells; c++)
      for (int k = 1; k <= net.gst_ncellsingrid[c]; k++) mark(net.gst_gnum[c][k]);
    return;
  }
  if (net.con_vect == nullptr || net.nx == nullptr) return;
  for (int link = 1; link <= net.links; link++)
    for (int node = 1; node <= net.nx[link]; node++) mark(net.con_vect[node][link]);
}

// One exchange map into `dest`; false after a reported failure.
bool read_exchange_map(model_state &s, const char *path, double *dest, const char *kind) {
  guarded_file &f = s.exchange_map_file;
  f.close();
  if (dest == nullptr || !f.open(path, "r")) {
    raise_explained("1 Can't open %s exchange file %s for reading\n", kind, path);
    return false;
  }
  const bool ok = read_ascii_map(f, path, map_real, s.map_north, s.map_south, s.map_east,
                                 s.map_west, s.map_rows, s.map_cols, s.mask, dest, nullptr, nullptr,
                                 s.grid_rows, s.grid_cols, s.optimiser_mode);
  f.close();
  return ok;
}

}  // namespace

void init_channel_state(model_state &s) {
  channel_network &net = s.chan;
  net.chan_routing_active = 0;
  s.initial_channel_volume = 0.0;
  if (s.head_bound_on) {
    if (s.bound_ts_on) {
      s.bound_series = ts_find(s.bound_ts_path);
      if (s.bound_series == nullptr) {
        char kind[series_kind_chars + 1];
        copy_text(kind, s.bound_ts_path);
        raise_error(missing_bound_series, kind);
        return;
      }
    }
    apply_stream_head_boundary(s);
    if (failed() || global_error.code != 0) return;
    net.chan_routing_active = 1;
  }
  if (s.chan_routing_on) {
    sum_channel_storage(s);
    if (failed()) return;
  }
  setup_chan_point_input(s, s.chan_point_input_path);
  if (failed()) return;
  if (s.explicit_channels_on && s.chan_sediment_on) mark_channel_cells(s);
}

void read_quib_exchange_maps(model_state &s) {
  if (s.zvn_event_mode) {
    const double t = s.sim_time;
    s.ov_next_time = t;
    s.ov_last_time = t - s.dt_days;
    s.inf_last_time = t;
    s.inf_next_time = t + s.dt_days;
    s.chan_last_time = t;
    s.chan_next_time = t + s.dt_days;
    if (s.ov_con_trans) {
      s.con.ov_transport_clock.next = t;
      s.con.ov_transport_clock.last = t - s.dt_days;
    }
  }
  if (!(s.zvn_on && s.quib_on && s.quib_first_on)) return;
  if (s.moist_from_quib_on &&
      !read_exchange_map(s, s.quib_moist_in_path, s.theta_init, "soil moisture"))
    return;
  if (s.rough_from_quib_on &&
      !read_exchange_map(s, s.quib_rough_in_path, s.dist_rough, "roughness"))
    return;
  if (s.ksat_from_quib_on) {
    if (!read_exchange_map(s, s.quib_ksat_in_path, s.sat_hyd_cond, "Ksat")) return;
    for (int i = 1; i <= s.num_cells; i++) s.sat_hyd_cond[i] /= cm_h_per_m_s;
  }
}
