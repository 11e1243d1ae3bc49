// Headers of the channel link/node outputs: write_run_linknode_headers.
// Not simulated yet: the step leaves the model state as it is.
#include "output/output.h"

void write_run_linknode_headers(model_state &) {}
