// Precipitation, hydrometeorology and snow: the time-loop steps that start
// precipitation events, spread rain to the cells, apply it, and run the
// hourly weather, evapotranspiration and snow processes.
#pragma once

struct model_state;

// Time-loop steps, in the order the driver calls them.
void begin_precip_event(model_state &state);
void update_precip(model_state &state);
void apply_rainfall(model_state &state);
void update_hydromet(model_state &state);
