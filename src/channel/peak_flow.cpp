// Peak outlet discharge of the event: track_peak_flow keeps the largest
// outlet discharge with its date and, in calibration runs with hydrograph
// locations, the largest discharge at each location.
#include "channel/channel.h"

#include "model/model_state.h"

void track_peak_flow(model_state &state) {
  if (state.q_out > state.event_peak_q) {
    state.event_peak_q = state.q_out;
    state.peak_date = date_record{state.cal_year, state.cal_month,  state.cal_day,
                                  state.cal_hour, state.cal_minute, state.cal_second};
    state.peak_time = state.sim_time;
  }
  const channel_network &net = state.chan;
  if (!state.calib_run || !state.in_hyd_location_out || !state.chan_routing_on ||
      state.calib_sediment || state.optim_peaks == nullptr || net.qp == nullptr)
    return;
  for (int j = 1; j <= net.num_hyd_locations; j++) {
    const double q = net.qp[net.hnode[j]][net.hlink[j]];
    if (q >= state.optim_peaks[j]) state.optim_peaks[j] = q;
  }
}
