// Console progress of the time loop: print_step_progress prints the event,
// elapsed time, date and outlet discharge of every routed step, flushes the
// console every FLUSH_BUFFER lines, and with "stream_info" the channel nodes
// of extreme depth and discharge.
#include "output/output.h"

#include <cstdio>

#include "model/model_state.h"

namespace {

constexpr double extreme_start = 5000.0;  // start of the minimum searches; negated for maxima

// A value strictly beyond the best so far takes its place (first node wins ties).
void take_if(bool better, double value, double &best, int &node, int &link, int j, int i) {
  if (!better) return;
  best = value;
  node = j;
  link = i;
}

void find_stream_extremes(model_state &s) {
  stream_extremes &x = s.stream_info_extremes;
  x = stream_extremes{};
  x.min_depth = extreme_start;
  x.max_depth = -extreme_start;
  x.min_q = extreme_start;
  x.max_q = -extreme_start;
  const channel_network &net = s.chan;
  if (net.links <= 1 || net.yp == nullptr || net.bel == nullptr || net.qp == nullptr) return;
  // The last link is not examined.
  for (int i = 1; i < net.links; ++i) {
    for (int j = 1; j <= net.nx[i]; ++j) {
      const double depth = net.yp[j][i] - net.bel[j][i];
      const double q = net.qp[j][i];
      take_if(depth < x.min_depth, depth, x.min_depth, x.min_depth_node, x.min_depth_link, j, i);
      take_if(depth > x.max_depth, depth, x.max_depth, x.max_depth_node, x.max_depth_link, j, i);
      take_if(q < x.min_q, q, x.min_q, x.min_q_node, x.min_q_link, j, i);
      take_if(q > x.max_q, q, x.max_q, x.max_q_node, x.max_q_link, j, i);
    }
  }
}

void print_stream_extremes(const stream_extremes &x) {
  std::printf("    ==> Max Yp (N %d, L %d) = %lf\n", x.max_depth_node, x.max_depth_link,
              x.max_depth);
  std::printf("    ==> Min Yp (N %d, L %d) = %lf\n", x.min_depth_node, x.min_depth_link,
              x.min_depth);
  std::printf("    ==> Max Qp (N %d, L %d) = %lf\n", x.max_q_node, x.max_q_link, x.max_q);
  std::printf("    ==> Min Qp (N %d, L %d) = %lf\n", x.min_q_node, x.min_q_link, x.min_q);
}

}  // namespace

void print_step_progress(model_state &state) {
  if (state.ov_last_time != state.sim_time) return;
  if ((state.chan_routing_on || state.chan_in.mesh_on) && state.chan_last_time != state.sim_time)
    return;
  if (state.quiet) return;
  const bool console =
      !state.super_quiet && state.optimiser_mode != 1 && global_run_control.process_index == 0;
  if (console) {
    std::printf("event %2d elapsed time %8.2lf  %2d/%2.2d/%2.2d %2.2d:%2.2d:%2.2d ",
                state.event_number, state.elapsed_minutes, state.cal_month, state.cal_day,
                state.cal_year, state.cal_hour, state.cal_minute, state.cal_second);
    if (state.qout_cfs)
      std::printf("Qout=%10.1lf cfs\n", state.cfs_factor * state.q_out);
    else
      std::printf("Qout=%8.2lf cms\n", state.q_out);
  }
  if (state.flush_buffer_on && ++state.flush_counter >= state.flush_buffer) {
    std::fflush(stdout);
    state.flush_counter = 0;
  }
  if (state.run_params.stream_info) {
    find_stream_extremes(state);
    if (console) print_stream_extremes(state.stream_info_extremes);
  }
}
