// Clock and run-end steps of the time loop: advance_time and check_run_end.
// For now the end test ends the event and the run in the first pass, and the
// clock does not move.
#include "core/core.h"

#include "core/model_state.h"

void advance_time(model_state &) {}

void check_run_end(model_state &state) {
  state.keep_running = 0;
  state.event_active = 0;
  state.event_end = 1;
  state.event_finished = 1;
}
