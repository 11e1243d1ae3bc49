// Shuffled complex evolution calibration: run_sce_mode. Not built yet: the
// mode returns at once.
#include "calibration/calibration.h"

void run_sce_mode(run_control &, const char *) {}
