// Grid partition of a run shared by several processes: setup_domain_partition.
// Not simulated yet: the program runs as one process.
#include "input/input.h"

void setup_domain_partition(model_state &) {}
