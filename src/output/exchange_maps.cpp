// Map exchange with the co-run model at an event end: exchange_maps. The
// exchange of maps itself is not built yet; the step changes the channel
// beds that the event's sediment moved and hands the ended event on to
// finish_event.
#include "output/output.h"

#include "model/model_state.h"

void exchange_maps(model_state &state) {
  if (state.event_end != 1) return;
  channel_bed_change(state);
  if (global_error.error_flag != 0 || global_error.code != 0) return;
  state.event_end = 0;
  state.event_finished = 1;
}
