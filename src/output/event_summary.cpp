// End-of-event accounting: finish_event. The event summary is not written
// yet; the step only closes the finished event.
#include "output/output.h"

#include "core/model_state.h"

void finish_event(model_state &state) {
  if (!state.event_finished) return;
  state.event_finished = 0;
}
