// Calibration results record: alloc_calib_results sizes the record of a
// calibrating caller during set-up. Not built yet: the step does nothing.
#include "core/core.h"

void alloc_calib_results(model_state &) {}
