// Event start of the overland boundaries, point sources and overland lakes:
// init_event_ov_boundaries zeroes their event volumes and takes the
// event-start copies of the six boundary totals, which keep running over the
// whole run; the event end reports each total minus its copy.
#include "overland/overland.h"

#include "model/model_state.h"

namespace {

// Slots of event_start_bound, in the order the event end reads them.
enum bound_copy { head_out, head_in, slope_out, q_in, q_out, q_unmet };

}  // namespace

void init_event_ov_boundaries(model_state &state) {
  model_state &s = state;
  s.ov_point_event_volume = 0.0;
  s.olake_update_due = 0;

  s.event_vol_bound_slope_out = 0.0;
  s.event_vol_bound_head_out = 0.0;
  s.event_vol_bound_head_in = 0.0;
  s.event_vol_bound_q_in = 0.0;
  s.event_vol_bound_q_out = 0.0;
  s.event_vol_bound_q_unmet = 0.0;

  // The head and slope totals also move without boundary cells (rain and
  // point sources on XY inset cells, the channel's outlet boundary).
  double *copy = s.event_start_bound;
  copy[slope_out] = s.slope_bound_volume;
  copy[head_out] = s.head_bound_loss_volume;
  copy[head_in] = s.head_bound_gain_volume;
  if (!s.ov_boundary_on) return;
  copy[q_in] = s.flow_bound_gain_volume;
  copy[q_out] = s.flow_bound_loss_volume;
  copy[q_unmet] = s.flow_bound_unmet_volume;
}
