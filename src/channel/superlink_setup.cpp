// Storm-sewer network set-up: setup_superlink_pipes and
// connect_superlink_channels.
// The pipe network itself is not simulated yet: setup_superlink_pipes reads
// nothing, so no superjunction exists, and connect_superlink_channels only
// makes the per-superjunction channel ties and outflow volumes (link 0, no
// outflow) for the superjunctions there are.
#include "channel/channel.h"

#include "model/model_state.h"

void setup_superlink_pipes(model_state &) {}

void connect_superlink_channels(model_state &state) {
  if (!state.superlink_on || state.n_sjunc < 1) return;
  const int n = state.n_sjunc;
  if (state.sjunc_chan_link == nullptr)
    alloc_ivector_named(&state.sjunc_chan_link, n, "superlink_chan_con_link");
  if (state.sjunc_chan_node == nullptr)
    alloc_ivector_named(&state.sjunc_chan_node, n, "superlink_chan_con_node");
  if (state.sjunc_to_chan_vol == nullptr)
    alloc_vector_named(&state.sjunc_to_chan_vol, n, "sjunc_to_chan_vol");
  if (state.sjunc_chan_link == nullptr || state.sjunc_chan_node == nullptr ||
      state.sjunc_to_chan_vol == nullptr)
    raise_explained("Program terminated in connect_superlink_channels.\n");
}
