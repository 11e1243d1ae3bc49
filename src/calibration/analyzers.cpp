// Analyzers fired by run events: setup_analyzers and run_analyzers. Not built
// yet: no analyzer is read, so the run's analyzer list stays empty.
#include "calibration/calibration.h"

void setup_analyzers(model_state &, const char *) {}

void run_analyzers(model_state &, int) {}
