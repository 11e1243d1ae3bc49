// Event start of the channels and the pipe network: init_event_channel_state
// restarts the channel clock, takes the event-start copies of the lateral
// totals, parks a channel that does not carry water over from earlier and
// sums the water the event starts with in the channels and the lakes on
// links. init_event_pipe_network restarts the pipe network's clock, zeroes
// its event volumes and takes the water the pipes start the event with.
#include "channel/channel.h"

#include <cmath>
#include <cstdio>

#include "model/model_state.h"
#include "transport/transport.h"

namespace {

// Discharges and water surfaces back to a dry bed; the flow areas stay as the
// set-up or the last event left them, so the water held is not touched.
void dry_channel_start(model_state &s) {
  channel_network &net = s.chan;
  if (net.qp == nullptr || net.yp == nullptr || net.bel == nullptr || net.qlat == nullptr) return;
  for (int l = 1; l <= net.links; l++)
    for (int k = 1; k <= net.nx[l]; k++) {
      net.qp[k][l] = 0.0;
      net.yp[k][l] = net.bel[k][l];
      net.qlat[k][l] = 0.0;
    }
  if (!s.head_bound_on || net.links < 1 || net.chan_depth == nullptr) return;
  const int l = net.links;
  const int k = net.nx[l];
  if (k < 1) return;
  net.yp[k][l] = net.bel[k][l] + s.bound_depth;
  net.chan_depth[k][l] = s.bound_depth;
}

// Water in the routed links, as the nodes hold it now; a flow area that is
// not a number is reported and left out.
double starting_channel_volume(const channel_network &net) {
  if (net.area == nullptr || net.ltype == nullptr) return 0.0;
  double volume = 0.0;
  for (int l = 1; l <= net.links; l++) {
    if (!is_routed_link(net.ltype[l])) continue;
    for (int k = 1; k <= net.nx[l]; k++) {
      const double a = net.area[k][l];
      if (std::isnan(a)) {
        msg_printf("Negative Area Computed At Startup for [Node][Link]: [%d][%d] ltype: %d\n", k, l,
                   net.ltype[l]);
        continue;
      }
      volume += a * net.dx[l];
    }
  }
  return volume;
}

double starting_lake_volume(const model_state &s) {
  const channel_network &net = s.chan;
  if (!s.lakes_on || net.lake_volume == nullptr) return 0.0;
  double volume = 0.0;
  for (int j = 1; j <= net.num_lakes; j++) volume += net.lake_volume[j];
  return volume;
}

}  // namespace

void init_event_channel_state(model_state &s) {
  s.chan_dt_seconds = s.ov_dt_seconds;
  s.chan_dt_days = s.ov_dt_days;
  s.chan_next_time = s.ov_next_time;
  s.chan_last_time = s.ov_last_time;
  init_event_chan_constituents(s);

  // The event reports the lateral exchange as its share of the run totals.
  s.event_start_lateral[0] = s.lateral_net_volume;
  s.event_start_lateral[1] = s.lateral_in_volume;
  s.event_start_lateral[2] = s.lateral_out_volume;
  s.gw_to_chan_event = 0.0;
  s.chan_to_gw_event = 0.0;
  s.gw_to_lake_event = 0.0;
  s.lake_to_gw_event = 0.0;

  // Without a hot start the channel starts dry in the first event, and in
  // every event of a run whose soil does not carry water between events.
  const bool carries_water = s.richards_on || s.gw_simulation_on || s.soil_moist_on;
  if (!s.read_chan_hotstart_on && (!carries_water || s.loop_iteration <= 1)) dry_channel_start(s);

  s.event_initial_lake = starting_lake_volume(s);
  s.event_initial_channel = starting_channel_volume(s.chan);
}

void init_event_pipe_network(model_state &s) {
  superlink_network &net = s.superlink;
  s.event_vol_ov_to_superlink = 0.0;
  s.event_vol_superlink_to_ov = 0.0;
  s.event_vol_superlink_to_chan = 0.0;
  s.event_vol_gw_to_tile = 0.0;
  s.event_vol_drain_outside = 0.0;
  s.event_vol_drain_cleanup = 0.0;
  net.sed_water_in_event = net.sed_water_out_event = net.sed_water_gross_event = 0.0;
  if (net.sed_into_pipes_event != nullptr)
    for (int j = 1; j <= s.num_sed_classes; j++) net.sed_into_pipes_event[j] = 0.0;
  // The event's balance starts from the water the pipes hold now.
  s.event_initial_drain = net.work != nullptr ? superlink_storage(net) : 0.0;
  if (!s.superlink_on) return;
  if (net.superlink_call_count > 0) net.superlink_call_count = 1;
  net.superlink_interval = s.ov_dt_days;
  net.superlink_next_time = s.ov_next_time;
  net.superlink_last_time = s.ov_last_time;
  net.tile_exchange_on = 1;
}
