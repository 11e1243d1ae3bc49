// Event start of the Sacramento model: init_event_sacramento clears the
// model's event volumes and records the water it holds at the event start.
#include "soil/soil.h"

#include "model/model_state.h"

void init_event_sacramento(model_state &s) {
  sac_balance_record &r = s.sac;
  r.vol_baseflow = 0.0;
  r.vol_infil = 0.0;
  r.vol_et_event = 0.0;
  r.vol_start = sacramento_storage(s.sacramento_params) * s.watershed_area / 1000.0;
}
