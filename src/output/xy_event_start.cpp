// Event start of the XY boundaries: init_event_xy_boundaries zeroes the
// groundwater volumes gained and lost at the XY boundaries in the event.
#include "output/output.h"

#include "model/model_state.h"

void init_event_xy_boundaries(model_state &s) {
  s.xy_gw_vol_gain = 0.0;
  s.xy_gw_vol_loss = 0.0;
}
