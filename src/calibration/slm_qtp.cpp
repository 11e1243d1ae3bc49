// Levenberg-Marquardt calibration toolbox: slm_qtp_main. Not built yet: the
// search returns at once.
#include "calibration/calibration.h"

int slm_qtp_main(int, char **) {
  return 0;
}
