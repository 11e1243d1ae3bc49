// One calibration trial of the model: calib_run_model. Not built yet: no
// trial is run and the objective value is 0.
#include "calibration/calibration.h"

double calib_run_model(const char *, const char *, double *, objective_eval *, int, const char *) {
  return 0.0;
}
