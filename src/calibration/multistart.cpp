// Multistart global search of the toolbox: multistart_main. Not built yet: the
// search returns at once.
#include "calibration/calibration.h"

int multistart_main(int, char **) {
  return 0;
}
