// Run-end files: write_run_end_files writes the bed elevations, the last
// calibration line, the maximum-depth records, the channel hot start and
// depth table, the groundwater, overland and soil-moisture hot starts, the
// adjusted-elevation and saturated-source maps, the KTZ hydrograph file and
// the per-node sediment file, and closes the Q5 inflow file. A file that
// cannot be opened is reported and the other files are still written.
#include "output/output.h"

#include <cstdio>

#include "channel/channel.h"
#include "model/model_state.h"

namespace {

constexpr double cfs_per_cms = 35.32;
constexpr int map_type_no_maps = 4;  // map_type card value that writes no maps

void write_grid(const model_state &s, guarded_file &f, const double *values) {
  write_grass_grid(f.file, s.mask, s.map_north, s.map_south, s.map_east, s.map_west, s.mask_rows,
                   s.mask_cols, values);
}

// New and starting bed elevations of every node; a lake link has one line.
bool write_bed_elevations(model_state &s) {
  const channel_network &c = s.chan;
  const chan_sed_arrays &a = s.chan_sed;
  if (!s.chan_sediment_on || c.ltype == nullptr || a.org_bel == nullptr) return true;
  const char *name = "new_bed_elevations.txt";
  guarded_file f;
  if (!f.open(name, "w")) {
    raise_explained("Can't open the file for printing updated bed elevations: %s\n", name);
    return false;
  }
  std::fprintf(f.file,
               "Link Node  New Elev(m) Old ELev (m) struct_flag: 0 no structure, 1 - structure, 2 "
               "- lake \n");
  const bool adjusted = s.adjust_channel_bed_on != 0;
  for (int l = 1; l <= c.links; ++l) {
    if (c.ltype[l] & link_lake) {
      std::fprintf(f.file, "Link %5ld is a lake %5ld  \n", static_cast<long>(l), 2L);
      continue;
    }
    const long flag = (c.ltype[l] >> 6) & 1;
    for (int m = 1; m <= c.nx[l]; ++m) {
      const double now = adjusted || a.new_bel == nullptr ? c.bel[m][l] : a.new_bel[m][l];
      std::fprintf(f.file,
                   adjusted ? "%ld %ld %10.3lf %10.3lf %ld \n" : "%ld %ld %10.3lf %10.3lf  %ld \n",
                   static_cast<long>(l), static_cast<long>(m), now, a.org_bel[m][l], flag);
    }
  }
  return true;
}

void write_calibration_end(model_state &s) {
  guarded_file &f = s.optim_output_file;
  if (f.file == nullptr) return;
  double value = s.outlet_volume_run * (s.qout_cfs ? cfs_per_cms : 1.0);
  if (s.calib_sediment)
    value = s.chan_sed.run_wash_outlet != nullptr ? s.chan_sed.run_wash_outlet[0] : 0.0;
  std::fprintf(f.file, "%d %13lf\n", s.event_number + 1, value);
  std::fflush(f.file);
  f.close();
}

// The run's largest overland depths as one more dataset record, and the
// largest channel depths as one more link/node block; the datasets' end
// records follow with the others.
void write_max_depths(model_state &s) {
  if (s.max_depth_on && s.max_ov_depth != nullptr)
    write_dataset_timestep(s.map_dataset_files[map_dataset_kind::flood_grid], s.elapsed_minutes,
                           s.mask_rows, s.mask_cols, s.mask, s.max_ov_depth,
                           map_writer_kind(s) == map_form_binary ? 1 : 0);
  const channel_network &c = s.chan;
  if (s.flood_stream_on && s.flood_stream_file.is_open() && c.yp_max_flood != nullptr &&
      c.bel != nullptr)
    write_linknode_timestep(s.flood_stream_file.file, c.links, c.nx, c.og_nx1, c.ltype, 1,
                            c.yp_max_flood, c.bel, linknode_difference, c.lake2link, c.lake_elev);
}

// Water-surface elevations and discharges for a later run, one line for each
// node the hot-start reader of that run's set-up reads: every node the
// channel file gives each link that is neither a structure nor a lake. A
// node a lake has taken (its link's nodes above nx, all of an overtaken
// link) holds its water in the lake, and is written dry at its bed.
void write_chan_hotstart(model_state &s) {
  std::FILE *elev = s.chan_hotstart_depth_out_file.file;
  std::FILE *flow = s.chan_hotstart_flow_out_file.file;
  const channel_network &c = s.chan;
  if (elev == nullptr || flow == nullptr || c.yp == nullptr || c.qp == nullptr ||
      c.bel == nullptr || c.og_nx1 == nullptr)
    return;
  for (int l = 1; l <= c.links; ++l) {
    if (c.ltype[l] & (link_structure | link_lake)) continue;
    const bool overtaken = !is_routed_link(c.ltype[l]);
    for (int m = 1; m <= c.og_nx1[l]; ++m) {
      const bool taken = overtaken || m > c.nx[l];
      std::fprintf(elev, "%d %d %lf \n", m, l, taken ? c.bel[m][l] : c.yp[m][l]);
      std::fprintf(flow, "%d %d %lf\n", m, l, taken ? 0.0 : c.qp[m][l]);
    }
  }
}

// Depth and discharge of every node, after the hot-start lines.
void write_chan_depth_table(model_state &s) {
  std::FILE *out = s.chan_hotstart_depth_out_file.file;
  const channel_network &c = s.chan;
  if (!(s.chan_routing_on || s.mesh_routing) || out == nullptr || c.yp == nullptr ||
      c.bel == nullptr || c.qp == nullptr)
    return;
  for (int l = 1; l <= c.links; ++l)
    for (int m = 1; m <= c.nx[l]; ++m)
      std::fprintf(out, "%4d %4d %8.3f %8.3f\n", m, l, c.yp[m][l] - c.bel[m][l], c.qp[m][l]);
}

bool write_gw_hotstart(model_state &s) {
  if (!s.gw_simulation_on) return true;
  guarded_file f;
  if (!f.open("hotstart_file", "w")) {
    raise_explained("Can't open gw hot start map for writing out hotstart info: %s\n",
                    "hotstart_file");
    return false;
  }
  write_grid(s, f, s.elevgw);
  f.close();
  return true;
}

bool write_adjusted_elevation(model_state &s) {
  const run_params &rp = s.run_params;
  if (!rp.adjust_elev_given) return true;
  guarded_file f;
  if (!f.open(rp.adjust_elev, "w")) {
    raise_explained("Can't open adjusted elevation map for writing: %s\n", rp.adjust_elev);
    return false;
  }
  write_grid(s, f, s.ground_elev);
  f.close();
  return true;
}

// Some cell's water table has reached the ground in the run.
bool water_table_reached_ground(const model_state &s) {
  if (s.exfil_flag || s.exfil_present) return true;
  if (s.yes_exfil == nullptr) return false;
  for (int i = 1; i <= s.num_cells; ++i)
    if (s.yes_exfil[i] == 1) return true;
  return false;
}

// 0/1 grid of the cells where the water table reached the ground.
bool write_sat_source(model_state &s) {
  if (!s.write_sat_source_map || !water_table_reached_ground(s)) return true;
  const char *name = "satsource_file";
  guarded_file f;
  if (!f.open(name, "w")) {
    raise_explained("Can't open map for writing out sat. source info: %s\n", name);
    return false;
  }
  std::fprintf(f.file, "north: %9.2lf\n", s.map_north);
  std::fprintf(f.file, "south: %9.2lf\n", s.map_south);
  std::fprintf(f.file, "east: %9.2lf\n", s.map_east);
  std::fprintf(f.file, "west: %9.2lf\n", s.map_west);
  std::fprintf(f.file, "rows: %5d\n", s.mask_rows);
  std::fprintf(f.file, "cols: %5d\n", s.mask_cols);
  int k = 0;
  for (int r = 1; r <= s.mask_rows; ++r) {
    for (int c = 1; c <= s.mask_cols; ++c) {
      if (s.mask == nullptr || s.mask[r][c] < 1) {
        std::fputs("0 ", f.file);
        continue;
      }
      ++k;
      std::fprintf(f.file, "%d ", s.yes_exfil != nullptr ? s.yes_exfil[k] : 0);
    }
    std::fputc('\n', f.file);
  }
  f.close();
  return true;
}

void write_ktz_file(model_state &s) {
  if (!s.ktz_hydro_on) return;
  // The hydrograph files are still open for writing: what they hold must be on disk.
  if (s.outlet_hydro_file.is_open()) std::fflush(s.outlet_hydro_file.file);
  if (s.hyd_location_out_file.is_open()) std::fflush(s.hyd_location_out_file.file);
  guarded_file outlet, locations, out;
  const bool outlet_read = outlet.open(s.outlet_hydro_path, "r");
  const bool locations_read =
      !s.in_hyd_location_out || locations.open(s.out_hyd_location_path, "r");
  out.open(s.ktz_hydro_path, "w");
  if (!outlet_read || !locations_read || !out.is_open()) {
    std::printf(
        "\n\nError: Unable to open files to write the KTZ hydrograph file.\n Write aborted.\n");
    return;
  }
  write_ktz_hydrograph_file(outlet, out, locations, s.ktz_hydro_path, s.start_yyyymmdd,
                            s.start_hhmm, s.hyd_interval_steps, s.ktz_value_count);
}

// The Q5 inflow series ends with the run.
void close_q5_inflow(model_state &s) {
  if (s.q5_data == nullptr || s.grid_time_params.map_type == map_type_no_maps) return;
  if (q5_inflow_output.is_open()) q5_inflow_output.close();
}

// The overland depths for a later run; a failure skips this file only.
void write_ov_hotstart(model_state &s) {
  if (s.ov_hotstart_file.is_open()) s.ov_hotstart_file.close();
  if (!s.run_params.write_ov_hotstart_given) return;
  guarded_file f;
  if (!f.open(s.run_params.write_ov_hotstart, "w")) {
    std::printf("Can't open overland hotstart file for writing: %s\n",
                s.run_params.write_ov_hotstart);
    return;
  }
  write_grid(s, f, s.ov_depth);
  f.close();
}

// The surface soil moisture for a later run; a failure skips this file only.
void write_sm_hotstart(model_state &s) {
  if (s.sm_hotstart_file.is_open()) s.sm_hotstart_file.close();
  if (!s.run_params.write_sm_hotstart_given) return;
  guarded_file f;
  if (!f.open(s.run_params.write_sm_hotstart, "w")) {
    std::printf("Can't open overland hotstart file for writing: %s\n",
                s.run_params.write_sm_hotstart);
    return;
  }
  write_grid(s, f, s.surface_moisture);
  f.close();
}

// Lateral sediment each node received over the run, one line per class.
void write_node_sediment(model_state &s) {
  const run_params &rp = s.run_params;
  const channel_network &c = s.chan;
  double ***q = s.chan_sed.qlat_tot_sed;
  if (!rp.soil_erosion_given || !s.chan_sediment_on || !rp.fyssi_given || q == nullptr) return;
  guarded_file f;
  if (!f.open(rp.fyssi, "a")) return;
  for (int k = 1; k <= s.num_sed_classes; ++k) {
    for (int l = 1; l <= c.links; ++l)
      for (int m = 1; m <= c.nx[l]; ++m) std::fprintf(f.file, "%6.2lf ", q[m][l][k]);
    std::fprintf(f.file, "\n");
  }
  std::fprintf(f.file, "\n----------------------------------------------------------\n");
  f.close();
}

}  // namespace

bool write_run_end_files(model_state &s) {
  // Each file's failure is reported on its own; the remaining files are
  // still written.
  bool all = write_bed_elevations(s);
  write_calibration_end(s);
  write_max_depths(s);
  write_chan_hotstart(s);
  write_chan_depth_table(s);
  all = write_gw_hotstart(s) && all;
  all = write_adjusted_elevation(s) && all;
  all = write_sat_source(s) && all;
  write_ktz_file(s);
  close_q5_inflow(s);
  write_ov_hotstart(s);
  write_sm_hotstart(s);
  write_node_sediment(s);
  return all;
}
