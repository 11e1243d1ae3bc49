// Multi-level single-linkage global search of the toolbox: mlsl_main. Not built yet: the
// search returns at once.
#include "calibration/calibration.h"

int mlsl_main(int, char **) {
  return 0;
}
