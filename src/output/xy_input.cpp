// XY boundary input of an inset model: the xy_input object with its named
// point arrays.
#include "output/output.h"

xy_input::xy_input() {
  ovpts.set_name("xy_input::ovpts");
  gwpts.set_name("xy_input::gwpts");
  stpts.set_name("xy_input::stpts");
  gwInterpPts.set_name("xy_input::gwInterpPts");
  ovpts.zero_based = 1;
  gwpts.zero_based = 1;
  stpts.zero_based = 1;
}
