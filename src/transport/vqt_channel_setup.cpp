// Nutrient parts of the channel set-up: vqt_allocate_channel_parts,
// vqt_setup_channel_parts and assign_stream_constituents.
// Not simulated yet: the module has no stream or lake part, so sizing and
// set-up leave the model state as it is; the set-up still hands over to the
// stream species assignment, which does nothing yet.
#include "transport/transport.h"

#include "model/model_state.h"

void vqt_allocate_channel_parts(model_state &) {}

void vqt_setup_channel_parts(model_state &state) {
  assign_stream_constituents(state.vqt, state);
}

void assign_stream_constituents(vqt_model *, model_state &) {}
