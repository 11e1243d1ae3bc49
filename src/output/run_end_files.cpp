// Run-end files: write_run_end_files writes the last calibration line and
// the channel, groundwater and overland hot starts. A file that cannot be
// opened is reported and the other files are still written.
#include "output/output.h"

#include <cstdio>

#include "channel/channel.h"
#include "core/model_state.h"

namespace {

constexpr double cfs_per_cms = 35.32;

void write_calibration_end(model_state &s) {
  guarded_file &f = s.optim_output_file;
  if (f.file == nullptr) return;
  const double value = s.outlet_volume_run * (s.qout_cfs ? cfs_per_cms : 1.0);
  std::fprintf(f.file, "%d %13lf\n", s.event_number + 1, value);
  std::fflush(f.file);
  f.close();
}

bool write_gw_hotstart(model_state &s) {
  if (!s.gw_simulation_on) return true;
  guarded_file f;
  if (!f.open("hotstart_file", "w")) {
    raise_explained("Can't open gw hot start map for writing out hotstart info: %s\n",
                    "hotstart_file");
    return false;
  }
  write_grass_grid(f.file, s.mask, s.map_north, s.map_south, s.map_east, s.map_west, s.mask_rows,
                   s.mask_cols, s.elevgw);
  f.close();
  return true;
}

// Water-surface elevations and discharges of every node for a later run;
// structure links are skipped, and with lakes also lake links and links the
// routing leaves out.
void write_chan_hotstart(model_state &s) {
  std::FILE *elev = s.chan_hotstart_depth_out_file.file;
  std::FILE *flow = s.chan_hotstart_flow_out_file.file;
  const channel_network &c = s.chan;
  if (elev == nullptr || flow == nullptr || c.yp == nullptr || c.qp == nullptr) return;
  for (int l = 1; l <= c.links; ++l) {
    const int type = c.ltype[l];
    if (type & link_structure) continue;
    if (s.lakes_on && !is_routed_link(type)) continue;
    for (int m = 1; m <= c.nx[l]; ++m) {
      std::fprintf(elev, "%d %d %lf \n", m, l, c.yp[m][l]);
      std::fprintf(flow, "%d %d %lf\n", m, l, c.qp[m][l]);
    }
  }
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
  write_grass_grid(f.file, s.mask, s.map_north, s.map_south, s.map_east, s.map_west, s.mask_rows,
                   s.mask_cols, s.ov_depth);
  f.close();
}

}  // namespace

bool write_run_end_files(model_state &s) {
  write_calibration_end(s);
  write_chan_hotstart(s);
  // Each file's failure is reported on its own; the remaining files are
  // still written.
  const bool gw = write_gw_hotstart(s);
  write_ov_hotstart(s);
  return gw;
}
