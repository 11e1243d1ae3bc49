// Infiltration, soil water and groundwater: the soil-layer record of the
// model state's soil table, the soil and groundwater time-loop steps and the
// program-wide list of wells placed in cells.
#pragma once

struct model_state;

// Three-layer soil parameters of one soil id (layers 1 to 3, slot 0 unused).
struct soil_layer_record {
  double porosity[4] = {};           // volume fraction
  double residual_moisture[4] = {};  // residual water content, volume fraction
  double thickness[4] = {};          // cm
};

// Time-loop steps, in the order the driver calls them.
void run_infiltration(model_state &state);
void soil_evapotrans(model_state &state);
void sacramento_step(model_state &state);
void conceptual_gw_step(model_state &state);
void groundwater_step(model_state &state);

// Empties the program-wide list of wells placed in cells.
void wells_free();
