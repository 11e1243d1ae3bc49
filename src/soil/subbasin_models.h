// Helpers shared by the sub-basin files of the soil folder: the copy of the
// Sacramento stores into the record the summaries read, the wake-up of a
// parked channel clock when a sub-basin model hands the channel its outflow,
// and the refusal explained on the error stream.
#pragma once

struct model_state;

// Copies the Sacramento capacities, contents and residual into state.sac;
// with `start` the contents are also kept as the run's starting contents.
void mirror_sacramento_stores(model_state &state, bool start);
// A long-term run parks the channel routing while the streams are dry; the
// sub-basin outflow must still reach the channel every hour, so a parked
// channel step becomes due now.
void wake_parked_channel(model_state &state);
// Prints the lines on the error stream and reports code 4000.
void fail_on_error_stream(const char *const *lines, int n);
