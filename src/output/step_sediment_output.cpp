// Sediment series of the time-series output: track_outlet_sediment keeps the
// overland sediment that left the outlet in each step, write_step_sediment_output
// writes the outlet sediment rows (and the outlet TSS row) and
// write_sediment_location_rows the flux and TSS series at the sediment
// locations.
#include "output/step_output_internal.h"

#include <cstdio>

#include "model/model_state.h"
#include "output/output.h"

namespace {

constexpr int outlet_slot = 4;  // vol_sed slot of the volume passed out through the outlet

double cfs(const model_state &s) {
  return s.qout_cfs ? s.cfs_factor : 1.0;
}

// Flux columns of a node row: the fine positions, then the sand positions
// with the channel's own bed material last.
int flux_columns(const model_state &s) {
  return s.num_fine_classes + s.num_sand_classes + 1;
}

// Outlet node of the network: the last node of the last link.
int outlet_address(const channel_network &net) {
  return net.links > 0 ? node_address(net, net.links, net.nx[net.links]) : 0;
}

void write_routed_outlet_row(model_state &s, double t) {
  const chan_sed_arrays &a = s.chan_sed;
  std::FILE *f = s.sed_outlet_file.file;
  if (f != nullptr) {
    const char *time_form = "%16.10lf";
    if (s.long_term)
      time_form = "%16.8lf";
    else if (s.qout_cfs)
      time_form = s.strict_julian_date_on ? "%16.8lf " : "%16.8lf";
    std::fprintf(f, time_form, t);
    for (int j = 1; j <= s.num_fine_classes; ++j)
      std::fprintf(f, " %16.10lf",
                   a.wash_outlet_rate != nullptr ? a.wash_outlet_rate[j] * cfs(s) : 0.0);
    for (int p = 1; p <= s.num_sand_classes + 1; ++p)
      std::fprintf(f, " %16.10lf",
                   a.sand_outlet_rate != nullptr ? a.sand_outlet_rate[p] * cfs(s) : 0.0);
    std::fputc('\n', f);
  }
  if (s.run_params.outlet_sed_tss_given && s.sed_tss_file.is_open()) {
    const double tss =
        a.chan_sed_conc != nullptr ? a.chan_sed_conc[outlet_address(s.chan)][0] : 0.0;
    std::fprintf(s.sed_tss_file.file, "%16.4lf %16.4lf \n", t, tss);
  }
}

}  // namespace

void track_outlet_sediment(model_state &state) {
  if (!state.sediment_control.on || state.vol_sed == nullptr || state.outlet_cell < 1 ||
      state.outlet_cell > state.num_cells)
    return;
  const double total = state.vol_sed[state.outlet_cell][0][outlet_slot];
  state.ov_outlet_sed_step = total - state.ov_outlet_sed_last;
  state.ov_outlet_sed_last = total;
}

void write_step_sediment_output(model_state &state, double t_lt) {
  if (!state.run_params.soil_erosion_given) return;
  const double t = outlet_row_time(state, t_lt);
  if (state.chan_sediment_on) {
    write_routed_outlet_row(state, t);
    return;
  }
  if (!state.sed_outlet_file.is_open()) return;
  const double rate =
      state.dt_seconds > 0.0 ? state.ov_outlet_sed_step / state.dt_seconds * cfs(state) : 0.0;
  std::fprintf(state.sed_outlet_file.file, "%16.8lf %16.10lf\n", t, rate);
}

void write_sediment_location_rows(model_state &state, double t_lt) {
  if (!state.chan_sediment_on || !state.run_params.in_sed_loc_given) return;
  const channel_network &net = state.chan;
  const chan_sed_arrays &a = state.chan_sed;
  const int n = net.num_sed_locations;
  if (std::FILE *f = state.sed_out_loc_file.file) {
    put_location_time(f, state, t_lt);
    for (int i = 1; i <= n && state.chan_routing_on && a.qsmax != nullptr; ++i) {
      const double *row = a.qsmax[node_address(net, net.slink[i], net.snode[i])];
      for (int j = 1; j <= flux_columns(state); ++j)
        std::fprintf(f, "%16.10lf ", row[j] * cfs(state));
    }
    std::fputc('\n', f);
  }
  if (std::FILE *f = state.sed_tss_loc_file.file) {
    put_location_time(f, state, t_lt);
    for (int i = 1; i <= n; ++i) {
      const int address = node_address(net, net.slink[i], net.snode[i]);
      std::fprintf(f, "%16.4lf", a.chan_sed_conc != nullptr ? a.chan_sed_conc[address][0] : 0.0);
    }
    std::fputc('\n', f);
  }
}
