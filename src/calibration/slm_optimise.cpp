// The Levenberg-Marquardt optimisation of the toolbox: slm_optimise. Not
// built yet: it returns at once, leaving the record file with its header.
#include "calibration/toolbox.h"

int slm_optimise(int, char **, pest_control &, const case_file_names &, std::FILE *, std::FILE *,
                 std::FILE *, std::FILE *, toolbox_slots &, toolbox_slots &) {
  return 0;
}
