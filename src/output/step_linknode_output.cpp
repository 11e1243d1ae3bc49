// Link/node blocks of a hydrograph output time: write_step_linknode_output
// appends one block to each open channel dataset (depth, sediment flux,
// discharge, velocity, stage) and superlink file (flow, head, tile flow);
// write_constituent_linknode_steps steps each constituent link/node writer.
#include "output/step_output_internal.h"

#include <cstdio>

#include "model/model_state.h"
#include "output/output.h"

namespace {

constexpr double sed_flux_scale = 1.0e6;  // m3/s to cm3/s

// One block "TS n" of a superlink file: per superlink its count and the
// values of its pipes (or nodes, extra_nodes 1) as the superlink file
// numbers them.
template <typename value_of>
void write_superlink_block(std::FILE *f, int &step, const superlink_network &net, int extra_nodes,
                           value_of value) {
  std::fprintf(f, "TS    %d\n", step++);
  for (int l = 1; l <= net.n_slink; ++l) {
    const int n = net.nnodes[l] + extra_nodes;
    std::fprintf(f, "%d   ", n);
    for (int k = 1; k <= n; ++k) std::fprintf(f, "1  %6.5lf   ", value(k, l));
    std::fputc('\n', f);
  }
  std::fputc('\n', f);
}

// Adds every node's sediment flux (all size positions, cm3/s) to the dataset
// accumulator; false while the arrays are not made.
bool gather_sed_flux(model_state &s) {
  const channel_network &net = s.chan;
  chan_sed_arrays &a = s.chan_sed;
  if (a.qsmax == nullptr || a.qsmax_total == nullptr) return false;
  const int columns = s.num_fine_classes + s.num_sand_classes + 1;
  for (int link = 1; link <= net.links; ++link)
    for (int node = 1; node <= net.nx[link] && node <= net.maxnodes; ++node) {
      const double *row = a.qsmax[node_address(net, link, node)];
      for (int j = 1; j <= columns; ++j) a.qsmax_total[node][link] += row[j] * sed_flux_scale;
    }
  return true;
}

void clear_sed_flux(model_state &s) {
  const channel_network &net = s.chan;
  for (int link = 1; link <= net.links; ++link)
    for (int node = 1; node <= net.nx[link] && node <= net.maxnodes; ++node)
      s.chan_sed.qsmax_total[node][link] = 0.0;
}

void write_channel_blocks(model_state &s) {
  channel_network &net = s.chan;
  if (!s.chan_routing_on || net.yp == nullptr || net.bel == nullptr || net.qp == nullptr) return;
  const auto block = [&](guarded_file &file, int &step, double *const *first, double *const *second,
                         int form) {
    if (!file.is_open()) return;
    write_linknode_timestep(file.file, net.links, net.nx, net.og_nx1, net.ltype, step++, first,
                            second, form, net.lake2link, net.lake_elev);
  };
  block(s.chan_depth_file, s.chan_depth_ts, net.yp, net.bel, linknode_difference);
  if (s.chan_sediment_on && s.chan_sed_flux_file.is_open() && gather_sed_flux(s)) {
    block(s.chan_sed_flux_file, s.chan_sed_flux_ts, s.chan_sed.qsmax_total, nullptr,
          linknode_plain);
    clear_sed_flux(s);
  }
  block(s.chan_discharge_file, s.chan_discharge_ts, net.qp, nullptr, linknode_plain);
  if (net.area != nullptr)
    block(s.chan_velocity_file, s.chan_velocity_ts, net.qp, net.area, linknode_ratio);
  block(s.chan_stage_file, s.chan_stage_ts, net.yp, nullptr, linknode_plain);
}

void write_superlink_blocks(model_state &s) {
  const superlink_network &net = s.superlink;
  if (!s.superlink_on || net.Q == nullptr) return;
  const bool c_opt = net.superlink_c_opt && net.otc_node != nullptr && net.otc_pipe != nullptr;
  const auto pipe = [&](int p, int l) { return c_opt ? net.otc_pipe[p][l] : p; };
  const auto node = [&](int p, int l) { return c_opt ? net.otc_node[p][l] : p; };
  if (s.pipe_flow_file.is_open())
    write_superlink_block(s.pipe_flow_file.file, s.pipe_flow_ts, net, 0,
                          [&](int p, int l) { return net.Q[pipe(p, l)][l]; });
  if (s.pipe_head_file.is_open())
    write_superlink_block(s.pipe_head_file.file, s.pipe_head_ts, net, 1, [&](int p, int l) {
      const int k = node(p, l);
      return net.slink_node_Zinv[k][l] + net.slink_node_depth[k][l];
    });
  if (net.leaky_pipes && net.superlink_tile_flow != nullptr && s.pipe_tile_file.is_open())
    write_superlink_block(s.pipe_tile_file.file, s.pipe_tile_ts, net, 0,
                          [&](int p, int l) { return net.superlink_tile_flow[p][l]; });
}

}  // namespace

void write_step_linknode_output(model_state &state) {
  write_channel_blocks(state);
  write_superlink_blocks(state);
}

void write_constituent_linknode_steps(model_state &state) {
  if (state.constituent_output_count <= 0 || !state.chan_con_trans) return;
  for (int i = 1; i <= state.contam_linknode_writers.row_count; ++i) {
    linknode_writer *row = state.contam_linknode_writers.row(i);
    row[1].write_step();
    row[2].write_step();
  }
}
