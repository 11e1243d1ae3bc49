// Map exchange with the co-run model at an event end: exchange_maps. The
// exchange itself is not built yet; the step hands the ended event on to
// finish_event.
#include "output/output.h"

#include "model/model_state.h"

void exchange_maps(model_state &state) {
  if (state.event_end != 1) return;
  state.event_end = 0;
  state.event_finished = 1;
}
