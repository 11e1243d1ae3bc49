// Trajectory-repulsion global search of the toolbox: trajectory_repulsion_main. Not built yet: the
// search returns at once.
#include "calibration/calibration.h"

int trajectory_repulsion_main(int, char **) {
  return 0;
}
