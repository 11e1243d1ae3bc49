// End-of-run summary and final files: write_final_summary.
// Not simulated yet: the step leaves the model state as it is.
#include "output/output.h"

void write_final_summary(model_state &) {}
