// Monte Carlo calibration: the montecarlo object and run_montecarlo_mode.
// Not built yet: no control file is read, so no draw is made.
#include "calibration/calibration.h"

montecarlo::montecarlo(int draws, const char *, run_control &) : draws_(draws) {}

montecarlo::~montecarlo() = default;

int montecarlo::run() {
  return 0;
}

void montecarlo::report_best() {}

void run_montecarlo_mode(run_control &, int, const char *) {}
