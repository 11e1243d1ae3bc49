// Sediment, contaminant and nutrient transport: the records the model state
// embeds or points to (sediment options, overland sediment, soil constituent
// store, nutrient module) and the constituent time-loop steps.
#pragma once

#include "core/core.h"

struct model_state;

// Sediment options and sediment output files of a run.
struct sediment_control {
  int on = 0;  // overland erosion and sediment transport are simulated
};

// Sediment size classes and per-cell overland sediment arrays; created by the
// sediment set-up and released by the model-state destructor.
struct ov_sed_record {
  int num_classes = 0;  // sediment size classes
};

// Soil-layer constituent store.
struct soil_con_store {
  int first_use = -1;  // counts not yet fixed
};

// Nutrient module, created by the "nutrients" card.
class vqt_model {
 public:
  vqt_model() = default;
  vqt_model(const vqt_model &) = delete;
  vqt_model &operator=(const vqt_model &) = delete;
  ~vqt_model();
};

// Time-loop steps, in the order the driver calls them.
void soil_contam_step(model_state &state);
void overland_sed_contam_step(model_state &state);
void overland_contam_processes(model_state &state);
void overland_contam_transport(model_state &state);
void channel_sed_contam_step(model_state &state);
void channel_contam_processes(model_state &state);
void channel_contam_transport(model_state &state);
